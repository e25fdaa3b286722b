# SPDX-License-Identifier: GPL-3.0-or-later
"""Helpers of the benchmark driver: processes started and ended by their PID, waits with deadlines, the private
scheduler with its capture queue, the app under test, and the statistics of a figure."""

import os
import signal
import socket
import statistics
import subprocess
import threading
import time

QUEUE = "CaptureTar"
PRINTER = "Capture Printer"
REQUEST = b"tarnova:list"
POLL = 0.002


class BenchError(Exception):
    """A step that failed or did not finish in time; the bench stops with its message."""


def wait_until(predicate, timeout, what, interval=POLL):
    """Polls until predicate() returns something true, and returns it; BenchError after `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        result = predicate()
        if result:
            return result
        if time.monotonic() >= end:
            raise BenchError(f"{what}: not within {timeout:.0f} s")
        time.sleep(interval)


def start(argv, env, **kwargs):
    """Starts a long-lived helper. setpriv keeps the PID and makes the helper die with the driver, so a driver that
    is killed leaves nothing running in the namespace."""
    return subprocess.Popen(["setpriv", "--pdeathsig", "TERM", "--", *argv], env=env, **kwargs)


def stop(process, grace=10):
    """Ends a process this driver started, by its PID: SIGTERM, then SIGKILL after `grace` seconds."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(5)


def wait_exit(process, timeout, what):
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise BenchError(f"{what}: still running after {timeout:.0f} s") from None


def run(argv, env, timeout, what):
    """Runs a short command to its end within `timeout` seconds; its standard output, or BenchError."""
    try:
        done = subprocess.run(argv, env=env, timeout=timeout, capture_output=True, text=True)
    except subprocess.TimeoutExpired:
        raise BenchError(f"{what}: not done within {timeout:.0f} s") from None
    if done.returncode != 0:
        raise BenchError(f"{what}: exit {done.returncode}: {done.stderr.strip()}")
    return done.stdout


def listening(port):
    """Whether a TCP socket of this network namespace listens on `port` (IPv4 or dual-stack)."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            for line in f.readlines()[1:]:
                fields = line.split()
                if fields[3] == "0A" and int(fields[1].rsplit(":", 1)[1], 16) == port:
                    return True
    return False


def ask_discovery(port, timeout):
    """Asks until a reply comes; the reply, or None after `timeout` seconds."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.2)
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            s.sendto(REQUEST, ("127.0.0.1", port))
            try:
                data, sender = s.recvfrom(2048)
                if sender[1] == port:
                    return data
            except socket.timeout:
                pass
    return None


