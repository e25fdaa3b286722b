#include "platform/Paths.h"
#include "support/CupsFixture.h"
#include "support/FakeUsb.h"
#include "support/Harness.h"
#include "support/Namespaces.h"

#include <QImageReader>
#include <QNetworkDatagram>
#include <QSettings>
#include <QUdpSocket>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

struct Tool
{
    int exitCode = -1;
    QString out;
    QString err;
};

Tool run(const QString& program, const QStringList& arguments, int timeout = 120000)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(timeout);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

mode_t modeOf(const QString& path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

const QList<int> iconSizes{16, 22, 24, 32, 48, 64, 128, 256};

} // namespace

// The Debian package as `make package` builds it, unpacked into a scratch root, and the app run from there.
class PackageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void controlFieldsNameWhatTheAppNeeds();
    void packageHoldsEveryFileWithItsMode_data();
    void packageHoldsEveryFileWithItsMode();
    void desktopFilesAreValid();
    void packageInstallsWithDpkg();
    void installedAppFindsItsCarriedBackend();
    void jobFromTheNetworkReachesThePrinterThroughTheInstalledBackend();

private:
    QString installed(const QString& path) const { return m_root.filePath(u"root/"_s + path); }

    QTemporaryDir m_root;
    QString m_deb;
    FakeUsb m_usb;
    CupsFixture m_cups;
    QProcess m_app;
};

void PackageTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    // Whatever the packaging or the app would write to the vendor path or the print system's backends stays here.
    QCOMPARE(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755"), 0);
    QCOMPARE(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755"), 0);

    const Tool cpack = run(u"cpack"_s,
                           {u"-G"_s, u"DEB"_s, u"--config"_s, TARNOVA_BUILD_DIR "/CPackConfig.cmake"_L1, u"-B"_s,
                            m_root.filePath(u"package"_s)},
                           300000);
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.out + cpack.err));
    const QStringList debs = QDir(m_root.filePath(u"package"_s)).entryList({u"tarnova_*.deb"_s});
    QCOMPARE(debs.size(), 1);
    m_deb = m_root.filePath(u"package/"_s + debs.first());
    QVERIFY(QDir(u"/opt"_s).isEmpty());

    const Tool unpack = run(u"dpkg"_s, {u"-x"_s, m_deb, m_root.filePath(u"root"_s)});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.err));
    QVERIFY(m_usb.addPrinter(0, "MFG:Test;CMD:PJL;MDL:Printer;CLS:PRINTER;", "1"));
}

void PackageTest::cleanupTestCase()
{
    if (m_app.state() != QProcess::NotRunning) {
        m_app.terminate();
        m_app.waitForFinished(10000);
    }
}

