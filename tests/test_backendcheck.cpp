// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeAdministratorShell.h"
#include "fakes/FakeRunner.h"
#include "printers/BackendCheck.h"
#include "printers/BackendInstall.h"
#include "support/Files.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs printers::BackendCheck on real files in a temporary folder, while the package query and the
// administrator's shell are played by fakes. init() gives each data row a fresh folder holding a
// carried file and no installed copy. A test then shapes the installed copy and the canned answers
// and calls check(), which starts the work and waits until it is over. The expectations are read
// from what the fakes and the two callbacks recorded, so anything a test prepares has to be in
// place before check().
const QString dpkgQuery = QStringLiteral("/usr/bin/dpkg-query");

// What lies at m_target when the check starts. Missing needs no step of its own, since init()
// makes the target's folder but no file in it.
enum class Installed {
    Missing,
    Same,
    Differs,
};

// Which answer is canned for dpkg-query: exit status 1 with no output, a line naming the path, or
// a run that timed out.
enum class Package {
    None,
    Owns,
    NoAnswer,
};

exec::CommandResult timedOut()
{
    exec::CommandResult result;
    result.timedOut = true;
    return result;
}

} // namespace

// Lets the data tables carry the enums as column values. The macro has to stand outside the
// unnamed namespace and after the enums.
Q_DECLARE_METATYPE(Installed)
Q_DECLARE_METATYPE(Package)

// Whether the print system's copy of the vendor backend is replaced, against a stand-in shell and package query: only
// a copy that is missing, or differs and belongs to no package, is.
class BackendCheckTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void onlyAMissingOrStaleUnpackagedCopyIsReplaced_data();
    void onlyAMissingOrStaleUnpackagedCopyIsReplaced();
    void withoutACarriedFileNothingHappens();
    void failedReplacementSaysWhy_data();
    void failedReplacementSaysWhy();

private:
    // Runs the check and waits until everything it started has answered.
    void check();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_source;
    QString m_target;
    // Lives as long as the test object, unlike the folder and the shell, so init() has to empty
    // its calls and canned answers between rows.
    FakeRunner m_runner;
    std::unique_ptr<FakeAdministratorShell> m_shell;
    QStringList m_diagnostics;
    QStringList m_failures;
};

void BackendCheckTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_source = m_dir->filePath(QStringLiteral("carried/vusb"));
    m_target = m_dir->filePath(QStringLiteral("backend/vusb"));
    QVERIFY(QDir().mkpath(QFileInfo(m_source).path()));
    QVERIFY(QDir().mkpath(QFileInfo(m_target).path()));
    // The installed copy is compared with these 17 bytes: the Same rows write them again, the
    // Differs rows only the first 14.
    writeFile(m_source, "#!/bin/sh\nexit 0\n", programMode);
    m_runner.calls.clear();
    m_runner.canned.clear();
    m_shell = std::make_unique<FakeAdministratorShell>();
    m_diagnostics.clear();
    m_failures.clear();
}

void BackendCheckTest::check()
{
    // Has to watch before the check starts, or an answer that came early would be missing from the
    // count below.
    QSignalSpy answered(m_shell.get(), &FakeAdministratorShell::answered);
    // The BackendCheck is a temporary that is gone at the end of this statement, before the waits
    // below. The callbacks write to lists of the test object, which outlive it.
    printers::BackendCheck(m_runner, *m_shell, [this](const QString& line) {
        m_diagnostics.append(line);
    }).check(m_source, m_target, m_shell.get(), [this](const QString& why) { m_failures.append(why); });
    // The query is waited for first, because its answer decides whether a shell line follows. With
    // no shell line the next wait compares 0 with 0 and ends at once.
    QTRY_VERIFY(m_runner.settled());
    QTRY_COMPARE(answered.size(), m_shell->lines.size());
}

void BackendCheckTest::onlyAMissingOrStaleUnpackagedCopyIsReplaced_data()
{
    QTest::addColumn<Installed>("installed");
    QTest::addColumn<Package>("package");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("replaced");
    // A package owning the path makes no difference here: with no file there, dpkg-query is not
    // run at all.
    QTest::newRow("missing is copied without asking") << Installed::Missing << Package::Owns << false << true;
    QTest::newRow("the same bytes stay") << Installed::Same << Package::None << false << false;
    QTest::newRow("a stale copy of no package is replaced") << Installed::Differs << Package::None << true << true;
    QTest::newRow("a package's copy is the package's") << Installed::Differs << Package::Owns << true << false;
    QTest::newRow("no answer about the package leaves it") << Installed::Differs << Package::NoAnswer << true << false;
}

