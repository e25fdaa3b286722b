// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/FakeUsb.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/Sizes.h"
#include "support/TestProcess.h"
#include "ui/TrayIcons.h"

#include <QImageReader>
#include <QXmlStreamReader>
#include <QtTest>

#include <sys/mount.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// Two minutes unless the caller gives another limit; cpack and lintian get five.
ProcessResult run(const QString& program, const QStringList& arguments, int timeout = 120000)
{
    return runProcess(program, arguments, ProcessOptions().timeout(timeout));
}

// lstat looks at a symbolic link itself, so a link cannot pass with its target's mode. The mask
// keeps the set-user-ID, set-group-ID and sticky bits, so 04755 does not count as 0755. A path
// that does not exist gives 0, which no row expects.
mode_t modeOf(const QString& path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Each size gives a row for its file, and the picture inside must measure the same.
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
    void packageHoldsNothingUnderOpt();
    void programsAreHardened_data();
    void programsAreHardened();
    void desktopFilesAreValid();
    void manualPageDescribesTheInstalledApp();
    void manualPageTellsWhatTheReadmeTells();
    void lintianFindsNoErrors();
    void packageInstallsWithDpkg_data();
    void packageInstallsWithDpkg();
    void installedAppFindsItsCarriedBackend();
    void jobFromTheNetworkReachesThePrinterThroughTheInstalledBackend();

private:
    // Takes the path without a leading slash, as in "usr/bin/tarnova".
    QString installed(const QString& path) const { return m_root.filePath(u"root/"_s + path); }

    // Holds the built package, the unpacked tree and the mount point for the dpkg test. Declared
    // first, it is destroyed last, after the app and the scheduler that use files in it.
    QTemporaryDir m_root;
    QString m_deb;
    FakeUsb m_usb;
    CupsFixture m_cups;
    AppProcess m_app;
};

// Builds the package, unpacks it and plugs in a fake printer; the tests after it use m_deb, the
// unpacked root or both. The namespaces must be entered before the mounts, which would otherwise
// cover the machine's own directories.
void PackageTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    // Whatever the packaging or the app would write to the vendor path or the print system's backends stays here.
    QCOMPARE(::mount("tmpfs", "/opt", "tmpfs", 0, "mode=0755"), 0);
    QCOMPARE(::mount("tmpfs", "/usr/lib/cups/backend", "tmpfs", 0, "mode=0755"), 0);

    // The build directory must already hold the CPack configuration; -B sends the result into the
    // scratch root.
    const ProcessResult cpack = run(u"cpack"_s,
                                    {u"-G"_s, u"DEB"_s, u"--config"_s, TARNOVA_BUILD_DIR "/CPackConfig.cmake"_L1,
                                     u"-B"_s, m_root.filePath(u"package"_s)},
                                    300000);
    QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output() + cpack.errors()));
    const QStringList debs = QDir(m_root.filePath(u"package"_s)).entryList({u"tarnova_*.deb"_s});
    // Exactly one, since the tests would not know which of several packages to look at.
    QCOMPARE(debs.size(), 1);
    m_deb = m_root.filePath(u"package/"_s + debs.first());
    // Both directories were mounted empty just before, so an entry in either would have been put
    // there by the packaging itself.
    QVERIFY(QDir(u"/opt"_s).isEmpty());
    QVERIFY(QDir(u"/usr/lib/cups/backend"_s).isEmpty());

    // Only extracts the files, with their modes. The maintainer scripts do not run, so nothing
    // appears at the vendor's path, and the tests that need a backend there have to see to it
    // themselves.
    const ProcessResult unpack = run(u"dpkg"_s, {u"-x"_s, m_deb, m_root.filePath(u"root"_s)});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.errors()));
    QVERIFY(m_usb.addPrinter(0, "MFG:Test;CMD:PJL;MDL:Printer;CLS:PRINTER;", "1"));
}

void PackageTest::cleanupTestCase()
{
    // Stopped by hand while the scheduler and the fake printer still exist.
    m_app.stop();
}

