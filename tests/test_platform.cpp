#include "exec/CommandRunner.h"
#include "platform/ComputerName.h"
#include "platform/PrivateTempDir.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void privateTempDirIsMadeForTheUserAlone();
    void privateTempDirRefusesWhatOthersCouldPlant_data();
    void privateTempDirRefusesWhatOthersCouldPlant();
    void prettyHostName_data();
    void prettyHostName();
    void runnerTellsAbsentFromEmptyOutput();
    void runnerKeepsEachArgumentWhole();
    void runnerKeepsExitStatusAndErrorAndRunsInTheCLocale();
};

void PlatformTest::privateTempDirIsMadeForTheUserAlone()
{
    QTemporaryDir base;
    const auto dir = platform::privateTempDir(base.path());
    QVERIFY(dir);
    QCOMPARE(*dir, base.path() + QStringLiteral("/tarnova-%1/").arg(::getuid()));
    struct stat st
    {};
    QCOMPARE(::lstat(QFile::encodeName(*dir).constData(), &st), 0);
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    QCOMPARE(platform::privateTempDir(base.path()), dir);
}

void PlatformTest::privateTempDirRefusesWhatOthersCouldPlant_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("symlink to a folder") << "symlink";
    QTest::newRow("a file") << "file";
    QTest::newRow("folder open to others") << "open";
}

void PlatformTest::privateTempDirRefusesWhatOthersCouldPlant()
{
    QFETCH(QString, planted);
    QTemporaryDir base;
    const QString path = base.filePath(QStringLiteral("tarnova-%1").arg(::getuid()));
    if (planted == QLatin1String("symlink")) {
        QDir(base.path()).mkdir(QStringLiteral("elsewhere"));
        QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), path));
    } else if (planted == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("tarnova-%1").arg(::getuid())));
        ::chmod(QFile::encodeName(path).constData(), 0777);
    }
    QCOMPARE(platform::privateTempDir(base.path()), std::nullopt);
}

void PlatformTest::prettyHostName_data()
{
    QTest::addColumn<QString>("machineInfo");
    QTest::addColumn<QString>("name");
    QTest::newRow("quoted") << "PRETTY_HOSTNAME=\"Office Mac\"\nCHASSIS=desktop\n"
                            << "Office Mac";
    QTest::newRow("bare") << "CHASSIS=laptop\nPRETTY_HOSTNAME=Kitchen\n"
                          << "Kitchen";
    QTest::newRow("escaped quote") << "PRETTY_HOSTNAME=\"Anna\\'s \\\"PC\\\"\""
                                   << "Anna's \"PC\"";
    QTest::newRow("absent") << "CHASSIS=laptop\n"
                            << "";
    QTest::newRow("empty file") << ""
                                << "";
}

void PlatformTest::prettyHostName()
{
    QFETCH(QString, machineInfo);
    QFETCH(QString, name);
    QCOMPARE(platform::prettyHostName(machineInfo), name);
}

void PlatformTest::runnerTellsAbsentFromEmptyOutput()
{
    exec::ProcessRunner runner;
    const exec::CommandResult missing = runner.run(QStringLiteral("/nonexistent/program"), {});
    QVERIFY(!missing.output);
    QVERIFY(missing.error && !missing.error->isEmpty());
    QVERIFY(!missing.succeeded());

    const exec::CommandResult silent = runner.run(QStringLiteral("true"), {});
    QCOMPARE(silent.output, std::optional<QString>(QString()));
    QCOMPARE(silent.exitStatus, 0);
    QVERIFY(silent.succeeded());
}

void PlatformTest::runnerKeepsEachArgumentWhole()
{
    exec::ProcessRunner runner;
    const QStringList hostile{QStringLiteral("a b"),     QStringLiteral("$(touch pwned)"),
                              QStringLiteral("`id`;|&"), QStringLiteral("\"'\\"),
                              QStringLiteral("-n"),      QString()};
    const exec::CommandResult result =
        runner.run(QStringLiteral("printf"), QStringList{QStringLiteral("[%s]\\n")} + hostile);
    QCOMPARE(result.output,
             std::optional<QString>(QStringLiteral("[a b]\n[$(touch pwned)]\n[`id`;|&]\n[\"'\\]\n[-n]\n[]\n")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
}

void PlatformTest::runnerKeepsExitStatusAndErrorAndRunsInTheCLocale()
{
    qputenv("LC_ALL", "de_DE.UTF-8");
    exec::ProcessRunner runner;
    const exec::CommandResult result = runner.run(
        QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo \"$LC_ALL\"; echo oops >&2; exit 3")});
    QCOMPARE(result.output, std::optional<QString>(QStringLiteral("C\n")));
    QCOMPARE(result.error, std::optional<QString>(QStringLiteral("oops\n")));
    QCOMPARE(result.exitStatus, 3);
    QVERIFY(!result.succeeded());
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
