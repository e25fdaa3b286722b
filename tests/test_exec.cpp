#include "exec/ShellQuote.h"
#include "exec/helper.h"
#include "fakes/FakeScriptHost.h"
#include "platform/ScriptHostFactory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(std::optional<QString>)

// The administrator line and script texts, how failures map to descriptions, and the shell line that reaches /bin/sh.
class ExecTest : public QObject
{
    Q_OBJECT

private slots:
    void administratorScriptIsComposedExactly_data();
    void administratorScriptIsComposedExactly();
    void failuresMapToDescriptions_data();
    void failuresMapToDescriptions();
    void successKeepsTheDescriptionAndFailureKeepsTheOutput();
    void hostileValueReachesTheProgramAsOneArgument_data();
    void hostileValueReachesTheProgramAsOneArgument();
    void callerQuotesAndBackslashesReachTheShell();
    void pkexecOutcomesAreReported_data();
    void pkexecOutcomesAreReported();
    void unknownScriptIsRefused();

private:
    std::unique_ptr<exec::ScriptHost> rootHost(const QString& pkexec = QString()) const;
    QTemporaryDir m_dir;
};

std::unique_ptr<exec::ScriptHost> ExecTest::rootHost(const QString& pkexec) const
{
    platform::ScriptHostSettings settings;
    settings.autostartDir = m_dir.filePath(QStringLiteral("autostart"));
    settings.pkexec = pkexec;
    settings.alreadyRoot = pkexec.isEmpty();
    return platform::makeScriptHost(settings);
}

void ExecTest::administratorScriptIsComposedExactly_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("script");
    QTest::newRow("no arguments end in one blank")
        << "/bin/cp" << QStringList() << R"(do shell script "/bin/cp " with administrator privileges)";
    QTest::newRow("arguments joined by single blanks, unquoted")
        << "/usr/sbin/lpadmin" << QStringList{"-x", "A B", ";", "-p"}
        << R"(do shell script "/usr/sbin/lpadmin -x A B ; -p" with administrator privileges)";
    QTest::newRow("backslashes doubled before quotes are escaped")
        << "/bin/echo" << QStringList{R"("a\b")"}
        << R"(do shell script "/bin/echo \"a\\b\"" with administrator privileges)";
}

void ExecTest::administratorScriptIsComposedExactly()
{
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(QString, script);
    FakeScriptHost host;
    QString output;
    std::optional<QString> description;
    QVERIFY(helper::runProcessAsAdministrator(&host, path, arguments, output, description));
    QCOMPARE(host.scripts, QStringList{script});
}

void ExecTest::failuresMapToDescriptions_data()
{
    QTest::addColumn<exec::ScriptOutcome>("outcome");
    QTest::addColumn<std::optional<QString>>("description");
    const std::optional<QString> none;
    QTest::newRow("cancel has a fixed text")
        << FakeScriptHost::error(-128, QStringLiteral("User canceled."))
        << std::optional<QString>("The administrator password is required to do this.");
    QTest::newRow("cancel without message")
        << FakeScriptHost::error(-128, std::nullopt)
        << std::optional<QString>("The administrator password is required to do this.");
    QTest::newRow("message without number")
        << FakeScriptHost::error(std::nullopt, QStringLiteral("lpadmin: Bad device-uri"))
        << std::optional<QString>("lpadmin: Bad device-uri");
    QTest::newRow("other number keeps the message")
        << FakeScriptHost::error(1, QStringLiteral("failed")) << std::optional<QString>("failed");
    QTest::newRow("number without message") << FakeScriptHost::error(1, std::nullopt) << none;
    QTest::newRow("no error record") << FakeScriptHost::noRecord() << none;
}

void ExecTest::failuresMapToDescriptions()
{
    QFETCH(exec::ScriptOutcome, outcome);
    QFETCH(std::optional<QString>, description);
    for (const bool administrator : {false, true}) {
        FakeScriptHost host;
        host.replies = {outcome};
        std::optional<QString> got = QStringLiteral("from the caller");
        bool ok = true;
        if (administrator) {
            QString output;
            ok = helper::runProcessAsAdministrator(&host, QStringLiteral("/bin/true"), {}, output, got);
        } else {
            std::optional<exec::ScriptDescriptor> output;
            ok = helper::runApplescript(&host, QStringLiteral("x"), output, got);
        }
        QVERIFY(!ok);
        QCOMPARE(got, description);
    }
}