void PackageTest::controlFieldsNameWhatTheAppNeeds()
{
    const ProcessResult depends = run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Depends"_s});
    QCOMPARE(depends.exitCode, 0);
    const QStringList wanted{u"cups-client"_s, u"cups-bsd"_s,        u"pkexec"_s,
                             u"libqt6core6"_s, u"libqt6network6"_s,  u"libqt6widgets6"_s,
                             u"libqt6svg6"_s,  u"qt6-qpa-plugins"_s, u"qt6-translations-l10n"_s};
    // A name counts only from the start of the field or after a comma, and up to a space, a comma
    // or the end. So "libqt6core6 (>= 6.4)" matches, while a longer name such as "libqt6core6t64"
    // does not.
    for (const QString& package : wanted)
        QVERIFY2(QRegularExpression(u"(^|, )%1( |,|$)"_s.arg(package)).match(depends.output()).hasMatch(),
                 qPrintable(package + u" missing from "_s + depends.output()));
    QCOMPARE(run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Section"_s}).output().trimmed(), u"net"_s);
    QCOMPARE(run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Package"_s}).output().trimmed(), u"tarnova"_s);

    // Owned by root; dpkg itself installs, upgrades and removes the print-system backend, and the maintainer scripts
    // only place and take away the stand-in at the vendor's path.
    const ProcessResult contents = run(u"dpkg-deb"_s, {u"-c"_s, m_deb});
    // The listing looks like tar's: mode, then owner and group, then size, date and path. The
    // second field is the one checked.
    for (const QString& line : contents.output().split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(line.section(u' ', 1, 1) == "root/root"_L1, qPrintable(line));
    // The listing has a line for each control file, the scripts among them. The two scripts wanted
    // are looked for as whole words, the two unwanted ones anywhere in the output.
    const ProcessResult control = run(u"dpkg-deb"_s, {u"-I"_s, m_deb});
    QVERIFY2(control.output().contains(" postinst "_L1) && control.output().contains(" postrm "_L1) &&
                 !control.output().contains("preinst"_L1) && !control.output().contains("prerm"_L1),
             qPrintable(control.output()));
}

void PackageTest::packageHoldsEveryFileWithItsMode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("mode");
    QTest::newRow("app") << "usr/bin/tarnova" << 0755;
    // The backend is packed twice: this copy belongs to the app, the next one is where the print
    // system looks for backends.
    QTest::newRow("carried backend") << "usr/lib/tarnova/vusb" << 0755;
    QTest::newRow("print-system backend") << "usr/lib/cups/backend/vusb" << 0755;
    QTest::newRow("desktop entry") << "usr/share/applications/io.github.tarnova.Tarnova.desktop" << 0644;
    QTest::newRow("metainfo") << "usr/share/metainfo/io.github.tarnova.Tarnova.metainfo.xml" << 0644;
    QTest::newRow("manual page") << "usr/share/man/man1/tarnova.1.gz" << 0644;
    QTest::newRow("copyright") << "usr/share/doc/tarnova/copyright" << 0644;
    QTest::newRow("changelog") << "usr/share/doc/tarnova/changelog.Debian.gz" << 0644;
    QTest::newRow("lintian overrides") << "usr/share/lintian/overrides/tarnova" << 0644;
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/tarnova.svg" << 0644;
    // The tray's icons, under the names the app asks the icon theme for.
    for (ui::TrayVariant variant : {ui::TrayVariant::Shared, ui::TrayVariant::Waiting, ui::TrayVariant::Error}) {
        const QString path = u"usr/share/icons/hicolor/scalable/status/%1.svg"_s.arg(ui::trayIconName(variant));
        QTest::newRow(qPrintable(path)) << path << 0644;
    }
    for (int size : iconSizes) {
        const QString path = u"usr/share/icons/hicolor/%1x%1/apps/tarnova.png"_s.arg(size);
        QTest::newRow(qPrintable(path)) << path << 0644;
    }
}

void PackageTest::packageHoldsEveryFileWithItsMode()
{
    QFETCH(QString, path);
    QFETCH(int, mode);
    // A mismatch is printed in decimal: 493 is 0755, 420 is 0644, and 0 means that the file is
    // missing.
    QCOMPARE(int(modeOf(installed(path))), mode);
    if (path.endsWith(".png"_L1)) {
        // In "usr/share/icons/hicolor/48x48/apps/tarnova.png" the part at index 4 is "48x48", and
        // what stands before its x is 48. The picture has to have the size its folder promises.
        const int size = path.section(u'/', 4, 4).section(u'x', 0, 0).toInt();
        QCOMPARE(QImageReader(installed(path)).size(), QSize(size, size));
    }
    if (path.endsWith("/vusb"_L1)) {
        // With -b the file's name is left out, so the answer begins with the type. "not stripped"
        // contains "stripped", hence the two checks.
        const ProcessResult file = run(u"file"_s, {u"-b"_s, installed(path)});
        QVERIFY2(file.output().startsWith("ELF"_L1) && file.output().contains("stripped"_L1) &&
                     !file.output().contains("not stripped"_L1),
                 qPrintable(file.output()));
    }
}

// No package owns /opt, so one that had a file under it would take /opt away when purged.
void PackageTest::packageHoldsNothingUnderOpt()
{
    const ProcessResult contents = run(u"dpkg-deb"_s, {u"-c"_s, m_deb});
    QCOMPARE(contents.exitCode, 0);
    // Paths are listed as "./usr/…". The space in front ties the match to the top of the tree, so
    // a folder named opt further down would not count.
    QVERIFY2(!contents.output().contains(" ./opt"_L1), qPrintable(contents.output()));
    QVERIFY(!QFileInfo::exists(installed(u"opt"_s)));
}

void PackageTest::programsAreHardened_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("app") << "usr/bin/tarnova";
    QTest::newRow("carried backend") << "usr/lib/tarnova/vusb";
    QTest::newRow("print-system backend") << "usr/lib/cups/backend/vusb";
}

// The app and its backend read what the network sends: stack protector, _FORTIFY_SOURCE, PIE, RELRO and BIND_NOW.
// Debian 12's C start files carry no control-flow protection mark, so no program linked here can have one.
void PackageTest::programsAreHardened()
{
    QFETCH(QString, path);
    QStringList options{u"--nocfprotection"_s};
    // Whether the build was fortified is settled when the test is compiled; without it that one
    // check is left out and the others still apply.
    if (!TARNOVA_FORTIFIED)
        options << u"--nofortify"_s;
    const ProcessResult check = run(u"hardening-check"_s, options << installed(path));
    QVERIFY2(check.exitCode == 0, qPrintable(check.output() + check.errors()));
}

void PackageTest::desktopFilesAreValid()
{
    const QString desktopFile = installed(u"usr/share/applications/io.github.tarnova.Tarnova.desktop"_s);
    const ProcessResult desktop = run(u"desktop-file-validate"_s, {desktopFile});
    // The validator may print a warning or a hint and still exit with 0, so its output has to be
    // empty too.
    QVERIFY2(desktop.exitCode == 0 && desktop.output().isEmpty(), qPrintable(desktop.output() + desktop.errors()));
    // The entry's icon is the theme name the package installs.
    QFile entry(desktopFile);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    // Split into lines so that the whole line must match: "Icon=tarnova-something" would not do.
    QVERIFY(QString::fromUtf8(entry.readAll()).split(u'\n').contains(u"Icon=tarnova"_s));
    QVERIFY(QFile::exists(installed(u"usr/share/icons/hicolor/scalable/apps/tarnova.svg"_s)));

    const QString metainfoFile = installed(u"usr/share/metainfo/io.github.tarnova.Tarnova.metainfo.xml"_s);
    // Without --no-net the validator would try to reach the addresses named in the file, and the
    // result would hang on the network.
    const ProcessResult appstream = run(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, metainfoFile});
    QVERIFY2(appstream.exitCode == 0, qPrintable(appstream.output() + appstream.errors()));
    QFile metainfo(metainfoFile);
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QStringList launchables;
    QString id;
    QString projectLicense;
    QStringList releases;
    // Launchables and releases are collected, while id and licence keep the last value read. The
    // launchables are compared as a whole list, so a second one fails the test.
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == "id"_L1)
            id = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == "launchable"_L1)
            launchables.append(xml.readElementText());
        else if (xml.isStartElement() && xml.name() == "project_license"_L1)
            projectLicense = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == "release"_L1)
            releases.append(xml.attributes().value("version"_L1).toString());
    }
    // atEnd() is also true after a parse error. Without this check a broken file would just look
    // like one with fewer elements.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, u"io.github.tarnova.Tarnova"_s);
    QCOMPARE(launchables, QStringList{u"io.github.tarnova.Tarnova.desktop"_s});
    QCOMPARE(projectLicense, u"GPL-3.0-or-later"_s);
    // Cuts off the Debian revision, which the metainfo does not carry: "1.2.3-1" gives "1.2.3".
    // The version may stand in any of the release entries, not just the newest.
    const QString upstreamVersion =
        run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Version"_s}).output().trimmed().section(u'-', 0, 0);
    QVERIFY2(releases.contains(upstreamVersion), qPrintable(releases.join(u' ')));
}