void PackageTest::controlFieldsNameWhatTheAppNeeds()
{
    const Tool depends = run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Depends"_s});
    QCOMPARE(depends.exitCode, 0);
    const QStringList wanted{u"cups-client"_s,    u"cups-bsd"_s,       u"pkexec"_s,     u"libqt6core6"_s,
                             u"libqt6network6"_s, u"libqt6widgets6"_s, u"libqt6svg6"_s, u"qt6-qpa-plugins"_s};
    for (const QString& package : wanted)
        QVERIFY2(QRegularExpression(u"(^|, )%1( |,|$)"_s.arg(package)).match(depends.out).hasMatch(),
                 qPrintable(package + u" missing from "_s + depends.out));
    QCOMPARE(run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Section"_s}).out.trimmed(), u"net"_s);
    QCOMPARE(run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Package"_s}).out.trimmed(), u"tarnova"_s);

    // Owned by root, with no maintainer scripts: the app installs the print-system backend itself when asked.
    const Tool contents = run(u"dpkg-deb"_s, {u"-c"_s, m_deb});
    for (const QString& line : contents.out.split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(line.section(u' ', 1, 1) == "root/root"_L1, qPrintable(line));
    const Tool control = run(u"dpkg-deb"_s, {u"-I"_s, m_deb});
    QVERIFY2(!control.out.contains("postinst"_L1) && !control.out.contains("preinst"_L1), qPrintable(control.out));
}

void PackageTest::packageHoldsEveryFileWithItsMode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::newRow("app") << "usr/bin/tarnova" << 0755;
    QTest::newRow("carried backend") << "usr/lib/tarnova/vusb" << 0755;
    QTest::newRow("vendor-path backend") << "opt/velmora/backend/vusb" << 0755;
    QTest::newRow("desktop entry") << "usr/share/applications/tarnova.desktop" << 0644;
    QTest::newRow("metainfo") << "usr/share/metainfo/tarnova.metainfo.xml" << 0644;
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/tarnova.svg" << 0644;
    for (int size : iconSizes) {
        const QString path = u"usr/share/icons/hicolor/%1x%1/apps/tarnova.png"_s.arg(size);
        QTest::newRow(qPrintable(path)) << path << 0644;
    }
}

void PackageTest::packageHoldsEveryFileWithItsMode()
{
    QFETCH(QString, path);
    QFETCH(int, mode);
    QCOMPARE(int(modeOf(installed(path))), mode);
    if (path.endsWith(".png"_L1)) {
        const int size = path.section(u'/', 4, 4).section(u'x', 0, 0).toInt();
        QCOMPARE(QImageReader(installed(path)).size(), QSize(size, size));
    }
    if (path.endsWith("/vusb"_L1)) {
        const Tool file = run(u"file"_s, {u"-b"_s, installed(path)});
        QVERIFY2(file.out.startsWith("ELF"_L1) && file.out.contains("stripped"_L1) &&
                     !file.out.contains("not stripped"_L1),
                 qPrintable(file.out));
    }
}

void PackageTest::desktopFilesAreValid()
{
    const Tool desktop = run(u"desktop-file-validate"_s, {installed(u"usr/share/applications/tarnova.desktop"_s)});
    QVERIFY2(desktop.exitCode == 0 && desktop.out.isEmpty(), qPrintable(desktop.out + desktop.err));

    QFile metainfo(installed(u"usr/share/metainfo/tarnova.metainfo.xml"_s));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QStringList launchables;
    QString id;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == "id"_L1)
            id = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == "launchable"_L1)
            launchables.append(xml.readElementText());
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, u"tarnova"_s);
    QCOMPARE(launchables, QStringList{u"tarnova.desktop"_s});
}

// dpkg -i into a throw-away overlay of this machine's root, in a mount namespace that ends with the script.
void PackageTest::packageInstallsWithDpkg()
{
    const char script[] = R"(set -e
mount --make-rprivate /
mount -t tmpfs tarnova-install "$1"
mkdir "$1/upper" "$1/work" "$1/merged"
mount -t overlay overlay -o "lowerdir=/,upperdir=$1/upper,workdir=$1/work" "$1/merged"
mount --bind /dev "$1/merged/dev"
mount -t proc proc "$1/merged/proc"
cp "$2" "$1/merged/root/tarnova.deb"
chroot "$1/merged" dpkg -i /root/tarnova.deb
chroot "$1/merged" dpkg-query -W -f '${db:Status-Status} ${Version}\n' tarnova
chroot "$1/merged" dpkg -L tarnova
)";
    const QString base = m_root.filePath(u"overlay"_s);
    QVERIFY(QDir().mkpath(base));
    const Tool install =
        run(u"unshare"_s, {u"-m"_s, u"sh"_s, u"-c"_s, QString::fromLatin1(script), u"sh"_s, base, m_deb});
    QVERIFY2(install.exitCode == 0, qPrintable(install.out + install.err));
    const QString version = run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Version"_s}).out.trimmed();
    QVERIFY2(install.out.contains(u"\ninstalled %1\n"_s.arg(version)), qPrintable(install.out));
    for (const char* path : {"/usr/bin/tarnova", "/usr/lib/tarnova/vusb", "/opt/velmora/backend/vusb"})
        QVERIFY2(install.out.contains(QLatin1String(path) + u'\n'), path);
    QVERIFY(QDir(base).isEmpty());
}

