// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputerName.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "support/Namespaces.h"
#include "ui/ToggleSwitch.h"
#include "zeroconf/ServiceRecord.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QSettings>
#include <QSysInfo>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// Checks from a second simulated host what the app on the first one announces. initTestCase()
// moves the process into private namespaces, covers the system folders it changes, and links a
// peer process's namespaces to its own by a veth pair. AvahiHost wraps each command so that it
// runs inside its host, and seenAs() picks from the browse() lines the service that appears() and
// vanishes() poll for. The cases share both hosts and the print system, so a case that stops Avahi
// or renames the host puts it back before it ends.
const QString deviceId = QStringLiteral("MFG:Capture;MDL:Printer;");
const QString serviceType = QString::fromLatin1(zeroconf::printerServiceType);

// One host of the test's small network: its own system bus and avahi-daemon, in the network and mount namespaces of
// the process `nsPid` (the test's own when 0), whose /run is a tmpfs of that host's.
class AvahiHost
{
public:
    AvahiHost(QString name, QString interface, qint64 nsPid)
        : m_name(std::move(name)), m_interface(std::move(interface)), m_nsPid(nsPid)
    {}
    ~AvahiHost() { stop(); }

    // Both hosts use the same path. Which bus it reaches depends on whose /run the process sees,
    // so the address alone does not choose the host.
    QString busAddress() const { return QStringLiteral("unix:path=/run/tarnova-test-bus"); }

    // The program and arguments that run `program` on this host.
    QStringList command(const QString& program, const QStringList& arguments) const
    {
        QStringList line;
        // Without a process id the command runs where the test runs; otherwise nsenter first joins
        // that process's network (-n) and mount (-m) namespaces.
        if (m_nsPid != 0)
            line << QStringLiteral("nsenter") << QStringLiteral("-t") << QString::number(m_nsPid)
                 << QStringLiteral("-n") << QStringLiteral("-m") << QStringLiteral("--");
        // The variable points D-Bus clients at this host's bus instead of the default system bus
        // address.
        line << QStringLiteral("env") << QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS=") + busAddress() << program
             << arguments;
        return line;
    }
    ProcessResult run(const QString& program, const QStringList& arguments, int timeoutMs = 30000) const
    {
        const QStringList line = command(program, arguments);
        return runProcess(line.first(), line.mid(1), ProcessOptions().timeout(timeoutMs));
    }

