// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Formats.h"
#include "jobs/JobFiles.h"
#include "jobs/RecentJobs.h"
#include "jobs/Spool.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "support/JobClient.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

namespace {

using namespace std::chrono_literals;

const QString captureLister = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/vusb-capture");

enum Column { Time, Client, Size, State };

} // namespace

// The main window's list of recent jobs, filled by real jobs that the app receives and prints through a private
// cupsd, and its buttons for a kept job.
class JobListTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void keptJobsOfferRetryNowAndDelete();
    void theListIsBackAfterARestart();
    void incompleteJobsOfferPrintAnywayAndDelete();
    void deleteKeyAndRowMenuActOnTheSelectedJob();
    void aKeptJobStaysWithThePrinterItWasSentTo();

private:
    // The app as a user starts it once setup is done, its window shown through the tray icon.
    void startApp();
    void send(const QByteArray& job);
    QTreeView* list() const { return m_h->find<QTreeView>(QStringLiteral("recentJobsList")); }
    QPushButton* retry() const { return m_h->find<QPushButton>(QStringLiteral("retryJobButton")); }
    QPushButton* printAnyway() const { return m_h->find<QPushButton>(QStringLiteral("printAnywayJobButton")); }
    QPushButton* remove() const { return m_h->find<QPushButton>(QStringLiteral("deleteJobButton")); }
    QPushButton* printOn() const { return m_h->find<QPushButton>(QStringLiteral("printOnSharedJobButton")); }
    // Chooses the listed printer on `device` in the main window's pop-up, as the user does.
    void choose(const QString& device);
    // What the list shows in that row and column; empty when there is no such row.
    QString cell(int row, Column column) const { return list()->model()->index(row, column).data().toString(); }
    // A kept job's state while the scheduler is away, with its next try as the row gives it.
    QString keptWhileAway(int row) const
    {
        const QDateTime next = list()->model()->index(row, State).data(jobs::RecentJobs::NextTryRole).toDateTime();
        return QStringLiteral("kept: the print scheduler is not running \u00b7 next try at ") + jobs::timeText(next);
    }
    static QString withoutNextTry(const QString& state) { return state.section(QStringLiteral(" \u00b7 "), 0, 0); }
    // A click on the row, as the user selects a job.
    void select(int row);
    void startScheduler() { QVERIFY2(m_cups.start(), qPrintable(m_cups.error())); }

    CupsFixture m_cups;
    std::unique_ptr<Harness> m_h;
};

void JobListTest::initTestCase()
{
    startScheduler();
    QVERIFY(m_cups.addCaptureQueue(QStringLiteral("CaptureTar")));
}

