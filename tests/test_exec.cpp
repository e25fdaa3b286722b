// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/ShellQuote.h"
#include "exec/helper.h"
#include "fakes/FakeAdministratorShell.h"
#include "platform/AppleScripts.h"
#include "platform/ErrorNumbers.h"
#include "platform/Factory.h"
#include "support/Files.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>

// Tests how a command runs with administrator rights, from composing the shell line to the answer
// handed to the caller. Some tests use a fake shell that records lines and plays back prepared
// outcomes; the others use the real one, either set up as already root or given a small script in
// place of pkexec. A test passes a context object and an Answer's callback to
// helper::runProcessAsAdministrator, then lets the event loop run until the awaited effect shows.
// The metatype declarations let these types serve as columns in the data tables.
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(platform::ShellOutcome)

namespace {

// What one administrator run handed to its callback.
struct Answer
{
    // A count rather than a flag, so a test can tell an answer that has not come yet from one that
    // came twice.
    int calls = 0;
    bool ok = false;
    QString output;
    std::optional<QString> description;

    helper::AdministratorDone callback()
    {
        // The callback holds a pointer to this Answer, so the object must stay where it is until
        // the answer has come or can no longer come.
        return [this](bool gotOk, const QString& gotOutput, const std::optional<QString>& gotDescription) {
            ++calls;
            ok = gotOk;
            output = gotOutput;
            description = gotDescription;
        };
    }
};

// Shell text that waits until `path` exists: a password dialog the user has not answered yet. It gives up after about
// twenty seconds, so a shell that waits inside run() fails the test instead of hanging it.
QString waitForFile(const QString& path)
{
    // 1000 rounds of 0.02 seconds make the twenty seconds. When the loop gives up it ends like an
    // answered wait, and whatever follows it in the line still runs.
    return QStringLiteral("i=0; while [ ! -e %1 ] && [ $i -lt 1000 ]; do sleep 0.02; i=$((i+1)); done")
        .arg(exec::shellQuote(path));
}

} // namespace

// The administrator line and its script text, how failures map to descriptions, and the shell line that reaches
// /bin/sh, directly as root or through pkexec, without holding up the event loop.
class ExecTest : public QObject
{
    Q_OBJECT

private slots:
    void administratorLineAndScriptAreComposedExactly_data();
    void administratorLineAndScriptAreComposedExactly();
    void failuresMapToDescriptions_data();
    void failuresMapToDescriptions();
    void successGivesTheOutputAndFailureTheDescription();
    void answerComesFromTheEventLoopOnlyWhileTheContextLives_data();
    void answerComesFromTheEventLoopOnlyWhileTheContextLives();
    void hostileValueReachesTheProgramAsOneArgument_data();
    void hostileValueReachesTheProgramAsOneArgument();
    void callerQuotesAndBackslashesReachTheShell();
    void outcomesAreReported_data();
    void outcomesAreReported();
    void openPromptLeavesTheEventLoopRunning();
    void linesRunOneAtATimeInOrder();
    void anOpenPromptEndsWithTheApp();

private:
    std::unique_ptr<platform::AdministratorShell> rootShell() const;
    // A stand-in for pkexec running `body`; pkexec runs its arguments as root and passes the command's status through.
    std::unique_ptr<platform::AdministratorShell> pkexecShell(const QString& body) const;
    // One directory serves all tests of the run, so a test that waits for or checks a marker file
    // removes any old one first.
    QTemporaryDir m_dir;
};

std::unique_ptr<platform::AdministratorShell> ExecTest::rootShell() const
{
    platform::AdministratorShellSettings settings;
    // This only tells the shell not to go through pkexec; the commands run with whatever rights
    // the test process has.
    settings.alreadyRoot = true;
    return platform::makeAdministratorShell(settings);
}