    bool startBus(QString* why)
    {
        // The peer's mount namespace starts as a copy of the test's and then covers /run, so a
        // daemon there can read this file by the same path.
        const QString conf = m_dir.filePath(QStringLiteral("bus.conf"));
        const QByteArray text = QStringLiteral("<busconfig><type>system</type><listen>%1</listen><auth>EXTERNAL</auth>"
                                               "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
                                               "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                               "<allow eavesdrop=\"true\"/></policy></busconfig>\n")
                                    .arg(busAddress())
                                    .toUtf8();
        if (!writeFile(conf, text)) {
            *why = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        start(m_bus, QStringLiteral("dbus-daemon"),
              {QStringLiteral("--nofork"), QStringLiteral("--config-file=") + conf});
        const bool up = QTest::qWaitFor(
            [&] {
                // The socket is looked for from inside the host, since the peer's /run is not the
                // one the test process sees.
                return run(QStringLiteral("test"), {QStringLiteral("-S"), QStringLiteral("/run/tarnova-test-bus")})
                    .ok();
            },
            15000);
        if (!up)
            *why = QStringLiteral("dbus-daemon of %1 did not start").arg(m_name);
        return up;
    }

    bool startAvahi(QString* why)
    {
        const QString conf = m_dir.filePath(QStringLiteral("avahi-daemon.conf"));
        // allow-interfaces confines the daemon to its end of the veth pair, so the two hosts hear
        // each other and no real network. enable-dbus is what lets clients reach it over the
        // host's bus.
        const QByteArray text = QStringLiteral("[server]\nhost-name=%1\ndomain-name=local\nuse-ipv4=yes\nuse-ipv6=yes\n"
                                               "allow-interfaces=%2\nenable-dbus=yes\nratelimit-interval-usec=0\n"
                                               "[wide-area]\nenable-wide-area=no\n"
                                               "[publish]\npublish-hinfo=no\npublish-workstation=no\n")
                                    .arg(m_name, m_interface)
                                    .toUtf8();
        if (!writeFile(conf, text) ||
            !run(QStringLiteral("mkdir"), {QStringLiteral("-p"), QStringLiteral("/run/avahi-daemon")}).ok()) {
            *why = QStringLiteral("cannot prepare avahi-daemon");
            return false;
        }
        // Output of an earlier run would still hold the start-up message and end the wait below at
        // once when Avahi is started again.
        m_avahiOutput.clear();
        m_avahi.setProcessChannelMode(QProcess::MergedChannels);
        start(m_avahi, QStringLiteral("avahi-daemon"),
              {QStringLiteral("-f"), conf, QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
               QStringLiteral("--no-rlimits")});
        const bool up = QTest::qWaitFor(
            [&] {
                // Output can arrive in pieces, so it is gathered across the tries and searched as
                // a whole; it also serves as the failure's message.
                m_avahiOutput += m_avahi.readAll();
                // The daemon's exit ends the wait too, so a failed start is told at once and not
                // after 30 seconds. The state is checked again afterwards to tell the two outcomes
                // apart.
                return m_avahiOutput.contains("Server startup complete") || m_avahi.state() != QProcess::Running;
            },
            30000);
        if (!up || m_avahi.state() != QProcess::Running) {
            *why = QStringLiteral("avahi-daemon of %1 did not start: %2").arg(m_name, QString::fromUtf8(m_avahiOutput));
            return false;
        }
        return true;
    }

    void stopAvahi() { stopProcess(m_avahi); }
    void stop()
    {
        // Avahi is a client of the bus and therefore goes first.
        stopProcess(m_avahi);
        stopProcess(m_bus);
    }

    // The resolved services of the printer type that this host's Avahi sees, as avahi-browse's parsable lines.
    QStringList browse() const
    {
        // With -t avahi-browse ends once it has listed what is there, so each call is a snapshot
        // for the callers to poll. With -r it resolves the services, and those lines begin with
        // "=".
        const ProcessResult result = run(QStringLiteral("avahi-browse"), {QStringLiteral("-rptk"), serviceType}, 20000);
        QStringList lines;
        for (const QString& line : result.output().split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("=;")))
                lines.append(line);
        }
        return lines;
    }

private:
    void start(QProcess& process, const QString& program, const QStringList& arguments)
    {
        const QStringList line = command(program, arguments);
        // nsenter, which enters no process namespace here, and env each replace themselves with
        // the next program, so the QProcess ends up being the daemon itself and its state and its
        // end are the daemon's.
        process.start(line.first(), line.mid(1));
        // A failed start is not reported here: startBus() then finds no socket, and startAvahi()
        // finds a process that does not run.
        process.waitForStarted(10000);
    }

    QString m_name;
    QString m_interface;
    qint64 m_nsPid;
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_avahi;
    QByteArray m_avahiOutput;
};

// The fields of one avahi-browse line: interface, protocol, name, type, domain, host, address, port, TXT.
struct Seen
{
    QString name;
    QString address;
    quint16 port = 0;
    QString txt;
};

// avahi-browse writes blanks and punctuation of names as "\\" and three decimal digits in its parsable output.
QString unescaped(const QString& field)
{
    // Bytes are gathered first and decoded at the end because one character can span several
    // escapes: \195\169 is a single "é".
    QByteArray bytes;
    const QByteArray text = field.toUtf8();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QByteArray digits = text.mid(i + 1, 3);
        // A backslash with fewer than three characters after it, or with anything but digits
        // there, is copied as it stands.
        const bool escape = text[i] == '\\' && digits.size() == 3 &&
                            std::all_of(digits.cbegin(), digits.cend(), [](char c) { return c >= '0' && c <= '9'; });
        if (escape) {
            bytes.append(char(digits.toInt()));
            // Passes over the digits; the loop's own step passes the backslash. For \064 the byte
            // 64, "@", is appended and four input bytes are used up.
            i += 3;
        } else {
            bytes.append(text[i]);
        }
    }
    return QString::fromUtf8(bytes);
}

