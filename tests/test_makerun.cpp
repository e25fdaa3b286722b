// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Files.h"
#include "support/TestProcess.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

const QString scripts = QStringLiteral(TARNOVA_SOURCE_DIR "/scripts");

// Stand-ins for the tools that `make run` reaches, first on PATH: each writes its name and arguments to the log, and
// id and dpkg-query answer as the test sets them.
const QList<std::pair<const char*, const char*>> standIns{
    {"id",
     "case \"$1\" in -u) echo \"$FAKE_UID\" ;; -Gn) echo \"$FAKE_GROUPS\" ;; *) exec /usr/bin/id \"$@\" ;; esac\n"},
    {"dpkg-query", "echo \"$FAKE_STATUS\"\n"},
    {"sudo", "[ \"$1\" = -n ] && exit \"$FAKE_SUDO_ASKS\"\necho \"sudo $*\" >>\"$FAKE_LOG\"\n"},
    {"pkexec", "echo \"pkexec $*\" >>\"$FAKE_LOG\"\n"},
    {"apt-get", "echo \"apt-get $*\" >>\"$FAKE_LOG\"\n"},
    {"make", "echo \"make $*\" >>\"$FAKE_LOG\"\n"},
};

} // namespace

// What `make run` runs as root and what it leaves to the user, through its scripts with stand-ins for id, sudo,
// pkexec, apt-get, dpkg-query and make.
class MakeRunTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyTheInstallationRunsAsRoot_data();
    void onlyTheInstallationRunsAsRoot();
    void aBuildFolderWithRootsFilesIsNotBuiltInByAUser();

private:
    // Runs scripts/make-run as the user `uid` in `groups`, with every package missing or none; the log lists what it
    // ran.
    ProcessResult makeRun(int uid, const QString& groups, bool missing, bool sudoAsksNot = false,
                          bool rootsFile = false);
    QStringList log() const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

ProcessResult MakeRunTest::makeRun(int uid, const QString& groups, bool missing, bool sudoAsksNot, bool rootsFile)
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QDir dir(m_dir->path());
    dir.mkpath(QStringLiteral("bin"));
    for (const auto& [name, body] : standIns)
        writeFile(dir.filePath(QStringLiteral("bin/") + QLatin1String(name)), QByteArray("#!/bin/sh\n") + body,
                  programMode);
    dir.mkpath(QStringLiteral("build"));
    writeFile(dir.filePath(QStringLiteral("build/tarnova")), "#!/bin/sh\necho app >>\"$FAKE_LOG\"\n", programMode);
    // The build folder of a user who is not root is that user's.
    if (::geteuid() == 0 && uid != 0) {
        for (const char* path : {"build", "build/tarnova"})
            if (::chown(QFile::encodeName(dir.filePath(QLatin1String(path))).constData(), uid, uid) != 0)
                return {};
    }
    // As an earlier `make run` as root leaves it.
    if (rootsFile)
        writeFile(dir.filePath(QStringLiteral("build/CMakeCache.txt")), "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), dir.filePath(QStringLiteral("bin")) + QStringLiteral(":/usr/bin:/bin"));
    environment.insert(QStringLiteral("FAKE_UID"), QString::number(uid));
    environment.insert(QStringLiteral("FAKE_GROUPS"), groups);
    environment.insert(QStringLiteral("FAKE_STATUS"),
                       missing ? QStringLiteral("not-installed") : QStringLiteral("installed"));
    environment.insert(QStringLiteral("FAKE_SUDO_ASKS"), sudoAsksNot ? QStringLiteral("0") : QStringLiteral("1"));
    environment.insert(QStringLiteral("FAKE_LOG"), dir.filePath(QStringLiteral("log")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("MAKE"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return runProcess(scripts + QStringLiteral("/make-run"), {dir.filePath(QStringLiteral("build"))},
                      ProcessOptions().environment(environment).timeout(30000));
}

QStringList MakeRunTest::log() const
{
    QFile file(QDir(m_dir->path()).filePath(QStringLiteral("log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void MakeRunTest::onlyTheInstallationRunsAsRoot_data()
{
    QTest::addColumn<int>("uid");
    QTest::addColumn<QString>("groups");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("sudoAsksNot");
    // The one command run as root, if any.
    QTest::addColumn<QString>("asRoot");

    const QString install = QStringLiteral(" %1/install-deps --install ").arg(QFileInfo(scripts).canonicalFilePath());
    QTest::newRow("a user of sudo") << 1000 << "user sudo" << true << false << "sudo --" + install;
    QTest::newRow("a user whom sudo lets in without asking") << 1000 << "user" << true << true << "sudo --" + install;
    QTest::newRow("another user asks polkit") << 1000 << "user lpadmin" << true << false << "pkexec" + install;
    QTest::newRow("nothing missing, nothing asked") << 1000 << "user sudo" << false << false << QString();
    QTest::newRow("root, as before") << 0 << "root" << false << false << QString();
}

void MakeRunTest::onlyTheInstallationRunsAsRoot()
{
    QFETCH(int, uid);
    QFETCH(QString, groups);
    QFETCH(bool, missing);
    QFETCH(bool, sudoAsksNot);
    QFETCH(QString, asRoot);

    const ProcessResult run = makeRun(uid, groups, missing, sudoAsksNot);
    QVERIFY2(run.ok(), qPrintable(run.output() + run.errors()));
    QStringList ran = log();
    // Asked once, for the whole installation: the update and the packages in one run as root, and apt-get by no one
    // else.
    if (!asRoot.isEmpty()) {
        QVERIFY2(!ran.isEmpty() && ran.first().startsWith(asRoot) && ran.first().contains(QLatin1String(" pkexec")),
                 qPrintable(ran.join(QLatin1Char('\n'))));
        ran.removeFirst();
    }
    // Then the build and the app, as the user who ran make.
    const QString build = QDir(m_dir->path()).filePath(QStringLiteral("build"));
    QCOMPARE(ran, (QStringList{QStringLiteral("make --no-print-directory BUILD=%1 build").arg(build),
                               QStringLiteral("app")}));
}

void MakeRunTest::aBuildFolderWithRootsFilesIsNotBuiltInByAUser()
{
    if (::geteuid() != 0)
        QSKIP("only root can leave a file of root's in the build folder");
    const ProcessResult run = makeRun(1000, QStringLiteral("user sudo"), false, false, true);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors().contains(QLatin1String("holds files of root's")) &&
                 run.errors().contains(QLatin1String("sudo rm -rf")),
             qPrintable(run.errors()));
    QCOMPARE(log(), QStringList());
}

QTEST_GUILESS_MAIN(MakeRunTest)

#include "test_makerun.moc"
