// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeAdministratorShell.h"
#include "fakes/FakeRunner.h"
#include "printers/PrintSystem.h"
#include "printers/QueueInstaller.h"

#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Checks how a chosen printer gets its queue, first as a pure plan and then as the command handed
// to an administrator shell. The plan tests pass listing text straight to queuePlan and compare
// the arguments it returns, where an empty optional means there is nothing to run. The install
// tests put a real PrintSystem and QueueInstaller between a fake runner, which answers lpstat, and
// a fake shell, which records the lines it gets and returns prepared outcomes. The result comes
// through a callback, so these tests wait for it before they look at what the fakes recorded.
const QString lpstatT = QStringLiteral("/usr/bin/lpstat");
// The display name has spaces and the queue name has none. The expected arguments below quote both
// the queue name and a description with its spaces taken out: "HP LaserJet 1020" becomes
// 'HPLaserJet1020'.
const availablePrinter hp(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/1020"),
                          QStringLiteral("HPLaserJet1020Tar"));
// To count as in place, the listed address must match the one a creation would set, with &Opt=BXVG
// after the printer's own address.
const QString hpInPlace = QStringLiteral("device for HPLaserJet1020Tar: vusb://HP/1020&Opt=BXVG\n");
const QString oldListed = QStringLiteral("device for OldTar: vusb://Old/1&Opt=BXVG\n");
// These are the arguments after the lpadmin path, which the caller puts in front. The quotes are
// part of the expected text because the whole is one shell line: a bare & in the address would end
// the command there.
const QStringList creation = {"-p", "'HPLaserJet1020Tar'", "-v", "'vusb://HP/1020&Opt=BXVG'", "-L", "'OfficeMac'",
                              "-D", "'HPLaserJet1020'",    "-o", "printer-is-shared=false",   "-E"};
// The && makes the removal depend on the creation's success, so a failed creation leaves the
// previous queue alone. As a second command on the same line it needs its own lpadmin path.
const QStringList thenRemoval = {"&&", "/usr/sbin/lpadmin", "-x", "'OldTar'"};

} // namespace

// What giving the chosen printer its queue takes, planned from the print system's listing, and the one administrator
// line that carries it out.
class QueueInstallerTest : public QObject
{
    Q_OBJECT

private slots:
    void planFollowsTheListing_data();
    void planFollowsTheListing();
    void listingIsAskedForOnlyWithAPreviousPrinter_data();
    void listingIsAskedForOnlyWithAPreviousPrinter();
    void failedLineReportsItsDescription_data();
    void failedLineReportsItsDescription();
};

void QueueInstallerTest::planFollowsTheListing_data()
{
    QTest::addColumn<std::optional<QString>>("previous");
    QTest::addColumn<QString>("listing");
    QTest::addColumn<std::optional<QStringList>>("plan");
    const std::optional<QString> old = QStringLiteral("OldTar");
    const std::optional<QString> none;
    QTest::newRow("a first choice creates, even a queue in place") << none << hpInPlace << std::optional(creation);
    QTest::newRow("listed previous goes once the new one is made")
        << old << oldListed << std::optional(creation + thenRemoval);
    QTest::newRow("unlisted previous is left alone") << old << QString() << std::optional(creation);
    // The name has to match up to its colon. OldTarX begins with OldTar, so a plain prefix test
    // would plan the removal of a queue that isn't listed.
    QTest::newRow("a longer name's line is not the previous queue")
        << old << QStringLiteral("device for OldTarX: vusb://Old/1&Opt=BXVG\n") << std::optional(creation);
    // With nothing to create, the removal is the line's first command, so the plan starts at -x,
    // without && or a second program path.
    QTest::newRow("in place with a listed previous: only the removal")
        << old << hpInPlace + oldListed << std::optional(QStringList{"-x", "'OldTar'"});
    QTest::newRow("in place, previous gone: nothing") << old << hpInPlace << std::optional<QStringList>();
    QTest::newRow("the same printer again keeps its queue and jobs")
        << std::optional(hp.internalName) << hpInPlace << std::optional<QStringList>();
    // Previous and chosen share one queue name here. Adding the usual removal would delete the
    // queue that the first half of the line has just pointed at the new device.
    QTest::newRow("same name on another device is modified, not removed")
        << std::optional(hp.internalName) << QStringLiteral("device for HPLaserJet1020Tar: usb://HP/1020\n")
        << std::optional(creation);
}

// The plan depends on its arguments alone, so no runner, shell or event loop is needed. Comparing
// optionals also tells "nothing to do" from an empty list of arguments.
void QueueInstallerTest::planFollowsTheListing()
{
    QFETCH(std::optional<QString>, previous);
    QFETCH(QString, listing);
    QFETCH(std::optional<QStringList>, plan);
    QCOMPARE(printers::queuePlan(listing, previous, hp, QStringLiteral("Office Mac")), plan);
}