void BackendCheckTest::onlyAMissingOrStaleUnpackagedCopyIsReplaced()
{
    QFETCH(Installed, installed);
    QFETCH(Package, package);
    QFETCH(bool, asked);
    QFETCH(bool, replaced);
    if (installed == Installed::Same)
        writeFile(m_target, "#!/bin/sh\nexit 0\n", programMode);
    else if (installed == Installed::Differs)
        writeFile(m_target, "#!/bin/sh\nexit", programMode);
    // The answer is canned even for rows that expect no query; the count of calls below is what
    // shows that none was made.
    switch (package) {
    case Package::None:
        // dpkg-query finds no package holding the path.
        m_runner.canned[dpkgQuery] = FakeRunner::output(QString(), 1);
        break;
    case Package::Owns:
        m_runner.canned[dpkgQuery] = FakeRunner::output(QStringLiteral("velmora-driver: ") + m_target + '\n');
        break;
    case Package::NoAnswer:
        m_runner.canned[dpkgQuery] = timedOut();
        break;
    }
    check();
    QCOMPARE(m_runner.callsOf(dpkgQuery).size(), asked ? 1 : 0);
    // Reading call 0 relies on the comparison above, which ends the test unless exactly one query
    // was made.
    if (asked)
        QCOMPARE(m_runner.calls.at(0).arguments, (QStringList{"-S", m_target}));
    // The arguments come from the same function the app provides for this, so the test fixes that
    // they reach the shell behind /bin/cp, not what they are.
    const QString line =
        QStringLiteral("/bin/cp ") + printers::backendInstallArguments(m_source, m_target).join(QLatin1Char(' '));
    QCOMPARE(m_shell->lines, replaced ? QStringList{line} : QStringList());
    const QStringList said{dpkgQuery + QStringLiteral(" -S ") + m_target +
                           QStringLiteral(" gave no answer in time and was stopped")};
    // A query that ran out of time is the one case that leaves a diagnostic line; finding no
    // package is an ordinary answer and leaves none.
    QCOMPARE(m_diagnostics, package == Package::NoAnswer && asked ? said : QStringList());
    QVERIFY(m_failures.isEmpty());
}

void BackendCheckTest::withoutACarriedFileNothingHappens()
{
    // The target is missing too, which would otherwise call for a copy, so the absent source alone
    // has to stop it. The second round repeats this with an empty source path.
    QFile::remove(m_source);
    check();
    m_source.clear();
    check();
    QVERIFY(m_runner.calls.isEmpty());
    QVERIFY(m_shell->lines.isEmpty());
}

void BackendCheckTest::failedReplacementSaysWhy_data()
{
    QTest::addColumn<platform::ShellOutcome>("outcome");
    QTest::addColumn<QStringList>("failures");
    // Status -128 gives the app's own sentence in place of the shell's text, while status 1 passes
    // the shell's text on unchanged.
    QTest::newRow("cancelled prompt") << FakeAdministratorShell::failure(-128, QStringLiteral("Request dismissed"))
                                      << QStringList{"The administrator password is required to do this."};
    QTest::newRow("a step fails") << FakeAdministratorShell::failure(1, QStringLiteral("chmod: cannot access 'x'"))
                                  << QStringList{"chmod: cannot access 'x'"};
    // A failure without any text reports nothing, so the failures look the same as after a
    // success.
    QTest::newRow("nothing said") << FakeAdministratorShell::failure(1, std::nullopt) << QStringList();
    QTest::newRow("success") << FakeAdministratorShell::output(QString()) << QStringList();
}

void BackendCheckTest::failedReplacementSaysWhy()
{
    QFETCH(platform::ShellOutcome, outcome);
    QFETCH(QStringList, failures);
    // Set after init() has made the new shell. The target is missing, so the check goes straight
    // to the copy and meets this outcome.
    m_shell->outcomes = {outcome};
    check();
    // One line in every row: a failed copy is not tried again.
    QCOMPARE(m_shell->lines.size(), 1);
    QCOMPARE(m_failures, failures);
}

QTEST_GUILESS_MAIN(BackendCheckTest)
#include "test_backendcheck.moc"