def computer_name():
    """The pretty host name from /etc/machine-info, else the host name: what the app puts in its reply."""
    try:
        with open("/etc/machine-info", encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line.startswith("PRETTY_HOSTNAME="):
                    value = line[len("PRETTY_HOSTNAME="):]
                    if len(value) >= 2 and value[0] in "\"'" and value[-1] == value[0]:
                        value = value[1:-1]
                    out, i = "", 0
                    while i < len(value):
                        if value[i] == "\\" and i + 1 < len(value):
                            i += 1
                        out += value[i]
                        i += 1
                    if out:
                        return out
    except OSError:
        pass
    return socket.gethostname()


def expected_reply():
    return f"tarnova:{PRINTER}@{computer_name()}|{QUEUE};".encode()


def tcp_ext(counter):
    """A TcpExt counter of this network namespace (/proc/net/netstat)."""
    with open("/proc/net/netstat") as f:
        lines = [line.split() for line in f if line.startswith("TcpExt:")]
    return int(dict(zip(lines[0][1:], lines[1][1:]))[counter])


def cpu_ticks(pid):
    """utime + stime of every thread of the process, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def cpu_ticks_with_children(pid):
    """utime + stime of every thread of the process and of its children it has waited for, in clock ticks."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return sum(int(v) for v in fields[11:15])


def context_switches(pid):
    """Per thread of the process, how often it left a CPU, willingly (a wait that ended: a wake-up) or not."""
    found = {}
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/status") as f:
                counts = dict(line.split(":", 1) for line in f if "ctxt_switches" in line)
            found[int(task)] = (int(counts["voluntary_ctxt_switches"]), int(counts["nonvoluntary_ctxt_switches"]))
    except (OSError, KeyError):
        pass
    return found


def switches_between(before, after):
    """The switches, (voluntary, involuntary), all threads together, from one context_switches() to a later one; a
    thread that began meanwhile counts whole."""
    voluntary = involuntary = 0
    for task, (v, i) in after.items():
        v0, i0 = before.get(task, (0, 0))
        voluntary += v - v0
        involuntary += i - i0
    return voluntary, involuntary


def vm_hwm_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise BenchError(f"no VmHWM for process {pid}")


def write_resident_by_mapping(pid, path):
    """Resident KiB of the process per mapped file (anonymous ones as [anon]), largest first, after its status
    lines: what a peak is made of."""
    resident = {}
    name = "[anon]"
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if "-" in fields[0] and not fields[0].endswith(":"):
                name = fields[5] if len(fields) > 5 else "[anon]"
            elif fields[0] == "Rss:":
                resident[name] = resident.get(name, 0) + int(fields[1])
    with open(f"/proc/{pid}/status") as f:
        status = [line for line in f if line.startswith(("VmHWM", "VmRSS", "RssAnon", "RssFile", "Threads"))]
    with open(path, "w") as out:
        out.writelines(status)
        for kib, mapped in sorted(((kib, n) for n, kib in resident.items()), reverse=True):
            out.write(f"{kib:8} {mapped}\n")


def children(pid):
    """PIDs of the process's children, whichever of its threads started them."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found += [int(c) for c in f.read().split()]
    except OSError:
        pass
    return found


def command_line(pid):
    """argv of the process; [b""] once it has ended."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            return f.read().split(b"\0")
    except OSError:
        return [b""]


class Bus:
    """A private D-Bus daemon on a socket in `root`, ended by its PID. `kind` "system" stands in for the system bus:
    every user may connect, as the scheduler's notifier runs as user lp."""

    def __init__(self, root, kind, env):
        self.root, self.kind, self.env = root, kind, env
        self.process = None
        self.address = None

    def start(self):
        os.makedirs(self.root, mode=0o755, exist_ok=True)
        os.chmod(self.root, 0o755)
        config = os.path.join(self.root, "bus.conf")
        with open(config, "w") as f:
            f.write(f"<busconfig><type>{self.kind}</type><listen>unix:path={self.root}/bus</listen>"
                    "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/><allow user=\"*\"/></policy></busconfig>")
        self.process = start(["dbus-daemon", "--nofork", "--print-address", f"--config-file={config}"], self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.process.stdout.readline().decode().strip()
        if not line:
            raise BenchError(f"dbus-daemon ({self.kind}) named no address")
        self.address = line
        return self

    def stop(self):
        stop(self.process)


def start_xvfb(env):
    """An X server of the bench's own on a display it picks; (process, display)."""
    read, write = os.pipe()
    try:
        process = start(["Xvfb", "-displayfd", str(write), "-nolisten", "tcp", "-screen", "0", "640x480x24"], env,
                        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    finally:
        os.close(write)
    with os.fdopen(read) as f:
        number = f.readline().strip()
    if not number:
        stop(process)
        raise BenchError("Xvfb named no display")
    return process, f":{number}"


class Cupsd:
    """A private cupsd on a socket in `root`, with one raw queue whose backend stores each job's bytes as
    capture/job-<id>. Its environment (CUPS_SERVER) is what every print tool of the bench gets. With `system_bus`
    it sends its signals there, its notifiers too."""

    BACKEND = """#!/bin/sh
if [ $# -eq 0 ]; then echo 'direct capture:/ "Unknown" "Capture"'; exit 0; fi
dir="${DEVICE_URI#capture:}"
tmp="$dir/.job-$1"
if [ -n "$6" ]; then cat "$6" > "$tmp" || exit 1; else cat > "$tmp" || exit 1; fi
mv "$tmp" "$dir/job-$1"
"""

    def __init__(self, root, env, system_bus=None):
        self.root = root
        self.capture = os.path.join(root, "capture")
        # A folder of its own, as /run/cups is: the scheduler's state files are written elsewhere, so an app that
        # watches the socket's folder is not woken by them.
        self.socket = os.path.join(root, "run", "cups.sock")
        self.env = dict(env, CUPS_SERVER=self.socket)
        self.system_bus = system_bus
        self.process = None

    def start(self):
        os.makedirs(self.root, exist_ok=True)
        os.chmod(self.root, 0o755)
        for sub in ("run", "serverbin/backend", "spool", "state", "cache", "tmp", "log", "ssl", "capture"):
            os.makedirs(os.path.join(self.root, sub), exist_ok=True)
        os.chmod(self.capture, 0o1777)
        # cupsd runs backends through its helper programs, which stay where the system keeps them.
        for sub in os.listdir("/usr/lib/cups"):
            if sub != "backend":
                os.symlink(os.path.join("/usr/lib/cups", sub), os.path.join(self.root, "serverbin", sub))
        backend = os.path.join(self.root, "serverbin/backend/capture")
        with open(backend, "w") as f:
            f.write(self.BACKEND)
        os.chmod(backend, 0o755)
        r = self.root
        with open(os.path.join(r, "cupsd.conf"), "w") as f:
            # Finished jobs are forgotten, so hundreds of runs leave the scheduler as small as it started.
            f.write(f"LogLevel warn\nListen {self.socket}\nBrowsing No\nDefaultShared No\nWebInterface No\n"
                    "MaxJobs 0\nPreserveJobHistory No\nPreserveJobFiles No\n"
                    "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                    "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
        with open(os.path.join(r, "cups-files.conf"), "w") as f:
            f.write(f"ServerRoot {r}\nServerBin {r}/serverbin\nRequestRoot {r}/spool\nStateDir {r}/state\n"
                    f"CacheDir {r}/cache\nTempDir {r}/tmp\nServerKeychain {r}/ssl\nAccessLog {r}/log/access_log\n"
                    f"ErrorLog {r}/log/error_log\nPageLog {r}/log/page_log\nPrintcap {r}/printcap\n"
                    "DataDir /usr/share/cups\nUser lp\nGroup lp\nSystemGroup root\n")
            if self.system_bus:
                f.write(f"SetEnv DBUS_SYSTEM_BUS_ADDRESS {self.system_bus}\n")
        self.launch()
        run(["/usr/sbin/lpadmin", "-p", QUEUE, "-v", f"capture:{self.capture}", "-E"], self.env, 30,
            "creating the capture queue")

    def launch(self):
        """Starts the configured scheduler (again) and waits until it answers."""
        r = self.root
        env = dict(self.env, DBUS_SYSTEM_BUS_ADDRESS=self.system_bus) if self.system_bus else self.env
        out = open(os.path.join(r, "log/cupsd.out"), "a")
        self.process = start(["/usr/sbin/cupsd", "-f", "-c", f"{r}/cupsd.conf", "-s", f"{r}/cups-files.conf"],
                             env, stdout=out, stderr=subprocess.STDOUT)
        out.close()

        def running():
            if self.process.poll() is not None:
                raise BenchError(f"cupsd ended: {self.error_log()}")
            probe = subprocess.run(["lpstat", "-r"], env=self.env, capture_output=True, text=True, timeout=10)
            return "scheduler is running" in probe.stdout

        wait_until(running, 30, "private cupsd answering", interval=0.02)
        return time.monotonic()

    def stop(self):
        stop(self.process)

    def error_log(self):
        try:
            with open(os.path.join(self.root, "log/error_log")) as f:
                return f.read()[-2000:]
        except OSError:
            return ""

    def captured(self):
        return [n for n in os.listdir(self.capture) if n.startswith("job-")]

    def queue_empty(self):
        out = subprocess.run(["lpstat", "-o", QUEUE], env=self.env, capture_output=True, text=True, timeout=10)
        return out.returncode == 0 and not out.stdout.strip()

    def wait_captured(self, count, timeout, what, busy=lambda: False):
        """Waits until `count` jobs are captured; returns (monotonic time, number captured). Jobs that never come
        end the wait too, once the queue is empty and `busy()` has said no for three seconds."""
        end = time.monotonic() + timeout
        quiet_since = None
        last_check = 0.0
        while True:
            now = time.monotonic()
            n = len(self.captured())
            if n >= count:
                return now, n
            if now >= end:
                raise BenchError(f"{what}: {n} of {count} jobs captured, not all within {timeout:.0f} s")
            if now - last_check > 0.5:
                last_check = now
                if not busy() and self.queue_empty():
                    quiet_since = quiet_since or now
                    if now - quiet_since >= 3:
                        return now, len(self.captured())
                else:
                    quiet_since = None
            time.sleep(POLL)

    def clear(self):
        for name in os.listdir(self.capture):
            os.unlink(os.path.join(self.capture, name))

    def verify(self, pool, jobs):
        """Matches the captured files against the expected jobs, each (offset, size) of the pool; returns the
        number of expected jobs captured exactly once, byte for byte."""
        by_head = {}
        for i, (offset, size) in enumerate(jobs):
            by_head.setdefault((size, bytes(pool[offset:offset + 64])), []).append(i)
        exact = set()
        for name in self.captured():
            path = os.path.join(self.capture, name)
            size = os.path.getsize(path)
            with open(path, "rb") as f:
                head = f.read(64)
                for i in by_head.get((size, head), []):
                    offset = jobs[i][0]
                    f.seek(0)
                    if i not in exact and same_bytes(f, pool, offset, size):
                        exact.add(i)
                        break
        return len(exact)


def same_bytes(f, pool, offset, size, chunk=8 << 20):
    done = 0
    while done < size:
        block = f.read(min(chunk, size - done))
        if not block or block != pool[offset + done:offset + done + len(block)]:
            return False
        done += len(block)
    return f.read(1) == b""


class App:
    """The app under test, started from its binary with the environment given. Its standard output is read all
    the time (it writes a line per datagram and per connection); lines other than those are kept with the time
    they were read."""

    def __init__(self, binary, env, log_path):
        self.log = open(log_path, "ab")
        self.process = start([binary], env, stdout=subprocess.PIPE, stderr=self.log)
        self.pid = self.process.pid
        self.lines = []
        self.routine = 0
        self.changed = threading.Condition()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        fd = self.process.stdout.fileno()
        rest = b""
        while True:
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                break
            now = time.monotonic()
            lines = (rest + chunk).split(b"\n")
            rest = lines.pop()
            kept = []
            for line in lines:
                if line.startswith(REQUEST + b" ") or line in (b"127.0.0.1", b"::1", b"::ffff:127.0.0.1"):
                    self.routine += 1
                else:
                    kept.append((now, line.decode(errors="replace")))
            if kept:
                with self.changed:
                    self.lines += kept
                    self.changed.notify_all()

    def mark(self):
        with self.changed:
            return len(self.lines)

    def wait_line(self, text, since, timeout):
        """The time at which a line containing `text` was read, among lines kept after mark `since`."""
        end = time.monotonic() + timeout
        with self.changed:
            while True:
                for when, line in self.lines[since:]:
                    if text in line:
                        return when
                left = end - time.monotonic()
                if left <= 0 or self.process.poll() is not None:
                    raise BenchError(f"app: no line with {text!r} within {timeout:.0f} s; "
                                     f"last lines: {[l for _, l in self.lines[-5:]]}")
                self.changed.wait(left)

    def unusual_lines(self):
        return [line for _, line in self.lines]

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        stop(self.process)
        self.reader.join(5)
        self.log.close()


class Figure:
    """One figure: rows of per-round values, printed as min / median / max, with a target where there is one."""

    def __init__(self, title, notes):
        self.title, self.notes, self.rows = title, notes, []

    def add(self, label, values, fmt="{:.2f}", target=None):
        """`fmt` is a format string or a function of the value; `target` is (text, passes), passes taking the
        values of every round."""
        self.rows.append((label, values, fmt, target))

    def text(self):
        out = [f"== {self.title}", *(f"   {n}" for n in self.notes), f"   {'':36} {'min':>9} {'median':>9} {'max':>9}"]
        for label, values, fmt, target in self.rows:
            show = fmt if callable(fmt) else fmt.format
            cells = [show(v) for v in (min(values), statistics.median(values), max(values))]
            line = f"   {label:36} {cells[0]:>9} {cells[1]:>9} {cells[2]:>9}"
            if target:
                line += f"   target {target[0]}: {'PASS' if target[1](values) else 'MISS'}"
            out.append(line)
        return "\n".join(out)


def percentile(sorted_values, p):
    if not sorted_values:
        return float("nan")
    return sorted_values[min(len(sorted_values) - 1, int(len(sorted_values) * p))]