void JobListTest::init()
{
    m_h = std::make_unique<Harness>();
    m_h->useRealCommands();
    m_h->services.paths.vendorBackend = captureLister;
    // Kept jobs go again only when "Retry now" is pressed.
    m_h->services.jobLimits.keptRetryFirst = std::chrono::hours(1);
    m_h->services.jobLimits.keptRetryMax = std::chrono::hours(1);
    m_h->services.jobLimits.lprWaitAtExit = 0ms;
    writeFinishedSetup(m_h->services.paths.settingsFile, QStringLiteral("Capture"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

void JobListTest::cleanup()
{
    m_h.reset();
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        startScheduler();
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

void JobListTest::startApp()
{
    AppDelegate& app = m_h->restart();
    app.loadInterface();
    app.awakeFromNib();
    QVERIFY(m_h->settle());
    app.statusItemClicked();
    QWidget* window = m_h->find(QStringLiteral("window"));
    QTRY_VERIFY(window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void JobListTest::send(const QByteArray& job)
{
    JobClient client(m_h->delegate->jobPort(), job);
    client.start();
    client.join();
    QVERIFY(client.sent());
}

void JobListTest::choose(const QString& device)
{
    auto* popup = m_h->find<QComboBox>(QStringLiteral("printersPopup"));
    const int index = popup->findData(device);
    QVERIFY(index >= 0);
    popup->setCurrentIndex(index);
    emit popup->activated(index);
    QVERIFY(m_h->settle());
}

void JobListTest::select(int row)
{
    const QRect where = list()->visualRect(list()->model()->index(row, Time));
    QVERIFY(where.isValid());
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, where.center());
    QCOMPARE(list()->currentIndex().row(), row);
}

void JobListTest::keptJobsOfferRetryNowAndDelete()
{
    startApp();
    QCOMPARE(list()->model()->rowCount(), 0);
    QVERIFY(!retry()->isEnabled() && !remove()->isEnabled());
    const QByteArray printed = testPattern(3000, 1);
    send(printed);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("printed"), 20000);
    QCOMPARE(cell(0, Size), QStringLiteral("3.0 kB"));
    QTRY_COMPARE(cell(0, Client), QStringLiteral("localhost (127.0.0.1)"));
    select(0);
    QVERIFY(!retry()->isEnabled() && !remove()->isEnabled());

    m_cups.stop();
    const QByteArray kept = testPattern(5000, 2);
    send(kept);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), keptWhileAway(0), 20000);
    QCOMPARE(cell(1, State), QStringLiteral("printed"));
    // The selection stays on the job the user chose; only a kept job's row offers the two buttons.
    QCOMPARE(list()->currentIndex().row(), 1);
    QVERIFY(!retry()->isEnabled());
    select(0);
    QVERIFY(retry()->isEnabled() && remove()->isEnabled());

    // Tried at once while the scheduler is still away: kept again, with its reason.
    const qsizetype tried = m_h->runner.callsOf(QStringLiteral("/usr/bin/lpr")).size();
    QTest::mouseClick(retry(), Qt::LeftButton);
    QTRY_COMPARE(m_h->runner.callsOf(QStringLiteral("/usr/bin/lpr")).size(), tried + 1);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), keptWhileAway(0), 20000);
    QVERIFY(m_h->diagnostics.filter(QStringLiteral("kept job tried again now: ")).size() == 1);

    startScheduler();
    QVERIFY(retry()->isEnabled());
    QTest::mouseClick(retry(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("printed"), 20000);
    QVERIFY(!retry()->isEnabled() && !remove()->isEnabled());
    QTRY_VERIFY(m_cups.capturedJobs() == (QList<QByteArray>{printed, kept}));

    m_cups.stop();
    send(testPattern(700, 3));
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), keptWhileAway(0), 20000);
    select(0);
    QTest::mouseClick(remove(), Qt::LeftButton);
    QCOMPARE(cell(0, State), QStringLiteral("deleted by you"));
    QVERIFY(!retry()->isEnabled() && !remove()->isEnabled());
    QCOMPARE(m_h->delegate->findChild<jobs::RecentJobs*>(QStringLiteral("recentJobs"))->rowCount(), 3);
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("kept job deleted: ")).size(), 1);
    startScheduler();
    QVERIFY(m_cups.capturedJobs().size() == 2);
}

void JobListTest::theListIsBackAfterARestart()
{
    startApp();
    send(testPattern(1200, 4));
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("printed"), 20000);
    m_cups.stop();
    send(testPattern(2500, 5));
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), keptWhileAway(0), 20000);
    QTRY_COMPARE(cell(0, Client), QStringLiteral("localhost (127.0.0.1)"));
    QStringList shown;
    for (int row = 0; row < 2; ++row)
        shown << cell(row, Time) + QLatin1Char('|') + cell(row, Client) + QLatin1Char('|') + cell(row, Size) +
                     QLatin1Char('|') + withoutNextTry(cell(row, State));
    m_h->delegate->applicationWillTerminate();

    startScheduler();
    startApp();
    QStringList again;
    for (int row = 0; row < list()->model()->rowCount(); ++row)
        again << cell(row, Time) + QLatin1Char('|') + cell(row, Client) + QLatin1Char('|') + cell(row, Size) +
                     QLatin1Char('|') + withoutNextTry(cell(row, State));
    QCOMPARE(again, shown);
    // The next try is this run's own.
    QCOMPARE(cell(0, State), keptWhileAway(0));
    // The kept job from before is the same row, and prints from it.
    select(0);
    QVERIFY(retry()->isEnabled());
    QTest::mouseClick(retry(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("printed"), 20000);
    QCOMPARE(list()->model()->rowCount(), 2);
}