// The same service is listed once for each protocol it is seen on, so the protocol takes part in
// the match; by default the address found is thus an IPv4 one. Gives nothing when no line matches.
std::optional<Seen> seenAs(const QStringList& lines, const QString& name, const QString& protocol = "IPv4")
{
    for (const QString& line : lines) {
        const QStringList fields = line.split(QLatin1Char(';'));
        // A resolved line has at least ten fields: the leading "=" is field 0, the protocol 2, the
        // name 3, the address 7, the port 8 and the TXT strings start at 9.
        if (fields.size() < 10 || fields.at(2) != protocol)
            continue;
        if (unescaped(fields.at(3)) != name)
            continue;
        // A TXT value may hold semicolons itself, so whatever the split made of it from field 9 on
        // is joined again.
        return Seen{unescaped(fields.at(3)), fields.at(7), quint16(fields.at(8).toUInt()),
                    fields.mid(9).join(QLatin1Char(';'))};
    }
    return std::nullopt;
}

} // namespace

// Two hosts joined by a veth pair, each with its own bus and avahi-daemon: the app announces on the first, the
// second browses for it as a client's print dialog does.
class AnnounceEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void clientHostSeesThePrinterWithItsRecord();
    void announcementFollowsTheChosenPrinter();
    void switchingOffWithdrawsIt();
    void quittingWithdrawsIt();
    void renamedComputerIsAnnouncedUnderItsNewName();
    void takenNameGivesWayToAvahisAlternative();
    void announcedAgainAfterAvahiRestarts();
    void printsNormallyWithoutAvahi();
    void jobFromTheClientHostThroughDnssdIsPrinted();

private:
    bool appears(const QString& name, int timeoutMs = 30000);
    bool vanishes(const QString& name, int timeoutMs = 30000);
    // Read anew at each call, so an expected name follows the machine the test runs on, and also a
    // change of its host name.
    QString computer() const { return platform::computerName(QStringLiteral("/etc/machine-info")); }

    // Holds the peer's namespaces open. m_peer enters them by this process's id, so it has to run
    // for as long as m_peer is used.
    QProcess m_peerHolder;
    std::unique_ptr<AvahiHost> m_here;
    std::unique_ptr<AvahiHost> m_peer;
    CupsFixture m_cups;
    std::unique_ptr<AppProcess> m_app;
    // Stays false when the kernel refuses a host-name namespace; the case that renames the
    // computer is then skipped.
    bool m_ownHostName = false;
};