void PackageTest::manualPageDescribesTheInstalledApp()
{
    // Rendered as lintian renders it: a warning of groff's would be one of lintian's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The expected strings are compared letter by letter, so the language and the line width must
    // not depend on who runs the test. The rest of the environment is kept, as man needs its PATH.
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    environment.insert(u"MANWIDTH"_s, u"80"_s);
    const ProcessResult page = runProcess(
        u"man"_s, {u"--warnings"_s, u"-E"_s, u"UTF-8"_s, u"-l"_s, installed(u"usr/share/man/man1/tarnova.1.gz"_s)},
        ProcessOptions().environment(environment).timeout(60000));
    QCOMPARE(page.exitCode, 0);
    // man can exit with 0 and still have warned on standard error.
    QVERIFY2(page.errors().isEmpty(), qPrintable(page.errors()));
    const QString text = page.output();
    // The split takes away the line break before the section's first line. It is put back so that
    // an option on that line is found like the others, by the break in front of it. With no
    // OPTIONS heading only this one character is left, which the size check catches.
    const QString options = u"\n"_s + text.section(u"\nOPTIONS\n"_s, 1).section(u"\nFILES\n"_s, 0, 0);
    QVERIFY(options.size() > 1);

    // Every option the app's own help lists, and the app's version in the page's footer.
    const ProcessResult help = run(installed(u"usr/bin/tarnova"_s), {u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    QStringList listed;
    // Takes "-h, --help" from a line of the help text and leaves the description. An option that
    // has only a long name would not be gathered.
    const QRegularExpression option(u"^  (-\\S+, --\\S+)"_s);
    for (const QString& line : help.output().split(u'\n')) {
        const QRegularExpressionMatch match = option.match(line);
        if (match.hasMatch())
            listed.append(match.captured(1));
    }
    // Compared with a fixed list, so that a new option is noticed here and an empty list cannot
    // let the loop below pass without checking anything.
    QCOMPARE(listed, (QStringList{u"-h, --help"_s, u"-v, --version"_s}));
    // The name must stand alone on its line, at the seven spaces by which man indents a section's
    // text.
    for (const QString& name : listed)
        QVERIFY2(options.contains(u"\n       "_s + name + u'\n'), qPrintable(name + u" missing from:\n"_s + options));
    const ProcessResult version = run(installed(u"usr/bin/tarnova"_s), {u"--version"_s});
    QCOMPARE(version.exitCode, 0);
    QVERIFY2(text.trimmed().split(u'\n').last().contains(version.output().trimmed()), qPrintable(text));
}

// The status legend, the files and the client instructions of the README, in the installed manual page.
void PackageTest::manualPageTellsWhatTheReadmeTells()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    // Wide enough that the legend's lines and the long paths are not broken in two, since they are
    // searched for as one piece.
    environment.insert(u"MANWIDTH"_s, u"200"_s);
    const ProcessResult page =
        runProcess(u"man"_s, {u"-E"_s, u"UTF-8"_s, u"-l"_s, installed(u"usr/share/man/man1/tarnova.1.gz"_s)},
                   ProcessOptions().environment(environment).timeout(60000));
    QCOMPARE(page.exitCode, 0);
    const QString text = page.output();
    const QString files = text.section(u"\nFILES\n"_s, 1).section(u"\nENVIRONMENT\n"_s, 0, 0);

    QFile file(TARNOVA_SOURCE_DIR "/README.md"_L1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    // | colour | Text | Meaning |, the text with its *placeholder*.
    const QString legend = readme.section(u"| Dot | Text | Meaning |\n"_s, 1).section(u"\n\n"_s, 0, 0);
    // One match for each state: the colour, then the text; the meaning is not captured. A row "|
    // red | Failed on *name* | …" would have to appear in the page as "red — Failed on name". The
    // table's dashed line names no colour and is passed over.
    const QRegularExpression row(u"^\\| (green|yellow|red) \\| ([^|]+) \\|"_s, QRegularExpression::MultilineOption);
    int states = 0;
    for (auto match = row.globalMatch(legend); match.hasNext(); ++states) {
        const QRegularExpressionMatch state = match.next();
        const QString shown = state.captured(1) + u" — "_s + state.captured(2).trimmed().remove(u'*');
        QVERIFY2(text.contains(u"\n       "_s + shown + u'\n'), qPrintable(shown));
    }
    // If the table's heading changed, no row would be found and the loop would pass without having
    // compared anything.
    QVERIFY(states > 0);
    // Looked for in the README and in the page's FILES section alike, so a path changed in only
    // one of them fails.
    for (const QString& path : {u"~/.local/state/Tarnova/recent-jobs.json"_s, u"~/.config/Tarnova/Tarnova.conf"_s,
                                u"~/.local/state/Tarnova/kept/"_s, u"/opt/velmora/backend/vusb"_s})
        QVERIFY2(readme.contains(path) && files.contains(path), qPrintable(path));
    for (const QString& advice : {u"socket://ADDRESS:6632?snmp=false"_s, u"SNMP Status Enabled"_s})
        QVERIFY2(readme.contains(advice) && text.contains(advice), qPrintable(advice));
}

void PackageTest::lintianFindsNoErrors()
{
    // Only errors make lintian exit with a failure; warnings are let through.
    const ProcessResult lintian = run(u"lintian"_s, {u"--fail-on"_s, u"error"_s, m_deb}, 300000);
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.output() + lintian.errors()));
    // An error may be on the first line, which has no line break in front of it.
    QVERIFY2(!lintian.output().contains("\nE: "_L1) && !lintian.output().startsWith("E: "_L1),
             qPrintable(lintian.output()));
}