void JobListTest::incompleteJobsOfferPrintAnywayAndDelete()
{
    // What a run killed while two jobs were arriving leaves in the spool, and the start after it, which keeps them.
    const QString spool = m_h->services.paths.tempDir;
    const QByteArray partial = testPattern(4321, 6);
    QVERIFY(writeFile(spool + QStringLiteral(".job-Ab12Cd"), partial));
    QVERIFY(writeFile(spool + QStringLiteral(".job-Ef34Gh"), testPattern(999, 7)));
    QVERIFY(age(spool + QStringLiteral(".job-Ef34Gh"), std::chrono::hours(1)));
    jobs::recoverSpool(spool, m_h->services.paths.keptDir, [](const QString&) {});
    startApp();
    QCOMPARE(list()->model()->rowCount(), 2);
    const QString incomplete = QStringLiteral("kept: the app ended while it was being received");
    QCOMPARE(cell(0, State), incomplete);
    QCOMPARE(cell(0, Size), QStringLiteral("4.3 kB"));
    QCOMPARE(cell(1, State), incomplete);
    QVERIFY(retry()->isVisible() && !printAnyway()->isVisible());

    // Never printed by itself: a job that comes now prints at once.
    const QByteArray next = testPattern(2000, 8);
    send(next);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("printed"), 20000);
    QTRY_VERIFY(m_cups.capturedJobs() == QList<QByteArray>{next});
    QCOMPARE(cell(1, State), incomplete);

    select(1);
    QVERIFY(printAnyway()->isVisible() && printAnyway()->isEnabled() && remove()->isEnabled());
    QVERIFY(!retry()->isVisible());
    QTest::mouseClick(printAnyway(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, State), QStringLiteral("printed"), 20000);
    QTRY_VERIFY(m_cups.capturedJobs() == (QList<QByteArray>{next, partial}));
    QVERIFY(retry()->isVisible() && !printAnyway()->isVisible() && !retry()->isEnabled());

    select(2);
    QVERIFY(printAnyway()->isVisible());
    QTest::mouseClick(remove(), Qt::LeftButton);
    QCOMPARE(cell(2, State), QStringLiteral("deleted by you"));
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("kept job deleted: ")).size(), 1);
    QCOMPARE(QDir(jobs::keptFolderFor(spool, m_h->services.paths.keptDir)).entryList(QDir::Files), QStringList());
    QVERIFY(m_cups.capturedJobs().size() == 2);
}

void JobListTest::deleteKeyAndRowMenuActOnTheSelectedJob()
{
    startApp();
    m_cups.stop();
    send(testPattern(800, 9));
    send(testPattern(900, 10));
    QTRY_COMPARE_WITH_TIMEOUT(cell(1, State), keptWhileAway(1), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), keptWhileAway(0), 20000);
    const QString keptDir = jobs::keptFolderFor(m_h->services.paths.tempDir, m_h->services.paths.keptDir);
    QCOMPARE(QDir(keptDir).entryList(QDir::Files).size(), 2);

    // The key acts on the selected kept job, as the Delete button does.
    select(0);
    QTest::keyClick(list(), Qt::Key_Delete);
    QCOMPARE(cell(0, State), QStringLiteral("deleted by you"));
    QCOMPARE(cell(1, State), keptWhileAway(1));
    QCOMPARE(QDir(keptDir).entryList(QDir::Files).size(), 1);
    // Shown as the user's act; the file keeps the words it always stored.
    m_h->delegate->findChild<jobs::RecentJobs*>(QStringLiteral("recentJobs"))->flush();
    QFile file(m_h->services.paths.recentJobsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    QVERIFY2(stored.contains("\"dropped\"") && stored.contains("\"deleted\"") && !stored.contains("by you"),
             stored.constData());

    // The row's menu: Retry now and Delete for a kept job, and the client's address to copy.
    const QRect where = list()->visualRect(list()->model()->index(1, Client));
    const auto shownMenu = [this]() -> QMenu* {
        for (QMenu* menu : list()->window()->findChildren<QMenu*>(QStringLiteral("recentJobMenu"))) {
            if (menu->isVisible())
                return menu;
        }
        return nullptr;
    };
    emit list()->customContextMenuRequested(where.center());
    QMenu* menu = nullptr;
    QTRY_VERIFY((menu = shownMenu()));
    QCOMPARE(list()->currentIndex().row(), 1);
    auto* retryAction = menu->findChild<QAction*>(QStringLiteral("retryJobAction"));
    auto* deleteAction = menu->findChild<QAction*>(QStringLiteral("deleteJobAction"));
    auto* copyAction = menu->findChild<QAction*>(QStringLiteral("copyJobAddressAction"));
    QVERIFY(retryAction && deleteAction && copyAction);
    QCOMPARE(retryAction->text(), QStringLiteral("Retry now"));
    QVERIFY(retryAction->isEnabled() && deleteAction->isEnabled());
    copyAction->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("127.0.0.1"));
    deleteAction->trigger();
    QCOMPARE(cell(1, State), QStringLiteral("deleted by you"));
    QCOMPARE(QDir(keptDir).entryList(QDir::Files), QStringList());

    // A job no longer kept offers nothing to retry or delete, and Delete does nothing to it.
    const qsizetype lines = m_h->diagnostics.filter(QStringLiteral("kept job deleted: ")).size();
    QTest::keyClick(list(), Qt::Key_Delete);
    QCOMPARE(m_h->diagnostics.filter(QStringLiteral("kept job deleted: ")).size(), lines);
    menu->close();
    emit list()->customContextMenuRequested(where.center());
    QTRY_VERIFY((menu = shownMenu()));
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("retryJobAction"))->isEnabled());
    QVERIFY(!menu->findChild<QAction*>(QStringLiteral("deleteJobAction"))->isEnabled());
    menu->close();
}

