#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Tarnova's benchmark suite. Runs the built app against a private cupsd inside network and mount namespaces of its
own and prints each figure as min / median / max over interleaved rounds of the app and its baseline, with the
ratio taken within each round, and PASS or MISS beside the targets. See bench/README.md.

Usage (as root): bench/bench.py [--app build/tarnova]
Environment: TARNOVA_BENCH_APP (the binary), TARNOVA_BENCH_QUICK=1 (small sizes, 3 rounds, short windows),
TARNOVA_BENCH_ROUNDS (rounds of every figure), TARNOVA_BENCH_ONLY (a comma-separated list of figures:
ingest, end_to_end, small_jobs, at_once, discovery, ingest_splice, discovery_uploads, idle, memory, file_checks,
tray_state, job_cpu, kept_return, rest_watch), TARNOVA_BENCH_MAPS (a folder: the app's resident memory
per mapped file at the end of each figure, one file per figure)."""

import argparse
import contextlib
import datetime
import mmap
import os
import re
import resource
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from support import (QUEUE, REQUEST, App, BenchError, Bus, Cupsd, Figure, ask_discovery, children, command_line,
                     context_switches, cpu_ticks, cpu_ticks_with_children, expected_reply, listening, percentile, run,
                     same_bytes, start, start_xvfb, stop, switches_between, tcp_ext, vm_hwm_kib, wait_exit, wait_until,
                     write_resident_by_mapping)
from sni import Watcher

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
KiB, MiB = 1 << 10, 1 << 20
QUICK = os.environ.get("TARNOVA_BENCH_QUICK") == "1"
MAPS_DIR = os.environ.get("TARNOVA_BENCH_MAPS")
ROUNDS = int(os.environ.get("TARNOVA_BENCH_ROUNDS", "3" if QUICK else "5"))
BIG = 64 * MiB if QUICK else 1024 * MiB
AT_ONCE = [(64, 1 * MiB), (256, 64 * KiB)] if QUICK else [(64, 8 * MiB), (256, 1 * MiB)]
SMALL_JOBS = 32 if QUICK else 256
DISCOVERY_SECONDS = 1 if QUICK else 5
IDLE_SECONDS = 5 if QUICK else 60
MEMORY_EARLY, MEMORY_JOBS = (100, 2000) if QUICK else (100, 10000)
OPEN_RATE = 1000  # discovery requests per second for the latency figures
CLOSED_SOCKETS = 16
LOST_AFTER = 1.0  # seconds without a reply after which a discovery request counts as lost
STEP = 300  # seconds any one send, submission or wait may take before the bench gives up
PORT, SOCAT_PORT, SINK_PORT, RESPONDER_PORT = 6632, 6700, 6701, 6633
HZ = os.sysconf("SC_CLK_TCK")
TRAY_CHANGES = 4 if QUICK else 10  # pauses and as many resumes per round in the tray figure
SCHEDULER_AWAY = 2  # seconds the scheduler stays stopped with a kept job, in the kept-job figure


def size_text(n):
    return f"{n // MiB} MiB" if n >= MiB else f"{n // KiB} KiB"


def ratio_text(value):
    return "inf" if value == float("inf") else f"{value:.1f}x"


def ms_text(value):
    """Milliseconds; a percentile that falls among the lost requests shows as beyond the loss limit."""
    return f">{LOST_AFTER * 1e3:.0f}" if value == float("inf") else f"{value:.3f}"


class Bench:
    def __init__(self, app_binary, work):
        self.app_binary = app_binary
        self.work = work
        self.bin = os.path.join(work, "bin")
        self.pool_path = os.path.join(work, "data/pool")
        self.peaks = []  # (scenario, VmHWM KiB)
        self.remarks = []
        self.failures_seen = set()
        home = os.path.join(work, "home")
        self.env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "LC_ALL": "C",
            "HOME": home,
            "USER": "root",
            "LOGNAME": "root",
            "TMPDIR": os.path.join(work, "tmp"),
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local/share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_STATE_HOME": os.path.join(home, ".local/state"),
            "XDG_RUNTIME_DIR": os.path.join(work, "runtime"),
        }
        # The scheduler sends its signals on this bus; only the figures of the app that follows them give it the
        # address, the others run the app as before, without a system bus.
        self.system_bus = Bus(os.path.join(work, "system-bus"), "system", self.env)
        self.cups = Cupsd(os.path.join(work, "cups"), self.env)
        self.env = self.cups.env
        self.reply = expected_reply()

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    # Set-up

    def prepare(self):
        for d in ("bin", "data/small", "out", "tmp", "logs", "home/.config/Tarnova", "home/.local/share",
                  "home/.local/state", "home/.cache"):
            os.makedirs(self.path(d), exist_ok=True)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
        for program in ("jobsend", "sink", "udpload", "udpresponder"):
            run(["cc", "-O2", "-Wall", "-o", os.path.join(self.bin, program), os.path.join(HERE, program + ".c")],
                self.env, 120, f"building bench/{program}.c")
        # The app installs its print-system backend at start-up unless the installed one holds the same bytes, and
        # runs as root here: the backend folder of this namespace already holds a copy of the one it carries. The
        # vendor backend in /opt is a stand-in listing the capture printer, so the remembered printer counts as
        # attached and start-up shows no alert.
        for target in ("/usr/lib/cups/backend", "/opt"):
            run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", target], self.env, 30, f"tmpfs over {target}")
        carried = carried_backend(self.app_binary)
        if os.path.exists(carried):
            shutil.copy(carried, "/usr/lib/cups/backend/vusb")
            os.chmod("/usr/lib/cups/backend/vusb", 0o755)
        os.makedirs("/opt/velmora/backend")
        shutil.copy(os.path.join(SOURCE, "tests/data/vusb-capture"), "/opt/velmora/backend/vusb")
        os.chmod("/opt/velmora/backend/vusb", 0o755)
        self.cups.system_bus = self.system_bus.start().address
        self.cups.start()

        with open(self.pool_path, "wb") as f:
            for _ in range(BIG // (16 * MiB)):
                f.write(os.urandom(16 * MiB))
        with open(self.pool_path, "rb") as f:
            self.pool = memoryview(mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ))
        self.small_files = []
        for i in range(SMALL_JOBS):
            name = self.path("data/small", f"job-{i:04}")
            with open(name, "wb") as f:
                f.write(self.pool[i * KiB:(i + 1) * KiB])
            self.small_files.append(name)

    def write_settings(self, printer):
        lines = ["[General]"]
        if printer:
            lines += ["selectedPrinterName=Capture Printer", "selectedPrinterBackend=capture:/",
                      f"selectedPrinterIntName={QUEUE}"]
        lines.append("setupComplete=true")
        with open(self.path("home/.config/Tarnova/Tarnova.conf"), "w") as f:
            f.write("\n".join(lines) + "\n")

    @contextlib.contextmanager
    def app(self, scenario, printer=True, peak_label=None, env_extra=None):
        """The app, started afresh for one figure so that its VmHWM belongs to that figure alone."""
        self.write_settings(printer)
        env = {**self.env, "QT_QPA_PLATFORM": "offscreen", **(env_extra or {})}
        app = App(self.app_binary, env, self.path("logs/app-stderr"))
        try:
            wait_until(lambda: listening(PORT) or not app.alive(), 30, "app listening on TCP 6632", interval=0.01)
            if not app.alive():
                raise BenchError(f"app ended at start-up: {app.unusual_lines()[-5:]}")
            if printer:
                got = ask_discovery(PORT, 30)
                if got != self.reply:
                    raise BenchError(f"app's discovery reply {got!r}, expected {self.reply!r}")
            yield app
            if not app.alive():
                raise BenchError(f"app ended during {scenario}: {app.unusual_lines()[-5:]}")
            self.peaks.append((peak_label or scenario, vm_hwm_kib(app.pid)))
            if MAPS_DIR:
                os.makedirs(MAPS_DIR, exist_ok=True)
                label = re.sub(r"[^A-Za-z0-9]+", "-", peak_label or scenario).strip("-")
                write_resident_by_mapping(app.pid, os.path.join(MAPS_DIR, f"{len(self.peaks):02}-{label}.txt"))
            said = [l for l in app.unusual_lines() if "job of" not in l]
            if said:
                self.remarks.append(f"{scenario}: the app printed {len(said)} other line(s), first: {said[:3]}")
        finally:
            app.stop()

    # Steps

    def send(self, count, size, clients, port):
        """jobsend's summary as a dict: jobs, closed, failed, last_close_s."""
        what = f"sending {count} x {size_text(size)}"
        try:
            done = subprocess.run([os.path.join(self.bin, "jobsend"), str(count), str(size), str(clients), "0",
                                   str(STEP), str(port), self.pool_path], env=self.env, timeout=STEP + 10,
                                  capture_output=True, text=True)
        except subprocess.TimeoutExpired:
            raise BenchError(f"{what}: not done within {STEP} s") from None
        if done.returncode != 0:
            raise BenchError(f"{what}: {done.stderr.strip()}")
        if done.stderr and what not in self.failures_seen:
            self.failures_seen.add(what)
            self.remarks.append(f"{what}, the first failures jobsend saw in the first such run:\n"
                                f"{done.stderr.strip()}")
        words = done.stdout.split()
        return {words[i]: float(words[i + 1]) for i in range(0, len(words), 2)}

    def captured(self, app, count, what):
        """Waits for `count` jobs in the capture queue while the app may still be handing jobs over."""
        busy = (lambda: children(app.pid)) if app else (lambda: False)
        return self.cups.wait_captured(count, STEP, what, busy)

    def exact(self, jobs, what, required=True):
        n = self.cups.verify(self.pool, jobs)
        self.cups.clear()
        if required and n != len(jobs):
            raise BenchError(f"{what}: {len(jobs) - n} of {len(jobs)} job(s) not captured byte for byte")
        return n

    def receive_with(self, argv, port, out):
        """One run of a baseline receiver: seconds from the first connect to the receiver's exit, file checked."""
        receiver = start(argv, self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: listening(port) or receiver.poll() is not None, 30, f"{argv[0]} listening")
            t0 = time.monotonic()
            self.send(1, BIG, 1, port)
            wait_exit(receiver, STEP, argv[0])
            seconds = time.monotonic() - t0
        finally:
            stop(receiver)
        with open(out, "rb") as f:
            if os.path.getsize(out) != BIG or not same_bytes(f, self.pool, 0, BIG):
                raise BenchError(f"{argv[0]} wrote a file unlike the job")
        os.unlink(out)
        return seconds

    # Figures

    def ingest(self):
        fig = Figure(f"ingest of one {size_text(BIG)} job, loopback to a file on the bench's tmpfs",
                     ["app: no printer selected; until its line \"no printer selected, job of N bytes dropped\"",
                      "socat: socat -u -b 262144 TCP-LISTEN OPEN:file, until it exits",
                      "C loop: bench/sink.c, recv() -> write() in 256 KiB chunks, until it exits",
                      "sender for all three: bench/jobsend.c from a file in memory"])
        app_s, socat_s, sink_s = [], [], []
        out = self.path("out/received")
        with self.app("ingest", printer=False, peak_label=f"ingest {size_text(BIG)}, no printer") as app:
            for _ in range(ROUNDS):
                mark = app.mark()
                t0 = time.monotonic()
                self.send(1, BIG, 1, PORT)
                app_s.append(app.wait_line(f"job of {BIG} bytes dropped", mark, STEP) - t0)
                socat_s.append(self.receive_with(
                    ["socat", "-u", "-b", "262144", f"TCP-LISTEN:{SOCAT_PORT},reuseaddr", f"OPEN:{out},creat,trunc"],
                    SOCAT_PORT, out))
                sink_s.append(self.receive_with([os.path.join(self.bin, "sink"), str(SINK_PORT), out], SINK_PORT, out))
        mbs = lambda s: BIG / s / 1e6
        fig.add("app MB/s", [mbs(s) for s in app_s], "{:.0f}")
        fig.add("socat MB/s", [mbs(s) for s in socat_s], "{:.0f}")
        fig.add("C loop MB/s", [mbs(s) for s in sink_s], "{:.0f}")
        fig.add("app / socat (throughput)", [b / a for a, b in zip(app_s, socat_s)], "{:.2f}x",
                (">= 1.0x (median)", lambda v: statistics.median(v) >= 1.0))
        fig.add("app / C loop (throughput)", [b / a for a, b in zip(app_s, sink_s)], "{:.2f}x")
        return fig

    def end_to_end(self):
        fig = Figure(f"one {size_text(BIG)} job end to end, into the private cupsd's capture queue",
                     ["app: from the first connect until the capture backend has stored the job",
                      f"lp: lp -d {QUEUE} FILE with the same bytes, from its start until the same point"])
        app_s, lp_s = [], []
        with self.app("end to end", peak_label=f"one {size_text(BIG)} job end to end") as app:
            for _ in range(ROUNDS):
                t0 = time.monotonic()
                self.send(1, BIG, 1, PORT)
                app_s.append(self.captured(app, 1, "app's job")[0] - t0)
                self.exact([(0, BIG)], "app's job")
                t0 = time.monotonic()
                run(["lp", "-d", QUEUE, self.pool_path], self.env, STEP, "lp")
                lp_s.append(self.captured(None, 1, "lp's job")[0] - t0)
                self.exact([(0, BIG)], "lp's job")
        fig.add("app s", app_s, "{:.2f}")
        fig.add("lp s", lp_s, "{:.2f}")
        fig.add("app / lp (throughput)", [b / a for a, b in zip(app_s, lp_s)], "{:.2f}x")
        return fig

    def small_jobs(self):
        k = SMALL_JOBS
        fig = Figure(f"1 KiB jobs per second end to end: {k} distinct jobs per run, until all are captured",
                     ["app 1: one client, each job its own connection, the next after the app closed the last",
                      "app 16: 16 such clients at once",
                      f"lp serial: lp -d {QUEUE} job-i, one after another; lp 16: 16 such loops at once"])
        jobs = [(i * KiB, KiB) for i in range(k)]
        rates = {"app1": [], "lp1": [], "app16": [], "lp16": []}
        lost = []

        errors = []

        def lp_loop(files):
            try:
                for name in files:
                    run(["lp", "-d", QUEUE, name], self.env, STEP, "lp")
            except BenchError as e:
                errors.append(e)

        with self.app("1 KiB jobs") as app:
            for _ in range(ROUNDS):
                for clients in (1, 16):
                    t0 = time.monotonic()
                    self.send(k, KiB, clients, PORT)
                    t, _ = self.captured(app, k, f"app's 1 KiB jobs, {clients} client(s)")
                    rates[f"app{clients}"].append(k / (t - t0))
                    lost.append(k - self.exact(jobs, "app's 1 KiB jobs", required=False))

                    t0 = time.monotonic()
                    shares = [self.small_files[c::clients] for c in range(clients)]
                    threads = [threading.Thread(target=lp_loop, args=(s,)) for s in shares]
                    for th in threads:
                        th.start()
                    for th in threads:
                        th.join()
                    if errors:
                        raise errors[0]
                    t, _ = self.captured(None, k, "lp's 1 KiB jobs")
                    rates[f"lp{clients}"].append(k / (t - t0))
                    self.exact(jobs, "lp's 1 KiB jobs")
        fig.add("app 1 client jobs/s", rates["app1"], "{:.1f}")
        fig.add("lp serial jobs/s", rates["lp1"], "{:.1f}")
        fig.add("app 16 clients jobs/s", rates["app16"], "{:.1f}")
        fig.add("lp 16 parallel jobs/s", rates["lp16"], "{:.1f}")
        fig.add("app 1 / lp serial", [a / b for a, b in zip(rates["app1"], rates["lp1"])], "{:.2f}x")
        fig.add("app 16 / lp 16 parallel", [a / b for a, b in zip(rates["app16"], rates["lp16"])], "{:.2f}x")
        fig.add("app 16 / lp serial", [a / b for a, b in zip(rates["app16"], rates["lp1"])], "{:.2f}x",
                (">= 0.9x (median)", lambda v: statistics.median(v) >= 0.9))
        fig.add("app jobs lost per run", lost, "{:.0f}")
        return fig

    def at_once(self):
        figs = []
        for count, size in AT_ONCE:
            total = count * size
            fig = Figure(f"{count} x {size_text(size)} at once, end to end",
                         [f"all: {count} clients connect together, each sends its own job and waits for the close",
                          f"stream: one client sends the same {size_text(total)} as one job to the same app",
                          "time: from the first connect until the last client's connection ended (jobsend)",
                          "failed: connections that ended in a reset or error instead of the app's close",
                          "listen overflows: the kernel's TcpExt ListenOverflows during the run (a full accept queue)",
                          "lost: jobs not captured byte for byte once the app and the queue are idle"])
            all_s, stream_s, lost, failed, overflows = [], [], [], [], []
            with self.app(f"{count} x {size_text(size)} at once") as app:
                for _ in range(ROUNDS):
                    before = tcp_ext("ListenOverflows")
                    sent = self.send(count, size, count, PORT)
                    overflows.append(tcp_ext("ListenOverflows") - before)
                    all_s.append(sent["last_close_s"])
                    failed.append(sent["failed"])
                    self.captured(app, count, f"{count} x {size_text(size)}")
                    lost.append(count - self.exact([(i * size, size) for i in range(count)], "", required=False))
                    sent = self.send(1, total, 1, PORT)
                    stream_s.append(sent["last_close_s"])
                    self.captured(app, 1, "one stream")
                    self.exact([(0, total)], "one stream")
            fig.add("all closed s", all_s, "{:.2f}")
            fig.add("one stream closed s", stream_s, "{:.2f}")
            ratio_target = ("<= 2.0x (median)", lambda v: statistics.median(v) <= 2.0) if count == 64 else None
            fig.add("all / one stream (time)", [a / b for a, b in zip(all_s, stream_s)], "{:.2f}x", ratio_target)
            fig.add("connections failed per run", failed, "{:.0f}")
            fig.add("listen overflows per run", overflows, "{:.0f}")
            lost_target = ("0 lost in every run", lambda v: sum(v) == 0) if count == 256 else None
            fig.add("jobs lost per run", lost, "{:.0f}", lost_target)
            figs.append(fig)
        return figs

    def discovery(self):
        fig = Figure("discovery on UDP, the app (port 6632) vs bench/udpresponder.c (same request, same reply)",
                     [f"replies/s: {CLOSED_SOCKETS} sockets, each asking again on its answer, {DISCOVERY_SECONDS} s;"
                      " CPU per reply = utime+stime / replies",
                      f"latency: {OPEN_RATE} requests/s at fixed times whatever the answers; a request unanswered"
                      f" after {LOST_AFTER:.0f} s counts as lost (latency above every answered one)",
                      f"hand-over: while lpr runs for a {size_text(BIG)} job — the app's own lpr child, or for the"
                      " C responder an lpr of the same file run by the bench"])
        rows = {k: [] for k in ("rps_app", "rps_c", "cpu_app", "cpu_c", "p50_app", "p99_app", "p50_c", "p99_c",
                                "h50_app", "h99_app", "h50_c", "h99_c", "hrps_app", "hrps_c", "hlost_app", "hlost_c",
                                "window_app", "window_c")}
        reply = self.reply.decode()
        responder = start([os.path.join(self.bin, "udpresponder"), str(RESPONDER_PORT), REQUEST.decode(), reply],
                          self.env, stdout=subprocess.DEVNULL)
        try:
            if ask_discovery(RESPONDER_PORT, 30) != self.reply:
                raise BenchError("C responder does not answer as the app does")
            with self.app("discovery") as app:
                for _ in range(ROUNDS):
                    for who, port, pid in (("app", PORT, app.pid), ("c", RESPONDER_PORT, responder.pid)):
                        c0 = cpu_ticks(pid)
                        summary = self.load("closed", CLOSED_SOCKETS, DISCOVERY_SECONDS, port)
                        c1 = cpu_ticks(pid)
                        rows[f"rps_{who}"].append(summary["answered"] / summary["seconds"])
                        rows[f"cpu_{who}"].append((c1 - c0) / HZ / max(1, summary["answered"]) * 1e6)
                    for who, port in (("app", PORT), ("c", RESPONDER_PORT)):
                        records = self.load_records("open", OPEN_RATE, DISCOVERY_SECONDS, port)
                        p50, p99, _, _ = window_stats(records, 0, float("inf"))
                        rows[f"p50_{who}"].append(p50)
                        rows[f"p99_{who}"].append(p99)
                    for who, port in (("app", PORT), ("c", RESPONDER_PORT)):
                        p50, p99, _, lost, window = self.during_handover("open", OPEN_RATE, port, app if who == "app"
                                                                         else None)
                        rows[f"h50_{who}"].append(p50)
                        rows[f"h99_{who}"].append(p99)
                        rows[f"hlost_{who}"].append(lost)
                        rows[f"window_{who}"].append(window)
                        _, _, rps, _, _ = self.during_handover("closed", CLOSED_SOCKETS, port,
                                                               app if who == "app" else None)
                        rows[f"hrps_{who}"].append(rps)
        finally:
            stop(responder)
        ms = ms_text
        fig.add("idle replies/s, app", rows["rps_app"], "{:.0f}")
        fig.add("idle replies/s, C", rows["rps_c"], "{:.0f}")
        fig.add("idle replies/s, app / C", [a / b for a, b in zip(rows["rps_app"], rows["rps_c"])], "{:.2f}x")
        fig.add("CPU us per reply, app", rows["cpu_app"], "{:.2f}")
        fig.add("CPU us per reply, C", rows["cpu_c"], "{:.2f}")
        fig.add("CPU per reply, app / C", [a / b for a, b in zip(rows["cpu_app"], rows["cpu_c"])], "{:.2f}x",
                ("<= 1.2x (median)", lambda v: statistics.median(v) <= 1.2))
        fig.add("idle p50 ms, app", rows["p50_app"], ms)
        fig.add("idle p99 ms, app", rows["p99_app"], ms)
        fig.add("idle p50 ms, C", rows["p50_c"], ms)
        fig.add("idle p99 ms, C", rows["p99_c"], ms)
        fig.add("idle p99, app / C", [a / b for a, b in zip(rows["p99_app"], rows["p99_c"])], ratio_text)
        fig.add("hand-over window s, app's lpr", rows["window_app"], "{:.2f}")
        fig.add("hand-over p50 ms, app", rows["h50_app"], ms)
        fig.add("hand-over p99 ms, app", rows["h99_app"], ms,
                ("<= 5 ms (median)", lambda v: statistics.median(v) <= 5))
        fig.add("hand-over requests lost, app", rows["hlost_app"], "{:.0f}")
        fig.add("hand-over window s, bench's lpr", rows["window_c"], "{:.2f}")
        fig.add("hand-over p50 ms, C", rows["h50_c"], ms)
        fig.add("hand-over p99 ms, C", rows["h99_c"], ms)
        fig.add("hand-over requests lost, C", rows["hlost_c"], "{:.0f}")
        fig.add("hand-over p99, app / C", [a / b for a, b in zip(rows["h99_app"], rows["h99_c"])], ratio_text)
        fig.add("hand-over replies/s, app", rows["hrps_app"], "{:.0f}")
        fig.add("hand-over replies/s, C", rows["hrps_c"], "{:.0f}")
        fig.add("hand-over replies/s, app / C", [a / b for a, b in zip(rows["hrps_app"], rows["hrps_c"])], "{:.2f}x")
        return fig

    def load(self, mode, n, seconds, port, records="-"):
        out = run([os.path.join(self.bin, "udpload"), mode, str(n), str(seconds), str(LOST_AFTER), str(port),
                   REQUEST.decode(), self.reply.decode(), records], self.env, seconds + STEP, "discovery load")
        words = out.split()
        return {words[i]: float(words[i + 1]) for i in range(0, len(words), 2)}

    def load_records(self, mode, n, seconds, port):
        path = self.path("out/udpload")
        self.load(mode, n, seconds, port, path)
        return read_records(path)

    def during_handover(self, mode, n, port, app):
        """Runs the discovery load while a big job is handed over to lpr: the app's (its lpr child's lifetime) or,
        with no app, an lpr run by the bench. Returns p50 ms, p99 ms, replies/s, lost and the window's length."""
        path = self.path("out/udpload")
        load = start([os.path.join(self.bin, "udpload"), mode, str(n), str(STEP), str(LOST_AFTER), str(port),
                      REQUEST.decode(), self.reply.decode(), path], self.env, stdout=subprocess.DEVNULL)
        sender = None
        try:
            if app:
                sender = start([os.path.join(self.bin, "jobsend"), "1", str(BIG), "1", "0", str(STEP), str(PORT),
                                self.pool_path], self.env, stdout=subprocess.DEVNULL)
                is_lpr = lambda: [c for c in children(app.pid) if os.path.basename(command_line(c)[0]) == b"lpr"]
                wait_until(is_lpr, STEP, "the app starting lpr for the job", interval=0.001)
                begin = time.monotonic()
                wait_until(lambda: not is_lpr(), STEP, "the app's lpr ending", interval=0.001)
                end = time.monotonic()
                wait_exit(sender, STEP, "jobsend")
            else:
                begin = time.monotonic()
                run(["lpr", "-P", QUEUE, self.pool_path], self.env, STEP, "lpr")
                end = time.monotonic()
            load.send_signal(signal.SIGINT)
            wait_exit(load, LOST_AFTER + 30, "udpload")
        finally:
            stop(sender)
            stop(load)
        self.captured(app, 1, "the handed-over job")
        self.exact([(0, BIG)], "the handed-over job")
        p50, p99, rps, lost = window_stats(read_records(path), begin, end)
        return p50, p99, rps, lost, end - begin

    # Discovery beside job uploads, and ingest beside a splice loop

    def splice_sink(self):
        """bench/splicesink.c, built on first use."""
        program = os.path.join(self.bin, "splicesink")
        if not os.path.exists(program):
            run(["cc", "-O2", "-Wall", "-o", program, os.path.join(HERE, "splicesink.c")], self.env, 120,
                "building bench/splicesink.c")
        return program

    def splice_receive(self, count, size):
        """One run of the splice loop taking `count` jobs of `size` at once: seconds from the first connect until it
        exits, each file checked and removed."""
        prefix = self.path("out/spliced")
        receiver = start([self.splice_sink(), str(SINK_PORT), prefix, str(count)], self.env,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_until(lambda: listening(SINK_PORT) or receiver.poll() is not None, 30, "splicesink listening")
            t0 = time.monotonic()
            self.send(count, size, count, SINK_PORT)
            wait_exit(receiver, STEP, "splicesink")
            seconds = time.monotonic() - t0
        finally:
            stop(receiver)
        if receiver.returncode != 0:
            raise BenchError(f"splicesink exited {receiver.returncode}")
        for i in range(count):
            out = f"{prefix}-{i}"
            if os.path.getsize(out) != size:
                raise BenchError("splicesink wrote a file unlike the job")
            os.unlink(out)
        return seconds

    def ingest_splice(self):
        fig = Figure(f"ingest of one {size_text(BIG)} job beside a plain splice() loop, to a file on the bench's tmpfs",
                     ["app: no printer selected; until its line \"no printer selected, job of N bytes dropped\"",
                      "splice loop: bench/splicesink.c, socket -> pipe -> file in 1 MiB splices, until it exits",
                      "sender for both: bench/jobsend.c from a file in memory"])
        app_s, splice_s = [], []
        with self.app("ingest beside splice", printer=False, peak_label=f"ingest {size_text(BIG)} beside splice") as app:
            for _ in range(ROUNDS):
                mark = app.mark()
                t0 = time.monotonic()
                self.send(1, BIG, 1, PORT)
                app_s.append(app.wait_line(f"job of {BIG} bytes dropped", mark, STEP) - t0)
                splice_s.append(self.splice_receive(1, BIG))
        mbs = lambda s: BIG / s / 1e6
        fig.add("app MB/s", [mbs(s) for s in app_s], "{:.0f}")
        fig.add("splice loop MB/s", [mbs(s) for s in splice_s], "{:.0f}")
        fig.add("app / splice loop (throughput)", [b / a for a, b in zip(app_s, splice_s)], "{:.2f}x",
                (">= 0.9x (median)", lambda v: statistics.median(v) >= 0.9))
        return fig

    def discovery_while_receiving(self, count, port, responder_port):
        """Discovery at a fixed rate on `responder_port` while `count` clients at once send BIG bytes in all to
        `port`; p50 ms, p99 ms and lost requests of those sent from the first connect until the last close."""
        path = self.path("out/udpload")
        load = start([os.path.join(self.bin, "udpload"), "open", str(OPEN_RATE), str(STEP), str(LOST_AFTER),
                      str(responder_port), REQUEST.decode(), self.reply.decode(), path], self.env,
                     stdout=subprocess.DEVNULL)
        try:
            time.sleep(0.1)  # the load runs before the window opens
            begin = time.monotonic()
            self.send(count, BIG // count, count, port)
            end = time.monotonic()
            time.sleep(0.1)
            load.send_signal(signal.SIGINT)
            wait_exit(load, LOST_AFTER + 30, "udpload")
        finally:
            stop(load)
        p50, p99, _, lost = window_stats(read_records(path), begin, end)
        return p50, p99, lost

    def discovery_uploads(self):
        fig = Figure(f"discovery while jobs arrive: {OPEN_RATE} requests/s during one {size_text(BIG)} upload and "
                     f"during 16 uploads of {size_text(BIG // 16)} at once",
                     ["app: its discovery on UDP 6632 while it receives the jobs (window: first connect to last close,"
                      " as jobsend sees it); the jobs then print",
                      "C: bench/udpresponder.c while bench/splicesink.c receives the same uploads, in the same round",
                      f"a request unanswered after {LOST_AFTER:.0f} s counts as lost (latency above every answered one)"])
        rows = {k: [] for k in ("p50_app_1", "p99_app_1", "lost_app_1", "p50_c_1", "p99_c_1", "lost_c_1",
                                "p50_app_16", "p99_app_16", "lost_app_16", "p50_c_16", "p99_c_16", "lost_c_16")}
        responder = start([os.path.join(self.bin, "udpresponder"), str(RESPONDER_PORT), REQUEST.decode(),
                           self.reply.decode()], self.env, stdout=subprocess.DEVNULL)
        try:
            if ask_discovery(RESPONDER_PORT, 30) != self.reply:
                raise BenchError("C responder does not answer as the app does")
            with self.app("discovery during uploads") as app:
                for _ in range(ROUNDS):
                    for count in (1, 16):
                        p50, p99, lost = self.discovery_while_receiving(count, PORT, PORT)
                        rows[f"p50_app_{count}"].append(p50)
                        rows[f"p99_app_{count}"].append(p99)
                        rows[f"lost_app_{count}"].append(lost)
                        self.captured(app, count, f"{count} upload(s)")
                        self.exact([(i * (BIG // count), BIG // count) for i in range(count)], f"{count} upload(s)")

                        prefix = self.path("out/spliced")
                        sink = start([self.splice_sink(), str(SINK_PORT), prefix, str(count)], self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                        try:
                            wait_until(lambda: listening(SINK_PORT) or sink.poll() is not None, 30,
                                       "splicesink listening")
                            p50, p99, lost = self.discovery_while_receiving(count, SINK_PORT, RESPONDER_PORT)
                            wait_exit(sink, STEP, "splicesink")
                        finally:
                            stop(sink)
                        for i in range(count):
                            os.unlink(f"{prefix}-{i}")
                        rows[f"p50_c_{count}"].append(p50)
                        rows[f"p99_c_{count}"].append(p99)
                        rows[f"lost_c_{count}"].append(lost)
        finally:
            stop(responder)
        ms = ms_text
        for count, what in ((1, f"1 upload of {size_text(BIG)}"), (16, "16 uploads at once")):
            fig.add(f"p50 ms during {what}, app", rows[f"p50_app_{count}"], ms)
            fig.add(f"p99 ms during {what}, app", rows[f"p99_app_{count}"], ms)
            fig.add(f"requests lost, app", rows[f"lost_app_{count}"], "{:.0f}")
            fig.add(f"p50 ms during {what}, C", rows[f"p50_c_{count}"], ms)
            fig.add(f"p99 ms during {what}, C", rows[f"p99_c_{count}"], ms)
            fig.add(f"requests lost, C", rows[f"lost_c_{count}"], "{:.0f}")
            fig.add(f"p99 during {what}, app / C",
                    [a / b for a, b in zip(rows[f"p99_app_{count}"], rows[f"p99_c_{count}"])], ratio_text,
                    ("<= 2.0x (median)", lambda v: statistics.median(v) <= 2.0))
        return fig

    def idle(self):
        fig = Figure(f"the app at rest: CPU over {IDLE_SECONDS} s after one job and one discovery request; "
                     "peak resident memory",
                     ["CPU: utime+stime of all its threads from /proc/PID/stat, in clock ticks "
                      f"(1/{HZ} s); one window",
                      "VmHWM: /proc/PID/status at the end of each figure, each figure with an app of its own"])
        with self.app("at rest") as app:
            self.send(1, KiB, 1, PORT)
            self.captured(app, 1, "the warm-up job")
            self.exact([(0, KiB)], "the warm-up job")
            ask_discovery(PORT, 10)
            c0 = cpu_ticks(app.pid)
            time.sleep(IDLE_SECONDS)
            ticks = cpu_ticks(app.pid) - c0
        fig.add(f"idle CPU ticks in {IDLE_SECONDS} s", [ticks], "{:.0f}", ("0", lambda v: v[0] == 0))
        for scenario, kib in self.peaks:
            fig.add(f"VmHWM MiB, {scenario}", [kib / 1024], "{:.1f}", ("<= 32 MiB", lambda v: v[0] <= 32))
        return fig

    # The app that follows the scheduler's signals on the system bus

    def bus_env(self):
        return {"DBUS_SYSTEM_BUS_ADDRESS": self.system_bus.address}

    def wait_following(self, app):
        """Gives the app a second to reach the system bus (it connects in the background), and stops the figure if
        it says it does not hear the scheduler's signals."""
        time.sleep(1)
        said = [l for l in app.unusual_lines() if "signals not received" in l]
        if said:
            raise BenchError(f"the app does not follow the scheduler's signals: {said[:2]}")

    def bus_peak_rows(self, fig, first):
        for scenario, kib in self.peaks[first:]:
            fig.add(f"VmHWM MiB, {scenario}", [kib / 1024], "{:.1f}", ("<= 32 MiB", lambda v: v[0] <= 32))

    def tray_state(self):
        fig = Figure(f"the tray after a cupsdisable or cupsenable by another program, window hidden: {TRAY_CHANGES} "
                     "pauses and as many resumes per round",
                     ["app: on Xvfb (xcb) with a private session bus, where bench/sni.py owns "
                      "org.kde.StatusNotifierWatcher, so its tray icon is a StatusNotifierItem; the system bus is the "
                      "scheduler's",
                      "time: from the start of cupsdisable or cupsenable until the item's NewToolTip signal after "
                      "which its tooltip reads \"Paused\" or \"Idle\"; none within 5 s counts as lost",
                      "new icon: the changes that came with a NewIcon signal from the same start on"])
        first_peak = len(self.peaks)
        display_env = dict(self.env)
        xvfb, display = start_xvfb(display_env)
        session = Bus(self.path("session-bus"), "session", self.env)
        samples, rounds_p50, rounds_p99, lost, iconless = [], [], [], [], []
        watcher = None
        try:
            session.start()
            try:
                watcher = Watcher(session.address)
            except OSError as e:
                raise BenchError(f"the tray's host on the session bus: {e}") from None
            extra = dict(self.bus_env(), QT_QPA_PLATFORM="xcb", DISPLAY=display,
                         DBUS_SESSION_BUS_ADDRESS=session.address)
            with self.app("tray state", env_extra=extra, peak_label="tray state") as app:
                try:
                    item = watcher.wait_item(30)
                except OSError as e:
                    raise BenchError(f"tray state: {e}; the app said {app.unusual_lines()[-5:]}") from None
                self.wait_following(app)
                for _ in range(ROUNDS):
                    times, missing, without_icon = [], 0, 0
                    for i in range(2 * TRAY_CHANGES):
                        tool, word = ("cupsdisable", "Paused") if i % 2 == 0 else ("cupsenable", "Idle")
                        mark = watcher.mark()
                        t0 = time.monotonic()
                        run([f"/usr/sbin/{tool}", QUEUE], self.env, 30, tool)
                        seen = self.tray_reads(watcher, item, mark, word, t0 + 5)
                        if seen is None:
                            missing += 1
                            times.append(float("inf"))
                        else:
                            times.append(seen - t0)
                            with watcher.changed:
                                if not any(m == "NewIcon" and t >= t0 for t, _, m in watcher.signals[mark:]):
                                    without_icon += 1
                        time.sleep(0.3)
                    ordered = sorted(times)
                    samples += times
                    rounds_p50.append(percentile(ordered, 0.50) * 1e3)
                    rounds_p99.append(percentile(ordered, 0.99) * 1e3)
                    lost.append(missing)
                    iconless.append(without_icon)
        finally:
            if watcher:
                watcher.close()
            session.stop()
            stop(xvfb)
        ordered = sorted(samples)
        ms = lambda v: ">5000" if v == float("inf") else f"{v:.0f}"
        fig.add("p50 ms", rounds_p50, ms)
        fig.add("p99 ms", rounds_p99, ms)
        fig.add(f"p99 ms over all {len(samples)} changes", [percentile(ordered, 0.99) * 1e3], ms,
                ("<= 1000 ms", lambda v: v[0] <= 1000))
        fig.add("changes lost per round", lost, "{:.0f}")
        fig.add("changes without a new icon per round", iconless, "{:.0f}")
        self.bus_peak_rows(fig, first_peak)
        return fig

    @staticmethod
    def tray_reads(watcher, item, mark, word, deadline):
        """The arrival of the first change signal after `mark` after which the item's tooltip holds `word`."""
        at = mark
        while True:
            when = watcher.wait_signal(at, max(0, deadline - time.monotonic()))
            if when is None:
                return None
            at += 1
            with watcher.changed:
                member = watcher.signals[at - 1][2]
            if member != "NewToolTip":
                continue
            try:
                if word in watcher.tooltip(item):
                    return when
            except OSError as e:
                raise BenchError(f"tray state: the item's tooltip: {e}") from None

    def job_cpu(self):
        k = SMALL_JOBS
        fig = Figure(f"CPU per 1 KiB job: {k} distinct jobs per run, one after another, against a plain lp",
                     ["app: following the scheduler's signals on the system bus; one client, each job its own "
                      "connection, the next after the app closed the last; utime+stime of the app and of its "
                      "children (lpr, lpstat) from /proc/PID/stat, from the first connect until all are captured, "
                      "it has no child left and 1 s more",
                      f"lp: lp -d {QUEUE} job-i, one after another; utime+stime of the lp processes (getrusage), "
                      "client side only for both; the scheduler's own CPU is in neither"])
        first_peak = len(self.peaks)
        jobs = [(i * KiB, KiB) for i in range(k)]
        app_ms, lp_ms = [], []
        with self.app("CPU per job", env_extra=self.bus_env(), peak_label="CPU per job") \
                as app:
            self.wait_following(app)
            for _ in range(ROUNDS):
                c0 = cpu_ticks_with_children(app.pid)
                self.send(k, KiB, 1, PORT)
                self.captured(app, k, "app's 1 KiB jobs")
                wait_until(lambda: not children(app.pid), STEP, "the app's children ending")
                time.sleep(1)
                app_ms.append((cpu_ticks_with_children(app.pid) - c0) / HZ / k * 1e3)
                self.exact(jobs, "app's 1 KiB jobs")

                r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
                for name in self.small_files:
                    run(["lp", "-d", QUEUE, name], self.env, STEP, "lp")
                r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
                lp_ms.append((r1.ru_utime + r1.ru_stime - r0.ru_utime - r0.ru_stime) / k * 1e3)
                self.captured(None, k, "lp's 1 KiB jobs")
                self.exact(jobs, "lp's 1 KiB jobs")
        fig.add("app + children CPU ms per job", app_ms, "{:.2f}")
        fig.add("lp CPU ms per job", lp_ms, "{:.2f}")
        fig.add("app / lp (CPU per job)", [a / b for a, b in zip(app_ms, lp_ms)], "{:.2f}x",
                ("<= 1.2x (median)", lambda v: statistics.median(v) <= 1.2))
        self.bus_peak_rows(fig, first_peak)
        return fig

    def kept_return(self):
        fig = Figure("a kept job after the scheduler's return: from the scheduler's start until the job is captured",
                     [f"app: following the scheduler's signals; the scheduler stopped, a 1 KiB job sent and kept, "
                      f"the scheduler started again {SCHEDULER_AWAY} s later",
                      "answering: the first lpstat -r that says \"scheduler is running\" (asked every 20 ms); start: "
                      "the scheduler's process started"])
        first_peak = len(self.peaks)
        from_answer, from_start = [], []
        with self.app("kept job", env_extra=self.bus_env(), peak_label="kept job") as app:
            self.wait_following(app)
            for r in range(ROUNDS):
                self.cups.stop()
                time.sleep(0.5)
                mark = app.mark()
                self.send_only(r * KiB, KiB)
                app.wait_line("lpr failed", mark, STEP)
                wait_until(lambda: not children(app.pid), STEP, "the app's children ending")
                time.sleep(SCHEDULER_AWAY)
                started = time.monotonic()
                answered = self.cups.launch()
                # The queue is empty and the app idle until it tries again: only the job's coming ends this wait.
                printed = wait_until(lambda: self.cups.captured() and time.monotonic(), STEP, "the kept job captured")
                self.exact([(r * KiB, KiB)], "the kept job")
                # A job the scheduler has not yet marked done when it is stopped is printed again at its next start.
                wait_until(self.cups.queue_empty, STEP, "the scheduler done with the kept job")
                from_answer.append(printed - answered)
                from_start.append(printed - started)
        # The app may print before the answer is seen, lpstat being slower to start than the job is to print: the
        # scheduler's start is the bound that never flatters.
        fig.add("from its start to captured s", from_start, "{:.2f}",
                ("<= 2 s (median)", lambda v: statistics.median(v) <= 2))
        fig.add("from answering to captured s", from_answer, "{:.2f}")
        self.bus_peak_rows(fig, first_peak)
        return fig

    def send_only(self, offset, size):
        """One job of the pool's bytes at `offset`, sent to the app; nothing waited for beyond its close."""
        what = f"sending one job of {size_text(size)}"
        try:
            done = subprocess.run([os.path.join(self.bin, "jobsend"), "1", str(size), "1", str(offset), str(STEP),
                                   str(PORT), self.pool_path], env=self.env, timeout=STEP + 10, capture_output=True,
                                  text=True)
        except subprocess.TimeoutExpired:
            raise BenchError(f"{what}: not done within {STEP} s") from None
        if done.returncode != 0:
            raise BenchError(f"{what}: {done.stderr.strip()}")

    def rest_watch(self):
        fig = Figure(f"the app at rest while it follows the scheduler: {IDLE_SECONDS} s after one job and one "
                     "discovery request",
                     ["app: following the scheduler's signals on the system bus, the scheduler running, window hidden",
                      f"CPU: utime+stime of all its threads from /proc/PID/stat, in clock ticks (1/{HZ} s)",
                      "wake-ups: voluntary context switches of all its threads (/proc/PID/task/TID/status), each a "
                      "wait that ended; involuntary ones beside them"])
        first_peak = len(self.peaks)
        with self.app("at rest, following the scheduler", env_extra=self.bus_env(), peak_label="at rest") as app:
            self.wait_following(app)
            self.send(1, KiB, 1, PORT)
            self.captured(app, 1, "the warm-up job")
            self.exact([(0, KiB)], "the warm-up job")
            ask_discovery(PORT, 10)
            wait_until(lambda: not children(app.pid), STEP, "the app's children ending")
            time.sleep(2)
            c0, s0 = cpu_ticks(app.pid), context_switches(app.pid)
            time.sleep(IDLE_SECONDS)
            s1 = context_switches(app.pid)
            ticks, (woken, preempted) = cpu_ticks(app.pid) - c0, switches_between(s0, s1)
            by_thread = [f"{thread_name(app.pid, t)} {v - s0.get(t, (0, 0))[0]}" for t, (v, _) in sorted(s1.items())
                         if v != s0.get(t, (0, 0))[0]]
            if by_thread:
                self.remarks.append(f"at rest, following the scheduler: wake-ups by thread: {', '.join(by_thread)}")
        fig.add(f"CPU ticks in {IDLE_SECONDS} s", [ticks], "{:.0f}", ("0", lambda v: v[0] == 0))
        fig.add(f"wake-ups in {IDLE_SECONDS} s", [woken], "{:.0f}", ("0", lambda v: v[0] == 0))
        fig.add(f"involuntary switches in {IDLE_SECONDS} s", [preempted], "{:.0f}")
        self.bus_peak_rows(fig, first_peak)
        return fig

    # Memory over many jobs, and the spool's file checks in a burst

    def send_from(self, app, first, count, size, clients):
        """Sends jobs first .. first+count-1 of `size` bytes (job i is pool bytes [i*size, (i+1)*size)) and checks
        that each is captured byte for byte; the capture queue is emptied after."""
        what = f"sending jobs {first}..{first + count - 1} of {size_text(size)}"
        try:
            done = subprocess.run([os.path.join(self.bin, "jobsend"), str(count), str(size), str(clients),
                                   str(first * size), str(STEP), str(PORT), self.pool_path], env=self.env,
                                  timeout=STEP + 10, capture_output=True, text=True)
        except subprocess.TimeoutExpired:
            raise BenchError(f"{what}: not done within {STEP} s") from None
        if done.returncode != 0:
            raise BenchError(f"{what}: {done.stderr.strip()}")
        self.captured(app, count, what)
        self.exact([((first + i) * size, size) for i in range(count)], what)

    def memory(self):
        early, total, batch = MEMORY_EARLY, MEMORY_JOBS, MEMORY_EARLY
        fig = Figure(f"resident memory over {total} jobs of 1 KiB end to end, window hidden",
                     ["one app, one client sending each job on its own connection once the last one closed; every "
                      f"job captured byte for byte, in batches of up to {batch}",
                      f"VmHWM, VmRSS: /proc/PID/status after {early} jobs and after {total}",
                      f"growth per job: VmRSS after {total} minus after {early}, over the jobs between"])
        sizes = {}
        with self.app(f"{total} x 1 KiB jobs", peak_label=f"{total} x 1 KiB jobs, one after another") as app:
            sent = 0
            for upto in [early] + list(range(batch, total + 1, batch)):
                if upto > sent:
                    self.send_from(app, sent, upto - sent, KiB, 1)
                    sent = upto
                if upto in (early, total):
                    # The last job's status read and list entry are in once the app has no child left.
                    wait_until(lambda: not children(app.pid), STEP, "the app's children ending")
                    time.sleep(0.5)
                    sizes[upto] = (vm_hwm_kib(app.pid), vm_rss_kib(app.pid))
        (hwm_a, rss_a), (hwm_b, rss_b) = sizes[early], sizes[total]
        fig.add(f"VmHWM MiB after {early} jobs", [hwm_a / 1024], "{:.1f}")
        fig.add(f"VmHWM MiB after {total} jobs", [hwm_b / 1024], "{:.1f}", ("<= 32 MiB", lambda v: v[0] <= 32))
        fig.add(f"VmHWM MiB, {total} minus {early} jobs", [(hwm_b - hwm_a) / 1024], "{:.2f}",
                ("<= 1 MiB", lambda v: v[0] <= 1))
        fig.add(f"VmRSS MiB after {early} jobs", [rss_a / 1024], "{:.1f}")
        fig.add(f"VmRSS MiB after {total} jobs", [rss_b / 1024], "{:.1f}")
        fig.add("VmRSS growth bytes per job", [(rss_b - rss_a) * 1024 / (total - early)], "{:.0f}")
        return fig

    def file_checks(self):
        count = 256
        spool = os.path.join(self.env["TMPDIR"], f"tarnova-{os.getuid()}")
        fig = Figure(f"file checks of job file names in a burst of {count} x 1 KiB jobs at once, end to end",
                     [f"all {count} clients connect together; the app's threads traced with strace -f -y -e "
                      "trace=%file (its lpr children left out)",
                      "check: a stat, access, rename, link or O_EXCL open whose name is a job file name "
                      f"(tmpPrintN.txt) in the spool folder; file calls: any file call on such a name"])
        checks, calls, max_spooled = [], [], []
        with self.app(f"{count} x 1 KiB at once, traced", peak_label=f"{count} x 1 KiB at once, traced") as app:
            # A count, not a time: three rounds show whether it varies.
            for r in range(min(ROUNDS, 3)):
                trace = self.path("out/strace")
                tracer = start(["strace", "-f", "-qq", "-y", "-e", "trace=%file", "-o", trace, "-p", str(app.pid)],
                               self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    wait_until(lambda: all_traced(app.pid), 30, "strace attached to every thread of the app")
                    self.send_from(app, r * count, count, KiB, count)
                    wait_until(lambda: not children(app.pid), STEP, "the app's children ending")
                    time.sleep(0.5)
                finally:
                    stop(tracer)
                found, touched, peak = count_job_file_checks(trace, spool)
                checks.append(found / count)
                calls.append(touched / count)
                max_spooled.append(peak)
        fig.add("file checks per job", checks, "{:.1f}", ("<= 2 (median)", lambda v: statistics.median(v) <= 2))
        fig.add("file calls on job names per job", calls, "{:.1f}")
        fig.add("highest job file number used", max_spooled, "{:.0f}")
        return fig


def thread_name(pid, tid):
    try:
        with open(f"/proc/{pid}/task/{tid}/comm") as f:
            return f.read().strip()
    except OSError:
        return str(tid)


def vm_rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    raise BenchError(f"no VmRSS for process {pid}")


def all_traced(pid):
    """Whether every thread of the process has a tracer."""
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/status") as f:
                if not any(l.startswith("TracerPid:") and l.split()[1] != "0" for l in f):
                    return False
    except OSError:
        return False
    return True


JOB_NAME = re.compile(r"tmpPrint\d*\.txt")
CHECK_CALLS = {"stat", "lstat", "newfstatat", "fstatat64", "statx", "access", "faccessat", "faccessat2", "rename",
               "renameat", "renameat2", "link", "linkat", "symlink", "symlinkat", "readlink", "readlinkat"}
TRACED_CALL = re.compile(r"^(\d+)\s+(\w+)\((.*)")
TRACED_NAME = re.compile(r'(?:(?:\d+|AT_FDCWD)(?:<([^>]*)>)?, )?"((?:[^"\\]|\\.)*)"')


def count_job_file_checks(trace, spool):
    """From strace -f -y output: the app's checks of job file names in `spool` (see file_checks), all its file calls
    on such names, and the highest job file number it named. Processes that ran execve (its lpr children) and
    resumed halves of interrupted calls are left out."""
    spool = os.path.normpath(spool)
    lines = []
    execed = set()
    with open(trace, errors="replace") as f:
        for line in f:
            m = TRACED_CALL.match(line)
            if not m:
                continue
            if m.group(2) == "execve":
                execed.add(m.group(1))
            lines.append(m.groups())
    checks = calls = highest = 0
    for pid, call, rest in lines:
        if pid in execed:
            continue
        named = []
        for folder, name in TRACED_NAME.findall(rest):
            path = name if name.startswith("/") or not folder else os.path.join(folder, name)
            if os.path.dirname(os.path.normpath(path)) == spool and JOB_NAME.fullmatch(os.path.basename(path)):
                named.append(os.path.basename(path))
        if not named:
            continue
        calls += 1
        if call in CHECK_CALLS or (call in ("open", "openat", "openat2") and "O_EXCL" in rest):
            checks += 1
        for name in named:
            digits = name[len("tmpPrint"):-len(".txt")]
            highest = max(highest, int(digits) if digits else 0)
    return checks, calls, highest


def carried_backend(app_binary):
    """The backend the app carries, found as the app finds it: <prefix>/lib/tarnova/vusb beside an installed
    <prefix>/bin/tarnova, else next to the binary (the build tree)."""
    folder = os.path.dirname(app_binary)
    installed = os.path.normpath(os.path.join(folder, "../lib/tarnova/vusb"))
    if os.path.basename(folder) == "bin" and os.path.exists(installed):
        return installed
    return os.path.join(folder, "vusb")


def read_records(path):
    with open(path) as f:
        return [(int(a) / 1e9, int(b) / 1e9) for a, b in (line.split() for line in f)]


def window_stats(records, begin, end):
    """p50 and p99 in ms of requests sent within [begin, end] (lost ones above all answered), replies per second
    that arrived within it, and the requests lost."""
    sent = [lat for at, lat in records if begin <= at <= end]
    answered = [lat for lat in sent if lat >= 0]
    latencies = sorted(answered) + [float("inf")] * (len(sent) - len(answered))
    arrivals = sum(1 for at, lat in records if lat >= 0 and begin <= at + lat <= end)
    span = (end - begin) if end != float("inf") else (records[-1][0] - records[0][0] if records else 0)
    return (percentile(latencies, 0.50) * 1e3, percentile(latencies, 0.99) * 1e3,
            arrivals / span if span > 0 else float("nan"), len(sent) - len(answered))


def load_average():
    """Other work on the machine shows here; the figures are only as quiet as the machine was."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def commit():
    try:
        return subprocess.run(["git", "-C", SOURCE, "describe", "--always", "--dirty", "--abbrev=12"],
                              capture_output=True, text=True, timeout=10).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return "unknown"


def inside(args):
    """The bench proper, run in namespaces of its own: network (loopback only) and mount (tmpfs for everything)."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("bench: stopped"))
    run(["ip", "link", "set", "lo", "up"], os.environ, 30, "loopback up")
    run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tmpfs", args.work], os.environ, 30, "tmpfs for the bench")
    bench = Bench(args.app, args.work)
    started = time.monotonic()
    print(f"Tarnova bench {datetime.datetime.now().astimezone():%Y-%m-%d %H:%M %Z}, commit {commit()}, "
          f"nproc {len(os.sched_getaffinity(0))}, Linux {os.uname().release}, load average {load_average()}")
    print(f"app {args.app}; {ROUNDS} rounds per figure{', quick sizes' if QUICK else ''}; "
          "app and baseline alternate within each round, and every ratio is taken within one round;\n"
          "all files (spool folders, the scheduler's, the capture queue) on a tmpfs of the bench's namespace\n",
          flush=True)
    try:
        bench.prepare()
        steps = (bench.ingest, bench.end_to_end, bench.small_jobs, bench.at_once, bench.discovery,
                 bench.ingest_splice, bench.discovery_uploads, bench.idle, bench.memory, bench.file_checks,
                 bench.tray_state, bench.job_cpu, bench.kept_return, bench.rest_watch)
        only = os.environ.get("TARNOVA_BENCH_ONLY", "").split(",")
        for step in (s for s in steps if only == [""] or s.__name__ in only):
            figures = step()
            for fig in figures if isinstance(figures, list) else [figures]:
                print(fig.text() + "\n", flush=True)
        for remark in bench.remarks:
            print("note:", remark.replace("\n", "\n      "))
        print(f"bench done in {time.monotonic() - started:.0f} s; load average {load_average()}")
    finally:
        bench.cups.stop()
        bench.system_bus.stop()
        subprocess.run(["umount", "--lazy", args.work], timeout=30)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--app", default=os.environ.get("TARNOVA_BENCH_APP", "build/tarnova"))
    parser.add_argument("--inside", dest="work", help=argparse.SUPPRESS)
    args = parser.parse_args()
    args.app = os.path.abspath(args.app)
    if args.work:
        try:
            inside(args)
        except BenchError as e:
            sys.exit(f"bench failed: {e}")
        return
    if os.geteuid() != 0:
        sys.exit("bench: needs root, for private network and mount namespaces")
    if not os.access(args.app, os.X_OK):
        sys.exit(f"bench: no app binary at {args.app} (make build, or --app PATH)")
    work = tempfile.mkdtemp(prefix="tarnova-bench-")
    limit = 15 * 60 if QUICK else 45 * 60
    bench = subprocess.Popen(["unshare", "--net", "--mount", "--propagation", "private", "--", sys.executable,
                              os.path.abspath(__file__), "--app", args.app, "--inside", work])
    try:
        code = bench.wait(limit)
    except subprocess.TimeoutExpired:
        print(f"bench: not done within {limit // 60} min, stopping it", file=sys.stderr)
        bench.terminate()
        try:
            bench.wait(30)
        except subprocess.TimeoutExpired:
            bench.kill()
            bench.wait()
        code = 1
    except KeyboardInterrupt:
        bench.terminate()
        bench.wait(30)
        code = 130
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(code)


if __name__ == "__main__":
    main()