void PackageTest::packageInstallsWithDpkg_data()
{
    QTest::addColumn<bool>("vendorBackend");
    // The flag decides whether the script puts a backend of the vendor's in place before the
    // package is installed.
    QTest::newRow("the package's stand-in at the vendor's path") << false;
    QTest::newRow("the vendor's own backend stays") << true;
}

// dpkg -i (twice, as an upgrade runs the scripts), then dpkg --purge, into a throw-away overlay of this machine's root
// with an empty /opt as base-files leaves it, in a mount namespace that ends with the script.
void PackageTest::packageInstallsWithDpkg()
{
    QFETCH(bool, vendorBackend);
    // $1 is the mount point, $2 the package and $3 whether the vendor's backend is there first.
    // Changes land in a tmpfs that ends with the namespace. The character device 0/0 is
    // overlayfs's mark for a deleted entry: it hides the machine's /opt, so the mkdir after it
    // makes an empty one. The overlay shows the root file system without what is mounted on it,
    // hence the separate /dev and /proc. The script prints a line for each finding, and the checks
    // below look for these lines.
    const char* const script = R"(set -e
mount --make-rprivate /
mount -t tmpfs tarnova-install "$1"
mkdir "$1/upper" "$1/work" "$1/merged"
mknod "$1/upper/opt" c 0 0
mount -t overlay overlay -o "lowerdir=/,upperdir=$1/upper,workdir=$1/work" "$1/merged"
mkdir -m 0755 "$1/merged/opt"
mount --bind /dev "$1/merged/dev"
mount -t proc proc "$1/merged/proc"
cp "$2" "$1/merged/root/tarnova.deb"
mkdir -p "$1/merged/usr/lib/cups/backend"
echo 'copied by the app, owned by no package' >"$1/merged/usr/lib/cups/backend/vusb"
vendor="$1/merged/opt/velmora/backend/vusb"
if [ "$3" = vendor ]; then
    mkdir -p "${vendor%/*}"
    printf '#!/bin/sh\necho the vendor backend\n' >"$vendor"
    chmod 0755 "$vendor"
fi
chroot "$1/merged" dpkg -i /root/tarnova.deb
chroot "$1/merged" dpkg -i /root/tarnova.deb
chroot "$1/merged" dpkg-query -W -f '${db:Status-Status} ${Version}\n' tarnova
chroot "$1/merged" dpkg -L tarnova
stat -c 'backend mode %a' "$1/merged/usr/lib/cups/backend/vusb"
cmp "$1/merged/usr/lib/cups/backend/vusb" "$1/merged/usr/lib/tarnova/vusb" && echo 'backend from the package'
stat -c 'vendor path mode %a' "$vendor"
if cmp -s "$vendor" "$1/merged/usr/lib/tarnova/vusb"; then echo 'vendor path: the stand-in'; fi
chroot "$1/merged" dpkg --purge tarnova
if [ -e "$1/merged/usr/lib/cups/backend/vusb" ] || [ -L "$1/merged/usr/lib/cups/backend/vusb" ]; then
    echo 'purged: backend left'
else
    echo 'purged: no backend'
fi
if [ -d "$1/merged/opt" ]; then echo 'purged: /opt stays'; fi
if [ -e "$1/merged/opt/velmora" ]; then ls -A "$1/merged/opt/velmora/backend"; else echo 'purged: no vendor folder'; fi
if [ ! -e "$1/merged/var/lib/tarnova" ]; then echo 'purged: nothing in /var/lib'; fi
)";
    const QString base = m_root.filePath(u"overlay"_s);
    QVERIFY(QDir().mkpath(base));
    // The word after the script becomes $0, so the folder, the package and the flag arrive as $1
    // to $3.
    const ProcessResult install = run(u"unshare"_s, {u"-m"_s, u"sh"_s, u"-c"_s, QString::fromLatin1(script), u"sh"_s,
                                                     base, m_deb, vendorBackend ? u"vendor"_s : u"none"_s});
    const QString output = install.output();
    // The script runs under set -e, so a dpkg call that fails ends it with an error.
    QVERIFY2(install.exitCode == 0, qPrintable(output + install.errors()));
    // As piuparts would see it: /opt is there after the purge as before the install.
    QVERIFY2(output.contains("\npurged: /opt stays\n"_L1), qPrintable(output));
    const QString version = run(u"dpkg-deb"_s, {u"-f"_s, m_deb, u"Version"_s}).output().trimmed();
    // The status must be "installed" and not, say, half-configured, in the very version the
    // package file names.
    QVERIFY2(output.contains(u"\ninstalled %1\n"_s.arg(version)), qPrintable(output));
    for (const char* path : {"/usr/bin/tarnova", "/usr/lib/tarnova/vusb", "/usr/lib/cups/backend/vusb"})
        QVERIFY2(output.contains(QLatin1String(path) + u'\n'), path);
    QVERIFY2(!output.contains("\n/opt"_L1), qPrintable(output));
    QVERIFY2(output.contains("\nbackend mode 755\n"_L1), qPrintable(output));
    QVERIFY2(output.contains("\nbackend from the package\n"_L1), qPrintable(output));
    QVERIFY2(output.contains("\nvendor path mode 755\n"_L1), qPrintable(output));
    // Without a backend of the vendor's, the file there equals the carried one; with one, it must
    // still be the vendor's and differ.
    QCOMPARE(output.contains("\nvendor path: the stand-in\n"_L1), !vendorBackend);
    // The package owns the backend, so even a copy the app made before goes with the purge.
    QVERIFY2(output.contains("\npurged: no backend\n"_L1), qPrintable(output + install.errors()));
    QVERIFY2(output.contains(vendorBackend ? "\nvusb\n"_L1 : "\npurged: no vendor folder\n"_L1), qPrintable(output));
    QVERIFY2(output.contains("\npurged: nothing in /var/lib\n"_L1), qPrintable(output));
    // The tmpfs was mounted only in the script's own namespace, so seen from here the folder has
    // stayed empty.
    QVERIFY(QDir(base).isEmpty());
}