std::unique_ptr<platform::AdministratorShell> ExecTest::pkexecShell(const QString& body) const
{
    const QString pkexec = m_dir.filePath(QStringLiteral("pkexec"));
    // The owner's execute permission is needed for the script to be started as a program. Each
    // call overwrites the same file, and a failed write gives a null shell that callers check for.
    if (!writeFile(pkexec, "#!/bin/sh\n" + body.toUtf8() + "\n",
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return nullptr;
    platform::AdministratorShellSettings settings;
    settings.pkexec = pkexec;
    return platform::makeAdministratorShell(settings);
}

void ExecTest::administratorLineAndScriptAreComposedExactly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("script");
    QTest::newRow("no arguments end in one blank") << "/bin/cp" << QStringList() << "/bin/cp "
                                                   << R"(do shell script "/bin/cp " with administrator privileges)";
    // Arguments reach the line as they are, so the ";" would separate commands in a shell. Callers
    // that pass arbitrary values must quote them with exec::shellQuote first.
    QTest::newRow("arguments joined by single blanks, unquoted")
        << "/usr/sbin/lpadmin" << QStringList{"-x", "A B", ";", "-p"} << "/usr/sbin/lpadmin -x A B ; -p"
        << R"(do shell script "/usr/sbin/lpadmin -x A B ; -p" with administrator privileges)";
    // The order matters: if quotes were escaped first, their new backslashes would be doubled too,
    // and the quote would end the script's string early.
    QTest::newRow("backslashes doubled before quotes are escaped")
        << "/bin/echo" << QStringList{R"("a\b")"} << R"(/bin/echo "a\b")"
        << R"(do shell script "/bin/echo \"a\\b\"" with administrator privileges)";
}

void ExecTest::administratorLineAndScriptAreComposedExactly()
{
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(QString, line);
    QFETCH(QString, script);
    FakeAdministratorShell shell;
    QObject context;
    Answer answer;
    helper::runProcessAsAdministrator(shell, path, arguments, &context, answer.callback());
    // The line is recorded during the call itself, while the answer comes later through the event
    // loop and has to be waited for.
    QCOMPARE(shell.lines, QStringList{line});
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(answer.ok);
    QCOMPARE(platform::administratorScript(line), script);
}

void ExecTest::failuresMapToDescriptions_data()
{
    QTest::addColumn<platform::ShellOutcome>("outcome");
    QTest::addColumn<std::optional<QString>>("description");
    const std::optional<QString> none;
    // The cancel number decides here: its fixed text replaces the message, and the next row gives
    // the same text with no message at all.
    QTest::newRow("cancel has a fixed text")
        << FakeAdministratorShell::failure(platform::errors::userCanceled, QStringLiteral("User canceled."))
        << std::optional<QString>("The administrator password is required to do this.");
    QTest::newRow("cancel without message")
        << FakeAdministratorShell::failure(platform::errors::userCanceled, std::nullopt)
        << std::optional<QString>("The administrator password is required to do this.");
    QTest::newRow("message without number")
        << FakeAdministratorShell::failure(std::nullopt, QStringLiteral("lpadmin: Bad device-uri"))
        << std::optional<QString>("lpadmin: Bad device-uri");
    QTest::newRow("other number keeps the message")
        << FakeAdministratorShell::failure(1, QStringLiteral("failed")) << std::optional<QString>("failed");
    // A number alone gives no description rather than an invented one, just like a failure without
    // an error record.
    QTest::newRow("number without message") << FakeAdministratorShell::failure(1, std::nullopt) << none;
    QTest::newRow("no error record") << FakeAdministratorShell::noRecord() << none;
}

void ExecTest::failuresMapToDescriptions()
{
    QFETCH(platform::ShellOutcome, outcome);
    QFETCH(std::optional<QString>, description);
    // Login items map their failures directly; administrator commands on the way back from the shell.
    QCOMPARE(exec::errorDescription(outcome.error), description);

    FakeAdministratorShell shell;
    shell.outcomes = {outcome};
    QObject context;
    Answer answer;
    // The old text makes the rows without a description meaningful: the callback must really have
    // cleared it.
    answer.description = QStringLiteral("from before");
    helper::runProcessAsAdministrator(shell, QStringLiteral("/bin/true"), {}, &context, answer.callback());
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(!answer.ok);
    QCOMPARE(answer.description, description);
}

void ExecTest::successGivesTheOutputAndFailureTheDescription()
{
    FakeAdministratorShell shell;
    // The fake hands out its outcomes in order, one for each run.
    shell.outcomes = {FakeAdministratorShell::output(QStringLiteral("done\n")),
                      FakeAdministratorShell::failure(5, QStringLiteral("no"))};
    QObject context;
    Answer first;
    Answer second;
    helper::runProcessAsAdministrator(shell, QStringLiteral("/bin/true"), {}, &context, first.callback());
    helper::runProcessAsAdministrator(shell, QStringLiteral("/bin/true"), {}, &context, second.callback());
    // Waiting for the second answer is enough, because the first must have come by then.
    QTRY_COMPARE(second.calls, 1);
    QCOMPARE(first.calls, 1);
    QVERIFY(first.ok);
    QCOMPARE(first.output, QStringLiteral("done\n"));
    QCOMPARE(first.description, std::nullopt);
    QVERIFY(!second.ok);
    // Output and description exclude each other: a failure leaves the output empty, as success
    // leaves the description unset.
    QCOMPARE(second.output, QString());
    QCOMPARE(second.description, std::optional<QString>(QStringLiteral("no")));
}