void PackageTest::installedAppFindsItsCarriedBackend()
{
    const platform::Paths paths = platform::Paths::standard(installed(u"usr/bin/tarnova"_s));
    QCOMPARE(paths.carriedBackend, installed(u"usr/lib/tarnova/vusb"_s));

    QProcess backend;
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(vusbRootVariable), m_usb.root());
    backend.setProcessEnvironment(env);
    backend.start(paths.carriedBackend, {});
    QVERIFY(backend.waitForFinished(30000));
    QCOMPARE(backend.exitCode(), 0);
    QVERIFY(backend.readAllStandardOutput().startsWith("direct vusb://Test/Printer?serial=1 \"Test Printer\""));
}

void PackageTest::jobFromTheNetworkReachesThePrinterThroughTheInstalledBackend()
{
    m_cups.setBackendEnvironment(QString::fromLatin1(vusbRootVariable), m_usb.root());
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.installBackend(u"vusb"_s, installed(u"usr/lib/tarnova/vusb"_s)));
    int status = -1;
    runTool(u"/usr/sbin/lpadmin"_s,
            {u"-p"_s, u"TestPrinterTar"_s, u"-v"_s, u"vusb://Test/Printer?serial=1&Opt=BXVG"_s, u"-E"_s}, &status);
    QCOMPARE(status, 0);

    // Discovery runs the vendor-path copy: the installed one, inside this test's own /opt.
    QVERIFY(QDir().mkpath(u"/opt/velmora/backend"_s));
    QVERIFY(QFile::copy(installed(u"opt/velmora/backend/vusb"_s), u"/opt/velmora/backend/vusb"_s));

    const QString home = m_root.filePath(u"home"_s);
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(m_root.filePath(u"tmp"_s)));
    {
        QSettings store(home + u"/.config/Tarnova/Tarnova.conf"_s, QSettings::IniFormat);
        store.setValue(u"selectedPrinterName"_s, u"Test Printer"_s);
        store.setValue(u"selectedPrinterBackend"_s, u"vusb://Test/Printer?serial=1"_s);
        store.setValue(u"selectedPrinterIntName"_s, u"TestPrinterTar"_s);
        store.setValue(u"setupComplete"_s, true);
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"TMPDIR"_s, m_root.filePath(u"tmp"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(QString::fromLatin1(vusbRootVariable), m_usb.root());
    env.remove(u"XDG_CONFIG_HOME"_s);
    // Kept jobs and their lock under this test's home; no runtime folder shared with other tests.
    env.remove(u"XDG_STATE_HOME"_s);
    env.remove(u"XDG_RUNTIME_DIR"_s);
    m_app.setProcessEnvironment(env);
    m_app.start(installed(u"usr/bin/tarnova"_s), {});
    QVERIFY(m_app.waitForStarted(10000));

    // The app answers discovery once its start-up is through.
    QUdpSocket client;
    QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    QByteArray reply;
    for (int attempt = 0; attempt < 150 && reply.isEmpty() && m_app.state() == QProcess::Running; ++attempt) {
        client.writeDatagram("tarnova:list", QHostAddress::LocalHost, 6632);
        if (client.waitForReadyRead(200))
            reply = client.receiveDatagram().data();
    }
    QVERIFY2(reply.startsWith("tarnova:Test Printer@") && reply.endsWith("|TestPrinterTar;"), reply.constData());

    const QByteArray job = testPattern(2 * 1024 * 1024 + 9, 21);
    const QString jobPath = m_root.filePath(u"job.bin"_s);
    QFile file(jobPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(job);
    file.close();
    const Tool socat = run(u"socat"_s, {u"-u"_s, u"FILE:"_s + jobPath, u"TCP:127.0.0.1:6632"_s});
    QCOMPARE(socat.exitCode, 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_usb.printed(0).size() >= job.size(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(runTool(u"lpstat"_s, {u"-o"_s, u"TestPrinterTar"_s}).isEmpty(), 60000);
    QVERIFY2(m_usb.printed(0) == job, qPrintable(m_cups.errorLog()));
    QCOMPARE(m_app.state(), QProcess::Running);
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    PackageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_package.moc"