void PackageTest::installedAppFindsItsCarriedBackend()
{
    // The carried backend is found from the program's own place: usr/bin/tarnova leads to
    // usr/lib/tarnova/vusb under the same root, so the unpacked tree works without being
    // installed.
    const platform::Paths paths = platform::Paths::standard(installed(u"usr/bin/tarnova"_s));
    QCOMPARE(paths.carriedBackend, installed(u"usr/lib/tarnova/vusb"_s));

    // Starts out empty, so the backend gets this one variable and nothing from the test's own
    // environment.
    QProcessEnvironment env;
    env.insert(QString::fromLatin1(vusbRootVariable), m_usb.root());
    // Run without arguments, a CUPS backend lists the devices it finds, a line for each: class,
    // URI, make and model. The fake printer from initTestCase() has to be the first.
    const ProcessResult backend =
        runProcess(paths.carriedBackend, {}, ProcessOptions().environment(env).timeout(30000));
    QVERIFY(backend.finished);
    QCOMPARE(backend.exitCode, 0);
    QVERIFY(backend.output().startsWith("direct vusb://Test/Printer?serial=1 \"Test Printer\""));
}

void PackageTest::jobFromTheNetworkReachesThePrinterThroughTheInstalledBackend()
{
    // The backend is run by the scheduler, not by this test, so the fake printer's root is handed
    // to the fixture before it starts.
    m_cups.setBackendEnvironment(QString::fromLatin1(vusbRootVariable), m_usb.root());
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QVERIFY(m_cups.installBackend(u"vusb"_s, installed(u"usr/lib/tarnova/vusb"_s)));
    int status = -1;
    // Called by its full path, as /usr/sbin is often not on a user's PATH. Coming after the
    // queue's name, -E enables the queue and lets it accept jobs.
    runTool(u"/usr/sbin/lpadmin"_s,
            {u"-p"_s, u"TestPrinterTar"_s, u"-v"_s, u"vusb://Test/Printer?serial=1&Opt=BXVG"_s, u"-E"_s}, &status);
    QCOMPARE(status, 0);

    // Discovery runs the vendor-path copy, which postinst makes of the carried one; here inside this test's own /opt.
    QVERIFY(QDir().mkpath(u"/opt/velmora/backend"_s));
    // QFile::copy keeps the permissions, so the copy can be run as well.
    QVERIFY(QFile::copy(installed(u"usr/lib/tarnova/vusb"_s), u"/opt/velmora/backend/vusb"_s));

    QVERIFY(m_app.isValid());
    writeFinishedSetup(m_app.settingsFile(), u"Test Printer"_s, u"vusb://Test/Printer?serial=1"_s, u"TestPrinterTar"_s);
    m_app.setVariable(QString::fromLatin1(vusbRootVariable), m_usb.root());
    // The program from the unpacked package, not the one in the build tree. Its settings and
    // variables are in place before this, since it gets them as it starts.
    QVERIFY(m_app.start(installed(u"usr/bin/tarnova"_s)));

    const QByteArray reply = m_app.askDiscovery();
    // The reply gives the printer's name before the @ and ends with the queue that jobs are to go
    // to.
    QVERIFY2(reply.startsWith("tarnova:Test Printer@") && reply.endsWith("|TestPrinterTar;"), reply.constData());

    // 2097161 bytes: the odd 9 make the last block a short one, whatever power of two the programs
    // on the way read and write by.
    const QByteArray job = testPattern(2 * MiB + 9, 21);
    QCOMPARE(sendJob(job).exitCode, 0);
    // First the bytes must have come, then the queue must be empty, so that nothing more is to
    // follow. Only then does the exact comparison show extra bytes as well as wrong ones.
    QTRY_VERIFY_WITH_TIMEOUT(m_usb.printed(0).size() >= job.size(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(runTool(u"lpstat"_s, {u"-o"_s, u"TestPrinterTar"_s}).isEmpty(), 60000);
    QVERIFY2(m_usb.printed(0) == job, qPrintable(m_cups.errorLog()));
    QCOMPARE(m_app.state(), QProcess::Running);
}

int main(int argc, char* argv[])
{
    // Made before the test object and destroyed after it, so that the processes the test's members
    // hold have an application around them from beginning to end.
    QCoreApplication app(argc, argv);
    PackageTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_package.moc"