void ExecTest::answerComesFromTheEventLoopOnlyWhileTheContextLives_data()
{
    QTest::addColumn<QString>("pkexec");
    QTest::addColumn<bool>("ok");
    // An empty value picks the root shell and "missing" a path that does not exist; other text
    // becomes the body of the pkexec script.
    QTest::newRow("as root") << QString() << true;
    // exec replaces the script with the command it was given, so output and exit status pass
    // through unchanged.
    QTest::newRow("through pkexec") << R"(exec "$@")" << true;
    QTest::newRow("pkexec cannot be started") << "missing" << false;
}

void ExecTest::answerComesFromTheEventLoopOnlyWhileTheContextLives()
{
    QFETCH(QString, pkexec);
    QFETCH(bool, ok);
    std::unique_ptr<platform::AdministratorShell> shell;
    if (pkexec.isEmpty()) {
        shell = rootShell();
    } else if (pkexec == QLatin1String("missing")) {
        platform::AdministratorShellSettings settings;
        settings.pkexec = m_dir.filePath(QStringLiteral("no-such-pkexec"));
        shell = platform::makeAdministratorShell(settings);
    } else {
        shell = pkexecShell(pkexec);
    }
    QVERIFY(shell);

    auto gone = std::make_unique<QObject>();
    Answer unwanted;
    helper::runProcessAsAdministrator(*shell, QStringLiteral("/bin/echo"), {QStringLiteral("one")}, gone.get(),
                                      unwanted.callback());
    // The context is destroyed before the event loop gets a turn, so its answer must be dropped
    // even though the command was handed over.
    gone.reset();
    QObject context;
    Answer answer;
    helper::runProcessAsAdministrator(*shell, QStringLiteral("/bin/echo"), {QStringLiteral("two")}, &context,
                                      answer.callback());
    // No answer may come from inside the call, not even when pkexec cannot be started, so callers
    // can finish their own setup first.
    QCOMPARE(answer.calls, 0);
    QTRY_COMPARE(answer.calls, 1);
    QCOMPARE(answer.ok, ok);
    if (ok)
        QCOMPARE(answer.output, QStringLiteral("two\n"));
    else
        QVERIFY(answer.description && !answer.description->isEmpty());
    // The first line ran before the second; its caller was gone by then.
    QCOMPARE(unwanted.calls, 0);
}

void ExecTest::hostileValueReachesTheProgramAsOneArgument_data()
{
    QTest::addColumn<QString>("value");
    // %1 is a file that exists only if something other than the program ran.
    QTest::newRow("single quote") << "it's 'quoted'";
    QTest::newRow("double quotes") << R"(say "hi" "")";
    QTest::newRow("command substitution") << "$(touch %1)";
    QTest::newRow("back quotes") << "`touch %1`";
    QTest::newRow("semicolon") << "a; touch %1";
    // Device addresses can contain "&", which unquoted would put the first part in the background
    // and run the rest as a command.
    QTest::newRow("ampersand") << "vusb://x?a=1&touch %1";
    QTest::newRow("pipe") << "a | touch %1";
    QTest::newRow("blanks") << "  two  blanks  ";
    QTest::newRow("backslashes") << R"(a\b\\c\'d\"e\)";
    QTest::newRow("newline") << "first\ntouch %1";
    QTest::newRow("leading dash") << "-x --help";
    QTest::newRow("dollar variable") << "$HOME ${PATH} $1";
    QTest::newRow("empty") << "";
}

void ExecTest::hostileValueReachesTheProgramAsOneArgument()
{
    QFETCH(QString, value);
    const QString canary = m_dir.filePath(QStringLiteral("ran"));
    // A file left by an earlier row would look like an escape from the quoting in this one.
    QFile::remove(canary);
    // Only rows with the marker are filled in, since arg() on a text without one prints a warning.
    if (value.contains(QLatin1String("%1")))
        value = value.arg(canary);
    const auto shell = rootShell();
    QObject context;
    Answer answer;
    // The format is quoted too, because "<" and ">" would be redirections. printf repeats its
    // format for further arguments, so a value split in two would show up as two bracketed groups.
    helper::runProcessAsAdministrator(*shell, QStringLiteral("/usr/bin/printf"),
                                      {QStringLiteral("'<%s>'"), exec::shellQuote(value)}, &context, answer.callback());
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(answer.ok);
    QCOMPARE(answer.output, QLatin1Char('<') + value + QLatin1Char('>'));
    QVERIFY(!QFile::exists(canary));
}

