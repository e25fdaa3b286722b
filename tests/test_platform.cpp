// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "platform/ComputerName.h"
#include "platform/PrivateTempDir.h"
#include "support/Await.h"
#include "support/Files.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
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
    void nameWatchSeesTheMachineInfoFileMadeEditedAndRemoved();
    void nameWatchSeesTheKernelHostNameSet();
    void runnerTellsAbsentFromEmptyOutput();
    void runnerKeepsEachArgumentWhole();
    void runnerKeepsExitStatusAndErrorAndRunsInTheCLocale();
    void runnerAnswersFromTheEventLoopAndOnlyALiveCaller();
    void runnerStopsACommandAtItsTimeLimit();
    void childrenGetTheUsualOpenFileLimitBack();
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
        QVERIFY(writeFile(path, {}));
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
    QTest::newRow("escaped quote") << R"(PRETTY_HOSTNAME="Anna\'s \"PC\"")"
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

void PlatformTest::nameWatchSeesTheMachineInfoFileMadeEditedAndRemoved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("machine-info"));
    platform::ComputerNameWatch watch(file);
    QSignalSpy told(&watch, &platform::ComputerNameWatch::mayHaveChanged);

    // As hostnamectl writes it: a new file renamed over the place.
    const QString staged = dir.filePath(QStringLiteral(".machine-info.new"));
    QVERIFY(writeFile(staged, "PRETTY_HOSTNAME=\"Front Desk\"\n"));
    QVERIFY(QFile::rename(staged, file));
    QTRY_VERIFY(told.count() > 0);
    QCOMPARE(platform::computerName(file), QStringLiteral("Front Desk"));

    // As an editor may: the same file written again in place.
    told.clear();
    QFile same(file);
    QVERIFY(same.open(QIODevice::WriteOnly));
    same.write("PRETTY_HOSTNAME=\"Back Office\"\n");
    same.close();
    QTRY_VERIFY(told.count() > 0);
    QCOMPARE(platform::computerName(file), QStringLiteral("Back Office"));

    told.clear();
    QVERIFY(QFile::remove(file));
    QTRY_VERIFY(told.count() > 0);
    QCOMPARE(platform::computerName(file), QSysInfo::machineHostName());
}

void PlatformTest::nameWatchSeesTheKernelHostNameSet()
{
    // In a host-name namespace of the test's own, so the machine keeps its name.
    if (::unshare(CLONE_NEWUTS) != 0)
        QSKIP(qPrintable(QStringLiteral("no host-name namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    platform::ComputerNameWatch watch(dir.filePath(QStringLiteral("machine-info")));
    QSignalSpy told(&watch, &platform::ComputerNameWatch::mayHaveChanged);
    const QByteArray name = "tarnova-renamed";
    QCOMPARE(::sethostname(name.constData(), name.size()), 0);
    QTRY_VERIFY(told.count() > 0);
    QCOMPARE(platform::computerName(dir.filePath(QStringLiteral("machine-info"))), QString::fromLatin1(name));
}

namespace {

exec::CommandResult runToEnd(exec::CommandRunner& runner, const QString& program, const QStringList& arguments,
                             std::chrono::milliseconds timeLimit = std::chrono::milliseconds::zero())
{
    QObject context;
    return await<exec::CommandResult>([&](auto done) { runner.start(program, arguments, &context, done, timeLimit); })
        .value_or(exec::CommandResult{std::nullopt, QStringLiteral("no answer"), -1, false});
}

} // namespace

void PlatformTest::runnerTellsAbsentFromEmptyOutput()
{
    exec::ProcessRunner runner;
    const exec::CommandResult missing = runToEnd(runner, QStringLiteral("/nonexistent/program"), {});
    QVERIFY(!missing.output);
    QVERIFY(missing.error && !missing.error->isEmpty());
    QVERIFY(!missing.succeeded());

    const exec::CommandResult silent = runToEnd(runner, QStringLiteral("true"), {});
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
        runToEnd(runner, QStringLiteral("printf"), QStringList{QStringLiteral("[%s]\\n")} + hostile);
    QCOMPARE(result.output,
             std::optional<QString>(QStringLiteral("[a b]\n[$(touch pwned)]\n[`id`;|&]\n[\"'\\]\n[-n]\n[]\n")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
}

void PlatformTest::runnerKeepsExitStatusAndErrorAndRunsInTheCLocale()
{
    qputenv("LC_ALL", "de_DE.UTF-8");
    exec::ProcessRunner runner;
    const exec::CommandResult result =
        runToEnd(runner, QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("echo \"$LC_ALL\"; echo oops >&2; exit 3")});
    QCOMPARE(result.output, std::optional<QString>(QStringLiteral("C\n")));
    QCOMPARE(result.error, std::optional<QString>(QStringLiteral("oops\n")));
    QCOMPARE(result.exitStatus, 3);
    QVERIFY(!result.succeeded());
}

void PlatformTest::runnerAnswersFromTheEventLoopAndOnlyALiveCaller()
{
    exec::ProcessRunner processes;
    exec::CommandRunner& runner = processes;
    bool answered = false;
    QObject caller;
    runner.start(QStringLiteral("/nonexistent/program"), {}, &caller,
                 [&](const exec::CommandResult&) { answered = true; });
    QVERIFY(!answered); // a failed start too arrives later, never inside start()
    QTRY_VERIFY(answered);

    bool late = false;
    auto gone = std::make_unique<QObject>();
    runner.start(QStringLiteral("true"), {}, gone.get(), [&](const exec::CommandResult&) { late = true; });
    gone.reset();
    const exec::CommandResult after = runToEnd(runner, QStringLiteral("sleep"), {QStringLiteral("0.2")});
    QVERIFY(after.succeeded());
    QVERIFY(!late);
}

void PlatformTest::runnerStopsACommandAtItsTimeLimit()
{
    exec::ProcessRunner runner;
    const exec::CommandResult hung =
        runToEnd(runner, QStringLiteral("sleep"), {QStringLiteral("60")}, std::chrono::milliseconds(200));
    QVERIFY(hung.timedOut);
    QVERIFY(!hung.output);
    QVERIFY(!hung.succeeded());

    const exec::CommandResult quick = runToEnd(runner, QStringLiteral("true"), {}, std::chrono::milliseconds(10000));
    QVERIFY(!quick.timedOut);
    QVERIFY(quick.succeeded());
}

void PlatformTest::childrenGetTheUsualOpenFileLimitBack()
{
    rlimit usual{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &usual), 0);
    rlimit lower = usual;
    lower.rlim_cur = std::min<rlim_t>(usual.rlim_cur, 200);
    exec::ProcessRunner runner;
    runner.setChildOpenFileLimit(lower);
    const exec::CommandResult result =
        runToEnd(runner, QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -n")});
    QCOMPARE(result.output, std::optional<QString>(QString::number(lower.rlim_cur) + QLatin1Char('\n')));
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