void JobListTest::aKeptJobStaysWithThePrinterItWasSentTo()
{
    const QString lpr = QStringLiteral("/usr/bin/lpr");
    const QString second = QStringLiteral("SecondTar");
    QVERIFY(m_cups.addCaptureQueue(second));
    m_h->runner.canned[m_h->services.paths.vendorBackend] =
        FakeRunner::output(QStringLiteral("direct capture:/ \"Capture Make\" \"Capture\" \"\" \"\"\n"
                                          "direct capture:/second \"Second Make\" \"Second\" \"\" \"\"\n"));
    startApp();

    // Kept while the scheduler is away, then another printer is shared: the job still goes to the first one's queue.
    m_cups.stop();
    const QByteArray forCapture = testPattern(1500, 11);
    send(forCapture);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), keptWhileAway(0), 20000);
    choose(QStringLiteral("capture:/second"));
    QCOMPARE(m_h->stored(QStringLiteral("selectedPrinterIntName")).toString(), second);
    startScheduler();
    select(0);
    QTest::mouseClick(retry(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("printed"), 20000);
    QCOMPARE(m_h->runner.callsOf(lpr).last().arguments.mid(0, 2), (QStringList{QStringLiteral("-P"), "CaptureTar"}));

    // Kept for the second printer, whose queue is then gone, and the first shared again: it waits for the user.
    runTool(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-x"), second});
    const QByteArray forSecond = testPattern(1700, 12);
    send(forSecond);
    QTRY_VERIFY_WITH_TIMEOUT(cell(0, State).startsWith(QLatin1String("kept: ")), 20000);
    choose(QStringLiteral("capture:/"));
    select(0);
    QTest::mouseClick(retry(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("kept: the queue of its printer, SecondTar, is gone"),
                              20000);
    QVERIFY(!retry()->isVisible());
    QVERIFY(printOn()->isVisible() && printOn()->isEnabled() && remove()->isEnabled());
    QCOMPARE(printOn()->text(), QStringLiteral("Print on Capture"));
    // Its last try went to its own printer's queue, and nothing reached the shared one.
    const QStringList lastTry = m_h->runner.callsOf(lpr).last().arguments;
    QCOMPARE(lastTry.mid(0, 2), (QStringList{QStringLiteral("-P"), second}));
    QVERIFY(m_cups.capturedJobs() == QList<QByteArray>{forCapture});

    QTest::mouseClick(printOn(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(cell(0, State), QStringLiteral("printed"), 20000);
    QCOMPARE(m_h->runner.callsOf(lpr).last().arguments,
             (QStringList{QStringLiteral("-P"), QStringLiteral("CaptureTar"), lastTry.last()}));
    QTRY_VERIFY(m_cups.capturedJobs() == (QList<QByteArray>{forCapture, forSecond}));
    QVERIFY(!printOn()->isVisible() && retry()->isVisible());
}

QTEST_MAIN(JobListTest)

#include "test_joblist.moc"