void ExecTest::callerQuotesAndBackslashesReachTheShell()
{
    // The caller's own double quotes group words for the shell; a backslash reaches it as one backslash.
    const auto shell = rootShell();
    QObject context;
    Answer answer;
    // The shell sees '<%s>' "a b" c 'd\e' and passes three values, which printf shows as three
    // groups.
    helper::runProcessAsAdministrator(
        *shell, QStringLiteral("/usr/bin/printf"),
        {QStringLiteral("'<%s>'"), QStringLiteral("\"a b\""), QStringLiteral("c"), QStringLiteral("'d\\e'")}, &context,
        answer.callback());
    QTRY_COMPARE(answer.calls, 1);
    QVERIFY(answer.ok);
    QCOMPARE(answer.output, QStringLiteral("<a b><c><d\\e>"));
}

void ExecTest::outcomesAreReported_data()
{
    QTest::addColumn<QString>("standIn"); // empty: the process is already root
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");
    // pkexec uses status 126 for a dismissed dialog, which becomes the cancel text instead of the
    // error output.
    QTest::newRow("dismissed dialog is a cancel")
        << "echo 'Error executing command as another user: Request dismissed' >&2; exit 126"
        << "exit" << QStringList{"x"} << false << "The administrator password is required to do this.";
    QTest::newRow("not authorized") << "echo 'Error executing command as another user: Not authorized' >&2; exit 127"
                                    << "exit" << QStringList{"x"} << false
                                    << "Error executing command as another user: Not authorized";
    QTest::newRow("exit status without error text")
        << R"(exec "$@")"
        << "exit" << QStringList{"3"} << false << "The command exited with status 3.";
    QTest::newRow("command output comes back") << R"(exec "$@")"
                                               << "/bin/echo" << QStringList{"hello"} << true << "hello\n";
    // The shell replaces $$ with its own process number and so kills itself, which gives an end by
    // signal instead of an exit status.
    QTest::newRow("killed command") << R"(exec "$@")"
                                    << "kill" << QStringList{"-9", "$$"} << false << "The command was stopped.";
    // Without pkexec, 126 has no special meaning and is reported like any other status, unlike in
    // the first row.
    QTest::newRow("as root, status 126 is the command's own")
        << QString() << "exit" << QStringList{"126"} << false << "The command exited with status 126.";
    // The pieces join to a line that writes the padded text to standard error and exits with 1.
    QTest::newRow("as root, error text trimmed")
        << QString() << "echo" << QStringList{"'  no such queue  '", ">&2;", "exit", "1"} << false << "no such queue";
    QTest::newRow("as root, empty output") << QString() << "/bin/true" << QStringList() << true << "";
}

void ExecTest::outcomesAreReported()
{
    QFETCH(QString, standIn);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    const auto shell = standIn.isEmpty() ? rootShell() : pkexecShell(standIn);
    QVERIFY(shell);
    QObject context;
    Answer answer;
    helper::runProcessAsAdministrator(*shell, program, arguments, &context, answer.callback());
    QTRY_COMPARE(answer.calls, 1);
    QCOMPARE(answer.ok, ok);
    // One column holds the expected output or description, depending on ok; "(none)" makes a
    // missing description show as a plain mismatch.
    QCOMPARE(ok ? answer.output : answer.description.value_or(QStringLiteral("(none)")), result);
}