// The columns tie the number of lpstat calls to the lines sent to the shell. A queue already in
// place costs one listing and no line, so no administrator line is asked for when nothing would
// change.
void QueueInstallerTest::listingIsAskedForOnlyWithAPreviousPrinter_data()
{
    QTest::addColumn<std::optional<QString>>("previous");
    QTest::addColumn<qsizetype>("listings");
    QTest::addColumn<QStringList>("lines");
    const QString create = QStringLiteral("/usr/sbin/lpadmin ") + creation.join(QLatin1Char(' '));
    QTest::newRow("first choice") << std::optional<QString>() << qsizetype(0) << QStringList{create};
    QTest::newRow("queue in place") << std::optional(hp.internalName) << qsizetype(1) << QStringList();
    QTest::newRow("previous listed") << std::optional(QStringLiteral("OldTar")) << qsizetype(1)
                                     << QStringList{create + QLatin1Char(' ') + thenRemoval.join(QLatin1Char(' '))};
}

void QueueInstallerTest::listingIsAskedForOnlyWithAPreviousPrinter()
{
    QFETCH(std::optional<QString>, previous);
    QFETCH(qsizetype, listings);
    QFETCH(QStringList, lines);
    // With no previous printer the comparison is false and oldListed is prepared, but the first
    // row expects zero calls, so that answer must go unused.
    FakeRunner runner;
    // The chosen printer's queue is in place unless the previous one is listed.
    runner.canned[lpstatT] = FakeRunner::output(previous == hp.internalName ? hpInPlace : oldListed);
    FakeAdministratorShell shell;
    printers::PrintSystem system(
        runner, QStringLiteral("vusb"), [](const QString&) {}, 5s);
    std::optional<bool> installed;
    printers::QueueInstaller(system, shell)
        .install(hp, previous, QStringLiteral("Office Mac"), &system,
                 [&](bool ok, const std::optional<QString>& description) {
                     // A failed check in here leaves just the lambda. The result then stays empty,
                     // and the wait below fails too.
                     QVERIFY(!description);
                     installed = ok;
                 });
    QTRY_VERIFY(installed.has_value());
    QVERIFY(*installed);
    QCOMPARE(runner.callsOf(lpstatT).size(), listings);
    // Without this guard, at(0) would read past the end of an empty call list in the row that
    // expects no listing.
    if (listings > 0)
        QCOMPARE(runner.callsOf(lpstatT).at(0).arguments, QStringList{"-t"});
    QCOMPARE(shell.lines, lines);
}

// The three rows cover the ways a failure is described: -128 gets a fixed sentence in place of the
// shell's words, another code passes its message on unchanged, and a missing message stays missing
// rather than becoming an empty string.
void QueueInstallerTest::failedLineReportsItsDescription_data()
{
    QTest::addColumn<platform::ShellOutcome>("outcome");
    QTest::addColumn<std::optional<QString>>("description");
    QTest::newRow("password prompt dismissed")
        << FakeAdministratorShell::failure(-128, QStringLiteral("Request dismissed"))
        << std::optional(QStringLiteral("The administrator password is required to do this."));
    QTest::newRow("lpadmin refuses")
        << FakeAdministratorShell::failure(1, QStringLiteral("lpadmin: Printer name can only contain printable "
                                                             "characters."))
        << std::optional(QStringLiteral("lpadmin: Printer name can only contain printable characters."));
    QTest::newRow("nothing said") << FakeAdministratorShell::failure(1, std::nullopt) << std::optional<QString>();
}

void QueueInstallerTest::failedLineReportsItsDescription()
{
    QFETCH(platform::ShellOutcome, outcome);
    QFETCH(std::optional<QString>, description);
    FakeRunner runner;
    FakeAdministratorShell shell;
    // One outcome is enough: with no previous printer the plan is a single creation line, and no
    // listing is asked for, so the runner needs no prepared answer.
    shell.outcomes = {outcome};
    printers::PrintSystem system(
        runner, QStringLiteral("vusb"), [](const QString&) {}, 5s);
    std::optional<std::pair<bool, std::optional<QString>>> result;
    printers::QueueInstaller(system, shell)
        .install(hp, std::nullopt, QStringLiteral("Office Mac"), &system,
                 [&](bool ok, const std::optional<QString>& said) {
                     result = {ok, said};
                 });
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->first, false);
    QCOMPARE(result->second, description);
}

// The guiless main still sets up a core application, whose event loop the QTRY checks run while
// they wait.
QTEST_GUILESS_MAIN(QueueInstallerTest)
#include "test_queueinstaller.moc"