void AnnounceEndToEndTest::initTestCase()
{
    QString why;
    // Comes before the mounts and links below, which would otherwise be made on the machine
    // itself. A skip in here skips the whole test.
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    // A host name of the test's own, which a case may change without renaming the machine.
    m_ownHostName = ::unshare(CLONE_NEWUTS) == 0;
    for (const char* program : {"/usr/sbin/avahi-daemon", "/usr/bin/avahi-browse", "/usr/bin/dbus-daemon"}) {
        if (!QFile::exists(QString::fromLatin1(program)))
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(program))));
    }
    // This host's /run of its own: its bus, Avahi's socket and pid file stay inside the test.
    QVERIFY(::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") == 0);
    // The app installs a missing backend at start-up: a folder of the test's own holds one, beside the print
    // system's dnssd and socket backends that the client host uses.
    QMap<QString, QByteArray> backends;
    // The backends are read into memory first, because the tmpfs mounted over their folder further
    // down hides the originals.
    for (const QString& name : {QStringLiteral("dnssd"), QStringLiteral("socket")}) {
        QFile file(QStringLiteral("/usr/lib/cups/backend/") + name);
        if (!file.open(QIODevice::ReadOnly))
            QSKIP("the print system's dnssd and socket backends are not installed (package cups)");
        backends.insert(name, file.readAll());
    }
    QVERIFY(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755") == 0);
    QVERIFY(writeFile(QStringLiteral("/usr/lib/cups/backend/vusb"), {}));
    for (auto it = backends.cbegin(); it != backends.cend(); ++it)
        QVERIFY(writeFile(QStringLiteral("/usr/lib/cups/backend/") + it.key(), it.value(), programMode));
    QVERIFY(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755") == 0);
    QVERIFY(QDir().mkpath(QStringLiteral("/opt/velmora/backend")));
    QVERIFY(QFile::copy(QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture"),
                        QStringLiteral("/opt/velmora/backend/vusb")));
    QVERIFY(QFile::setPermissions(QStringLiteral("/opt/velmora/backend/vusb"), programMode));

    // The peer host: a process in network and mount namespaces of its own, with a /run of its own, that holds them.
    m_peerHolder.start(QStringLiteral("unshare"),
                       {QStringLiteral("--net"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("mount -t tmpfs -o mode=0755 tmpfs /run && ip link set lo up && "
                                       "echo ready && exec sleep infinity")});
    QVERIFY(m_peerHolder.waitForStarted());
    // Until this line arrives the peer may still be in the old namespaces, and the link made below
    // would end up in the wrong place.
    QVERIFY(QTest::qWaitFor([&] { return m_peerHolder.canReadLine(); }, 10000));
    QCOMPARE(m_peerHolder.readLine().trimmed(), QByteArray("ready"));
    const QString peerPid = QString::number(m_peerHolder.processId());
    auto ip = [](const QStringList& arguments) { return runProcess(QStringLiteral("ip"), arguments).ok(); };
    // The far end of the pair is created straight in the peer's network namespace, named by the
    // holder's process id.
    QVERIFY(ip({"link", "add", "tvA", "type", "veth", "peer", "name", "tvB", "netns", peerPid}));
    QVERIFY(ip({"addr", "add", "10.77.0.1/24", "dev", "tvA"}));
    // mDNS works by multicast, so both ends of the pair need it switched on.
    QVERIFY(ip({"link", "set", "tvA", "multicast", "on", "up"}));
    const QStringList inPeer{QStringLiteral("-t"), peerPid, QStringLiteral("-n"), QStringLiteral("ip")};
    QVERIFY(
        runProcess(QStringLiteral("nsenter"), inPeer + QStringList{"addr", "add", "10.77.0.2/24", "dev", "tvB"}).ok());
    QVERIFY(runProcess(QStringLiteral("nsenter"), inPeer + QStringList{"link", "set", "tvB", "multicast", "on", "up"})
                .ok());

    // The hosts get different Avahi names, since both would otherwise claim the same .local name
    // on the link.
    m_here = std::make_unique<AvahiHost>(QStringLiteral("tarnova-a"), QStringLiteral("tvA"), 0);
    m_peer = std::make_unique<AvahiHost>(QStringLiteral("tarnova-b"), QStringLiteral("tvB"), m_peerHolder.processId());
    // Each bus is up before its daemon, which connects to it when it starts.
    QVERIFY2(m_here->startBus(&why), qPrintable(why));
    QVERIFY2(m_peer->startBus(&why), qPrintable(why));
    QVERIFY2(m_here->startAvahi(&why), qPrintable(why));
    QVERIFY2(m_peer->startAvahi(&why), qPrintable(why));

    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // The same queue name that startApp() and startController() put into the app's settings.
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));
}

void AnnounceEndToEndTest::cleanupTestCase()
{
    // The app leaves while its bus and Avahi still run, and both hosts stop before the process
    // that holds the peer's namespaces.
    m_app.reset();
    m_here.reset();
    m_peer.reset();
    // The peer's namespaces, and the veth pair with them, end with their holder.
    stopProcess(m_peerHolder);
}

void AnnounceEndToEndTest::cleanup()
{
    // Runs after a failed case as well, whose checks return early, so no app goes on announcing
    // into the next case.
    m_app.reset();
}

bool AnnounceEndToEndTest::appears(const QString& name, int timeoutMs)
{
    // Each try is a complete avahi-browse run, which has a timeout of 20 seconds of its own, so
    // the wait can outlast timeoutMs.
    return QTest::qWaitFor([&] { return seenAs(m_peer->browse(), name).has_value(); }, timeoutMs);
}

bool AnnounceEndToEndTest::vanishes(const QString& name, int timeoutMs)
{
    // A name that was not there counts as vanished at once, so the cases see it appear before they
    // wait for this.
    return QTest::qWaitFor([&] { return !seenAs(m_peer->browse(), name).has_value(); }, timeoutMs);
}

namespace {

std::unique_ptr<AppProcess> startApp(const QString& busAddress)
{
    auto app = std::make_unique<AppProcess>();
    writeFinishedSetup(app->settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
    // A process gets its environment when it starts, so the address has to be set before start().
    app->setVariable(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
    // An answer to the discovery request shows that the app is up and serving. Without one the
    // caller gets null, and its check ends the case.
    if (!app->start() || app->askDiscovery().isEmpty())
        return nullptr;
    return app;
}

// The controller in the test's own process, for what only its widgets change; it announces on `busAddress`.
std::unique_ptr<Harness> startController(const QString& busAddress)
{
    auto h = std::make_unique<Harness>();
    h->services.announcementBus = busAddress;
    // The listing names two printers, so that a case can switch between them. The command set of
    // the second, "CMD:PDF;", is what later shows up as its pdl string.
    h->runner.canned[h->services.paths.vendorBackend] = FakeRunner::output(QStringLiteral(
        "direct capture:/ \"Capture Make\" \"Capture Printer\" \"MFG:Capture;MDL:Printer;\" \"\"\n"
        "direct capture:/second \"Second Make\" \"Second Printer\" \"MFG:Second;MDL:P2;CMD:PDF;\" \"\""));
    h->runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(QString());
    h->rememberPrinter(QStringLiteral("Capture Printer"), QStringLiteral("capture:/"), QStringLiteral("CaptureTar"));
    h->rememberSetupComplete(true);
    AppDelegate& app = h->restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    app.refreshPrintersPressed();
    return h;
}

} // namespace

void AnnounceEndToEndTest::clientHostSeesThePrinterWithItsRecord()
{
    m_app = startApp(m_here->busAddress());
    QVERIFY(m_app);
    const QString name = zeroconf::instanceName(QStringLiteral("Capture Printer"), computer());
    QVERIFY2(appears(name), qPrintable(m_app->output()));
    // The device ID comes with the vendor backend's first listing, a moment after start-up.

    std::optional<Seen> seen;
    // seen is assigned anew at each try. Waiting for the name alone is not enough, as the first
    // record can still lack the strings that come from the device ID.
    QTRY_VERIFY_WITH_TIMEOUT((seen = seenAs(m_peer->browse(), name)) && seen->txt.contains(QLatin1String("usb_MFG")),
                             30000);
    QCOMPARE(seen->port, quint16(6632));
    QCOMPARE(seen->address, QStringLiteral("10.77.0.1"));
    // The expected strings come from the function that builds the record. Each is looked for with
    // its quotes, so a longer value that merely begins alike does not match.
    for (const QByteArray& string : zeroconf::txtRecord(QStringLiteral("Capture Printer"), deviceId, computer()))
        QVERIFY2(seen->txt.contains(QLatin1Char('"') + QString::fromUtf8(string) + QLatin1Char('"')),
                 qPrintable(seen->txt + QStringLiteral(" lacks ") + QString::fromUtf8(string)));
    QCOMPARE(QSettings(m_app->settingsFile(), QSettings::IniFormat)
                 .value(QStringLiteral("deviceIds"))
                 .toMap()
                 .value(QStringLiteral("capture:/"))
                 .toString(),
             deviceId);

    // The print system's own dnssd backend lists it as a desktop's printer settings do.
    const ProcessResult listed = m_peer->run(QStringLiteral("/usr/lib/cups/backend/dnssd"), {}, 60000);
    const QStringList lines = listed.output().split(QLatin1Char('\n'));
    // The backend puts a device ID together from the usb_ strings of the TXT record, so a matching
    // line shows that a print system can read them back.
    const auto line = std::find_if(lines.cbegin(), lines.cend(), [](const QString& l) {
        return l.startsWith(QLatin1String("network dnssd://")) && l.contains(QLatin1String("MFG:Capture;MDL:Printer;"));
    });
    QVERIFY2(line != lines.cend(), qPrintable(listed.output() + listed.errors()));
    QVERIFY2(line->contains(QLatin1String("\"Capture Printer\"")), qPrintable(*line));
}

void AnnounceEndToEndTest::announcementFollowsTheChosenPrinter()
{
    const std::unique_ptr<Harness> h = startController(m_here->busAddress());
    QVERIFY(h->settle());
    // The controller runs with the harness's computer name, not with the one computer() reads.
    const QString first = QStringLiteral("Capture Printer @ Office Mac");
    QVERIFY(appears(first));
    auto* list = h->find<QComboBox>(QStringLiteral("printersPopup"));
    QCOMPARE(list->count(), 2);
    list->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is sent by hand.
    emit list->activated(1);
    QVERIFY(h->settle());
    const QString second = QStringLiteral("Second Printer @ Office Mac");
    QVERIFY(appears(second));
    const std::optional<Seen> seen = seenAs(m_peer->browse(), second);
    QVERIFY(seen);
    // The harness's port is asked of the delegate, not taken as the 6632 that the cases with the
    // app's own process expect.
    QCOMPARE(seen->port, h->delegate->jobPort());
    QVERIFY2(seen->txt.contains(QLatin1String("\"pdl=application/pdf\"")), qPrintable(seen->txt));
    // The second printer replaces the first: its former name has to go, not just the new one
    // appear.
    QVERIFY(vanishes(first));
}

void AnnounceEndToEndTest::switchingOffWithdrawsIt()
{
    const std::unique_ptr<Harness> h = startController(m_here->busAddress());
    QVERIFY(h->settle());
    const QString name = QStringLiteral("Capture Printer @ Office Mac");
    QVERIFY(appears(name));
    auto* toggle = h->find<ui::ToggleSwitch>(QStringLiteral("announceSwitch"));
    QVERIFY(toggle && toggle->isChecked());
    toggle->click();
    QVERIFY(vanishes(name));
    // The second click shows that the same running controller can announce again after a
    // withdrawal.
    toggle->click();
    QVERIFY(appears(name));
}

void AnnounceEndToEndTest::quittingWithdrawsIt()
{
    m_app = startApp(m_here->busAddress());
    QVERIFY(m_app);
    const QString name = zeroconf::instanceName(QStringLiteral("Capture Printer"), computer());
    QVERIFY(appears(name));
    // This host's Avahi keeps running, so the name goes because the app left and not because the
    // daemon did.
    m_app->stop();
    QVERIFY(vanishes(name));
}

void AnnounceEndToEndTest::renamedComputerIsAnnouncedUnderItsNewName()
{
    // Without that namespace sethostname() would rename the machine itself.
    if (!m_ownHostName)
        QSKIP("no host-name namespace of the test's own");
    QFile machineInfo(QStringLiteral("/etc/machine-info"));
    if (machineInfo.open(QIODevice::ReadOnly) &&
        !platform::prettyHostName(QString::fromUtf8(machineInfo.readAll())).isEmpty())
        QSKIP("this machine has a pretty host name, which a new host name does not change");
    m_app = startApp(m_here->busAddress());
    QVERIFY(m_app);
    // Worked out before the renaming, after which computer() would give the new name.
    const QString before = zeroconf::instanceName(QStringLiteral("Capture Printer"), computer());
    QVERIFY(appears(before));

    const QByteArray formerHostName = QSysInfo::machineHostName().toUtf8();
    const QByteArray renamed = "tarnova-renamed";
    // The app was started from this process and shares its host-name namespace, so it sees the
    // change while it runs.
    QCOMPARE(::sethostname(renamed.constData(), renamed.size()), 0);
    const QString after = zeroconf::instanceName(QStringLiteral("Capture Printer"), QString::fromUtf8(renamed));
    // The outcome is kept and not checked yet: a failing check returns at once and would leave the
    // new host name to the later cases.
    const bool seen = appears(after) && vanishes(before);
    QCOMPARE(::sethostname(formerHostName.constData(), formerHostName.size()), 0);
    QVERIFY2(seen, qPrintable(m_app->output()));
}

void AnnounceEndToEndTest::takenNameGivesWayToAvahisAlternative()
{
    // Another computer on the network already announces the name.
    const QString name = zeroconf::instanceName(QStringLiteral("Capture Printer"), computer());
    QProcess other;
    // The port 9100 differs from the app's 6632, so a look at the port tells which of the two
    // holds a name.
    const QStringList publish = m_peer->command(QStringLiteral("avahi-publish"),
                                                {QStringLiteral("-s"), name, serviceType, QStringLiteral("9100")});
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(publish.first(), publish.mid(1));
    QVERIFY(other.waitForStarted());
    QByteArray said;
    // The output is added up across the tries, as the word may arrive in pieces, and is shown if
    // it never comes.
    QVERIFY2(QTest::qWaitFor([&] { return (said += other.readAll()).contains("Established"); }, 30000),
             said.constData());
    // Established on its own host is not yet known here: if this host's Avahi had not heard of it when the app's
    // name is probed, the two meet after both were announced and either may be the one renamed.
    std::optional<Seen> taken;
    QTRY_VERIFY_WITH_TIMEOUT((taken = seenAs(m_here->browse(), name)) && taken->port == 9100, 30000);

    m_app = startApp(m_here->busAddress());
    QVERIFY(m_app);
    // Avahi forms an alternative by adding " #2" to a service name that has no such number yet.
    const QString alternative = name + QStringLiteral(" #2");
    QVERIFY2(appears(alternative), qPrintable(m_app->output()));
    // The app's port under the alternative name shows that the app gave way and not the other
    // computer.
    QCOMPARE(seenAs(m_peer->browse(), alternative)->port, quint16(6632));
    QVERIFY2(m_app->output().contains(QStringLiteral("is taken on the network, announcing as ") + alternative),
             qPrintable(m_app->output()));
    stopProcess(other);
}

void AnnounceEndToEndTest::announcedAgainAfterAvahiRestarts()
{
    m_app = startApp(m_here->busAddress());
    QVERIFY(m_app);
    const QString name = zeroconf::instanceName(QStringLiteral("Capture Printer"), computer());
    QVERIFY(appears(name));
    // The bus stays up, so the app sees Avahi leave it and later come back; the app itself is not
    // started again.
    m_here->stopAvahi();
    QVERIFY(vanishes(name));
    QString why;
    QVERIFY2(m_here->startAvahi(&why), qPrintable(why));
    QVERIFY2(appears(name), qPrintable(m_app->output()));
    // One departure is reported once, however long Avahi stays away.
    QCOMPARE(m_app->output().count(QStringLiteral("Avahi left the system bus")), 1);
    QCOMPARE(m_app->state(), QProcess::Running);
}

void AnnounceEndToEndTest::printsNormallyWithoutAvahi()
{
    // Stopped before the app starts, so the app finds no Avahi from its first moment on.
    m_here->stopAvahi();
    m_app = startApp(m_here->busAddress());
    QVERIFY(m_app);
    const QByteArray job = "a job printed while Avahi is away\n";
    const ProcessResult sent = sendJob(job);
    QCOMPARE(sent.exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_cups.capturedJobs().contains(job), 30000);
    // The message comes through the other process's output and may arrive late, hence the repeated
    // comparison; a second report would fail it.
    QTRY_COMPARE(m_app->output().count(QStringLiteral("Avahi is not reachable")), 1);
    // The first app ends here because the assignment below starts the new process before it drops
    // the old one, and the two would run side by side.
    m_app.reset();

    // No bus at all is no different.
    m_app = startApp(QStringLiteral("unix:path=/run/no-such-bus"));
    QVERIFY(m_app);
    QTRY_COMPARE(m_app->output().count(QStringLiteral("no system bus")), 1);
    QCOMPARE(m_app->state(), QProcess::Running);
    QString why;
    // The cases after this one need this host's Avahi again.
    QVERIFY2(m_here->startAvahi(&why), qPrintable(why));
}

void AnnounceEndToEndTest::jobFromTheClientHostThroughDnssdIsPrinted()
{
    m_app = startApp(m_here->busAddress());
    QVERIFY(m_app);
    QVERIFY(appears(zeroconf::instanceName(QStringLiteral("Capture Printer"), computer())));

    // The client host's print system: its cupsd beside its Avahi, resolving .local names as a desktop does.
    QTemporaryDir dir;
    const QString nsswitch = dir.filePath(QStringLiteral("nsswitch.conf"));
    // mdns4_minimal answers .local names through Avahi, and NOTFOUND=return keeps an unknown one
    // from going on to DNS.
    QVERIFY(writeFile(nsswitch, "passwd: files\ngroup: files\nshadow: files\n"
                                "hosts: files mdns4_minimal [NOTFOUND=return] dns\n"));
    // The mount is made inside the peer's mount namespace, so this host keeps its own
    // nsswitch.conf.
    QVERIFY(
        m_peer->run(QStringLiteral("mount"), {QStringLiteral("--bind"), nsswitch, QStringLiteral("/etc/nsswitch.conf")})
            .ok());
    const QStringList enter = m_peer->command(QStringLiteral("true"), {});
    CupsFixture client;
    // "true" served as a placeholder program: what stands before it, nsenter with its options and
    // env with the bus address, is the prefix that makes any program run on the peer.
    client.setLauncher(enter.mid(0, enter.indexOf(QStringLiteral("true"))));
    // cupsd gives its backends an environment of its own making, so the address set for cupsd by
    // the launcher is not enough for them.
    client.setBackendEnvironment(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), m_peer->busAddress());
    // The result is checked after CUPS_SERVER has been put back, since a failing check returns at
    // once.
    const bool started = client.start();
    // Tools the test runs go to this host's scheduler again.
    qputenv("CUPS_SERVER", QFile::encodeName(m_cups.socketPath()));
    QVERIFY2(started, qPrintable(client.error()));
    for (const QString& name : {QStringLiteral("dnssd"), QStringLiteral("socket")})
        QVERIFY(client.installBackend(name, QStringLiteral("/usr/lib/cups/backend/") + name));

    const ProcessResult listed = m_peer->run(QStringLiteral("/usr/lib/cups/backend/dnssd"), {}, 60000);
    QString uri;
    for (const QString& line : listed.output().split(QLatin1Char('\n'))) {
        // A line reads "network", the URI, then the quoted texts. The URI holds no blanks, so it
        // is the second piece of the split.
        if (line.startsWith(QLatin1String("network dnssd://")) && line.contains(QLatin1String("MFG:Capture;")))
            uri = line.split(QLatin1Char(' ')).value(1);
    }
    QVERIFY2(!uri.isEmpty(), qPrintable(listed.output()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Sends lpadmin and lpr to the client's scheduler. Its socket is a file, so they reach it
    // without entering the peer's namespaces.
    environment.insert(QStringLiteral("CUPS_SERVER"), client.socketPath());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const ProcessResult added =
        runProcess(QStringLiteral("/usr/sbin/lpadmin"),
                   {QStringLiteral("-p"), QStringLiteral("Shared"), QStringLiteral("-v"), uri, QStringLiteral("-E")},
                   ProcessOptions().environment(environment));
    QVERIFY2(added.ok(), qPrintable(added.errors()));
    const QString file = dir.filePath(QStringLiteral("job.bin"));
    QByteArray job;
    // Starts 3, 10, 17 and, past 255 at i = 36, goes on with 6 at i = 37. As 7 and 256 share no
    // factor, each run of 256 bytes holds every byte value once, so a change to any of them on the
    // way would show.
    for (int i = 0; i < 70000; ++i)
        job.append(char((i * 7 + 3) % 256));
    QVERIFY(writeFile(file, job));
    // Earlier cases may have left jobs in the same print system, so a growing count is what marks
    // this one's arrival.
    const qsizetype before = m_cups.capturedJobs().size();
    const ProcessResult printed =
        runProcess(QStringLiteral("lpr"),
                   {QStringLiteral("-P"), QStringLiteral("Shared"), QStringLiteral("-o"), QStringLiteral("raw"), file},
                   ProcessOptions().environment(environment));
    QVERIFY2(printed.ok(), qPrintable(printed.errors()));
    QTRY_VERIFY2_WITH_TIMEOUT(m_cups.capturedJobs().size() > before, qPrintable(client.errorLog()), 60000);
    QVERIFY(m_cups.capturedJobs().last() == job);
    client.stop();
}

int main(int argc, char* argv[])
{
    // A QApplication and not a QCoreApplication, because the controller cases work with widgets in
    // this process.
    QApplication app(argc, argv);
    AnnounceEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_announce_e2e.moc"