void ExecTest::openPromptLeavesTheEventLoopRunning()
{
    // The stand-in stays, like an open password dialog, until a file appears; a timer of ours makes it.
    const QString answered = m_dir.filePath(QStringLiteral("prompt-answered"));
    QFile::remove(answered);
    const auto shell = pkexecShell(waitForFile(answered) + QStringLiteral("; exec \"$@\""));
    QVERIFY(shell);
    QObject context;
    Answer answer;
    helper::runProcessAsAdministrator(*shell, QStringLiteral("/bin/echo"), {QStringLiteral("installed")}, &context,
                                      answer.callback());

    QTimer tick;
    int ticks = 0;
    // Stays at -1 if the timer does not reach its third tick, so a blocked event loop cannot pass
    // for an answer count of 0.
    int callsBeforeTheAnswer = -1;
    connect(&tick, &QTimer::timeout, this, [&] {
        if (++ticks != 3)
            return;
        callsBeforeTheAnswer = answer.calls;
        // An empty file is enough, as the script looks only for its existence. The answer can come
        // only after this tick.
        writeFile(answered, {});
    });
    tick.start(10);
    QTRY_COMPARE(answer.calls, 1);
    QCOMPARE(callsBeforeTheAnswer, 0);
    QVERIFY(QFile::exists(answered));
    QVERIFY(answer.ok);
    QCOMPARE(answer.output, QStringLiteral("installed\n"));
}

void ExecTest::linesRunOneAtATimeInOrder()
{
    // The first line waits for a file; had the second started beside it, its word would come first.
    const QString go = m_dir.filePath(QStringLiteral("go"));
    const QString started = m_dir.filePath(QStringLiteral("started"));
    const QString log = m_dir.filePath(QStringLiteral("log"));
    for (const QString& file : {go, started, log})
        QFile::remove(file);
    const auto shell = rootShell();
    QObject context;
    Answer first;
    Answer second;
    // The paths are quoted for the inner shell, and the whole line is quoted once more below for
    // the outer one. arg() with three values fills them in a single pass, so inserted text is not
    // searched for markers.
    const QString firstLine = QStringLiteral("touch %1; %2; echo first >> %3")
                                  .arg(exec::shellQuote(started), waitForFile(go), exec::shellQuote(log));
    helper::runProcessAsAdministrator(*shell, QStringLiteral("/bin/sh"),
                                      {QStringLiteral("-c"), exec::shellQuote(firstLine)}, &context, first.callback());
    // The ">>" is left unquoted on purpose, so that the shell appends the word to the log.
    helper::runProcessAsAdministrator(*shell, QStringLiteral("echo"),
                                      {QStringLiteral("second >>"), exec::shellQuote(log)}, &context,
                                      second.callback());
    // Once this file exists the first line is running and held up, so the second must still be
    // waiting its turn.
    QTRY_VERIFY(QFile::exists(started));
    QCOMPARE(second.calls, 0);
    QFile release(go);
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();
    QTRY_COMPARE(second.calls, 1);
    QCOMPARE(first.calls, 1);
    QVERIFY(first.ok && second.ok);
    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("first\nsecond\n"));
}

void ExecTest::anOpenPromptEndsWithTheApp()
{
    // The prompt stand-in writes its process number and stays open; the shell goes away as it does at the app's end.
    const QString pidFile = m_dir.filePath(QStringLiteral("prompt-pid"));
    const QString never = m_dir.filePath(QStringLiteral("never-answered"));
    QFile::remove(pidFile);
    // $$ is the script's own process number, and the wait loop runs in that same process, so the
    // number stays valid while the prompt is open.
    auto shell = pkexecShell(QStringLiteral("echo $$ > %1; %2").arg(exec::shellQuote(pidFile), waitForFile(never)));
    QVERIFY(shell);
    QObject context;
    Answer answer;
    helper::runProcessAsAdministrator(*shell, QStringLiteral("/bin/true"), {}, &context, answer.callback());
    // The redirection creates the file before echo writes to it, so the test waits for content and
    // not just for existence.
    QTRY_VERIFY(QFileInfo(pidFile).size() > 0);
    QFile written(pidFile);
    QVERIFY(written.open(QIODevice::ReadOnly));
    bool isNumber = false;
    const pid_t prompt = written.readAll().trimmed().toInt(&isNumber);
    // Zero or a negative number would make kill() address a process group instead of this one
    // process.
    QVERIFY(isNumber && prompt > 0);

    // QProcess prints this warning when it is destroyed with its process still running, so the
    // shell has to end the prompt before letting go of it.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("Destroyed while process")));
    shell.reset();
    // Signal 0 only asks whether the process exists. A process that has ended but was not waited
    // for would still count, so ESRCH shows it was also collected.
    QCOMPARE(::kill(prompt, 0), -1);
    QCOMPARE(errno, ESRCH);
    // The context is still alive here, so it is the shell's end alone that keeps the answer from
    // being delivered.
    QCOMPARE(answer.calls, 0);
}

QTEST_GUILESS_MAIN(ExecTest)
#include "test_exec.moc"
