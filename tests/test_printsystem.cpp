// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "fakes/FakeRunner.h"
#include "printers/PrintSystem.h"
#include "support/CupsFixture.h"
#include "support/Files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Checks that a PrintSystem answers listing and status requests through callbacks, that equal
// requests in flight share one command, and that requests for different queues do not. One case
// runs a scripted lpstat as a real process under a short time limit. The other two use a
// FakeRunner, which keeps back the commands named in its held list until release() lets them go,
// so the test decides when an answer arrives. The callbacks write to locals of the test, which
// then waits on those with the QTRY macros while the event loop runs.
const QString listing = QStringLiteral(R"(direct vusb://HP/1020 "HP LaserJet 1020" "HP LaserJet 1020" "" "")"
                                       "\n");

// Puts a stand-in `lpstat` first on the search path, for the life of the object.
class StandInLpstat
{
public:
    explicit StandInLpstat(const QByteArray& script) : m_saved(qgetenv("PATH"))
    {
        // The search along PATH passes over a file that may not be executed, so the mode matters
        // as much as the name.
        writeFile(m_dir.filePath(QStringLiteral("lpstat")), "#!/bin/sh\n" + script + "\n", programMode);
        // The former path stays behind the new directory, so the script can still find tools such
        // as sleep.
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ':' + m_saved);
    }
    // The body runs before m_dir is destroyed, so PATH stops naming the directory before it is
    // removed.
    ~StandInLpstat() { qputenv("PATH", m_saved); }

private:
    QTemporaryDir m_dir;
    QByteArray m_saved;
};

} // namespace

// Listings and status reads through the print system, none of which may hold the app.
class PrintSystemTest : public QObject
{
    Q_OBJECT

private slots:
    void hangingStatusIsStoppedAtItsLimitAndReported();
    void requestsInFlightAreJoined();
    void eachQueueHasItsOwnStatusRead();
};

void PrintSystemTest::hangingStatusIsStoppedAtItsLimitAndReported()
{
    // With exec the sleep takes the shell's place, so stopping the process leaves no child behind
    // that holds its output open.
    const StandInLpstat stalled("exec sleep 60");
    exec::ProcessRunner runner;
    QStringList lines;
    printers::PrintSystem system(
        runner, QStringLiteral("/nonexistent/vusb"), [&](const QString& line) { lines.append(line); },
        std::chrono::milliseconds(300));
    std::optional<printers::PrinterState> word;
    system.status(QStringLiteral("StuckTar"), &system,
                  [&](const printers::PrinterStatus& answer) { word = answer.state; });
    QTRY_VERIFY_WITH_TIMEOUT(word.has_value(), 20000);
    QCOMPARE(*word, printers::PrinterState::Unknown);
    QCOMPARE(lines, QStringList{QStringLiteral("lpstat -p StuckTar gave no answer in time and was stopped")});

    // The next read starts afresh rather than joining the one that was stopped.
    word.reset();
    system.status(QStringLiteral("StuckTar"), &system,
                  [&](const printers::PrinterStatus& answer) { word = answer.state; });
    QTRY_VERIFY_WITH_TIMEOUT(word.has_value(), 20000);
    // A second line shows that a second command ran and was stopped too; a joined request would
    // have left the count at 1.
    QCOMPARE(lines.size(), 2);
}

void PrintSystemTest::requestsInFlightAreJoined()
{
    FakeRunner runner;
    runner.held = {QStringLiteral("vusb"), QStringLiteral("lpstat")};
    runner.canned[QStringLiteral("vusb")] = FakeRunner::output(listing);
    runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(QStringLiteral("printer ATar is idle.\n"));
    printers::PrintSystem system(
        runner, QStringLiteral("vusb"), [](const QString&) {}, std::chrono::seconds(5));

    QList<int> listed;
    QStringList words;
    for (int i = 0; i < 3; ++i) {
        system.listPrinters(&system, [&](const QList<PrinterRef>& printers) { listed.append(int(printers.size())); });
        system.status(QStringLiteral("ATar"), &system,
                      [&](const printers::PrinterStatus& status) { words.append(printers::statusText(status)); });
    }
    // Three rounds make six requests but start two commands, one vusb and one lpstat. This is
    // checked before the event loop runs again.
    QCOMPARE(runner.calls.size(), 2);
    QVERIFY(runner.release(QStringLiteral("vusb")));
    QVERIFY(runner.release(QStringLiteral("lpstat")));
    // An idle queue's jobs are looked at next, once for all three requests.
    QTRY_COMPARE(runner.heldCount(), 1);
    QCOMPARE(runner.calls.last().arguments, (QStringList{"-l", "-o", "ATar"}));
    QVERIFY(runner.release(QStringLiteral("lpstat")));
    QTRY_COMPARE(listed, (QList<int>{1, 1, 1}));
    QTRY_COMPARE(words, (QStringList{"Idle", "Idle", "Idle"}));
    // One call with -p and one with -o served all three status requests.
    QCOMPARE(runner.callsOf(QStringLiteral("lpstat")).size(), 2);

    // Once answered, a new request runs the command again.
    runner.held.clear();
    // This callback adds one entry, a 0, so the list grows from 3 to 4 once the new answer is in.
    system.listPrinters(&system, [&](const QList<PrinterRef>&) { listed.append(0); });
    QTRY_COMPARE(listed.size(), 4);
    QCOMPARE(runner.callsOf(QStringLiteral("vusb")).size(), 2);
}

void PrintSystemTest::eachQueueHasItsOwnStatusRead()
{
    FakeRunner runner;
    runner.held = {QStringLiteral("lpstat")};
    printers::PrintSystem system(
        runner, QStringLiteral("vusb"), [](const QString&) {}, std::chrono::seconds(5));
    QStringList answered;
    system.status(QStringLiteral("ATar"), &system,
                  [&](const printers::PrinterStatus&) { answered.append(QStringLiteral("A")); });
    system.status(QStringLiteral("BTar"), &system,
                  [&](const printers::PrinterStatus&) { answered.append(QStringLiteral("B")); });
    QCOMPARE(runner.calls.size(), 2);
    QCOMPARE(runner.calls[1].arguments, (QStringList{"-p", "BTar"}));
    QCOMPARE(runner.calls[1].timeLimit, std::chrono::milliseconds(5000));
    // release() returns false once no lpstat is held, which ends the loop.
    while (runner.release(QStringLiteral("lpstat"))) {
    }
    QTRY_COMPARE(answered, (QStringList{"A", "B"}));
}

QTEST_GUILESS_MAIN(PrintSystemTest)
#include "test_printsystem.moc"