void ExecTest::successKeepsTheDescriptionAndFailureKeepsTheOutput()
{
    FakeScriptHost host;
    host.replies = {FakeScriptHost::text(QStringLiteral("done\n")), FakeScriptHost::error(5, QStringLiteral("no"))};
    QString output = QStringLiteral("before");
    std::optional<QString> description = QStringLiteral("kept");
    QVERIFY(helper::runProcessAsAdministrator(&host, QStringLiteral("/bin/true"), {}, output, description));
    QCOMPARE(output, QStringLiteral("done\n"));
    QCOMPARE(description, std::optional<QString>(QStringLiteral("kept")));
    QVERIFY(!helper::runProcessAsAdministrator(&host, QStringLiteral("/bin/true"), {}, output, description));
    QCOMPARE(output, QStringLiteral("done\n"));
    QCOMPARE(description, std::optional<QString>(QStringLiteral("no")));

    std::optional<exec::ScriptDescriptor> result;
    std::optional<QString> none;
    QVERIFY(!helper::runApplescript(nullptr, QStringLiteral("x"), result, none));
    QVERIFY(!result && !none);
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
    QFile::remove(canary);
    if (value.contains(QLatin1String("%1")))
        value = value.arg(canary);
    const auto host = rootHost();
    QString output;
    std::optional<QString> description;
    QVERIFY(helper::runProcessAsAdministrator(host.get(), QStringLiteral("/usr/bin/printf"),
                                              {QStringLiteral("'<%s>'"), exec::shellQuote(value)}, output,
                                              description));
    QCOMPARE(output, QLatin1Char('<') + value + QLatin1Char('>'));
    QVERIFY(!QFile::exists(canary));
}

void ExecTest::callerQuotesAndBackslashesReachTheShell()
{
    // The caller's own double quotes group words for the shell; a backslash reaches it as one backslash.
    const auto host = rootHost();
    QString output;
    std::optional<QString> description;
    QVERIFY(helper::runProcessAsAdministrator(
        host.get(), QStringLiteral("/usr/bin/printf"),
        {QStringLiteral("'<%s>'"), QStringLiteral("\"a b\""), QStringLiteral("c"), QStringLiteral("'d\\e'")}, output,
        description));
    QCOMPARE(output, QStringLiteral("<a b><c><d\\e>"));
}

void ExecTest::pkexecOutcomesAreReported_data()
{
    QTest::addColumn<QString>("standIn");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");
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
}

void ExecTest::pkexecOutcomesAreReported()
{
    QFETCH(QString, standIn);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    // A stand-in for pkexec: pkexec runs its arguments as root and passes the command's status through.
    const QString pkexec = m_dir.filePath(QStringLiteral("pkexec"));
    QFile file(pkexec);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("#!/bin/sh\n" + standIn.toUtf8() + "\n");
    file.close();
    QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const auto host = rootHost(pkexec);
    QString output;
    std::optional<QString> description;
    QCOMPARE(helper::runProcessAsAdministrator(host.get(), program, arguments, output, description), ok);
    QCOMPARE(ok ? output : description.value_or(QStringLiteral("(none)")), result);
}

void ExecTest::unknownScriptIsRefused()
{
    const auto host = rootHost();
    for (const QString& script :
         {QStringLiteral("do shell script \"echo \"x\"\" with administrator privileges"),
          QStringLiteral("do shell script \"echo x\""), QStringLiteral("tell application \"Finder\" to quit")}) {
        const exec::ScriptOutcome outcome = host->execute(script);
        QVERIFY2(!outcome.result, qPrintable(script));
        QVERIFY(outcome.error && outcome.error->message);
    }
}

QTEST_GUILESS_MAIN(ExecTest)
#include "test_exec.moc"
