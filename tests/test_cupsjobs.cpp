// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/CupsJobs.h"

#include <QtTest>

#include <optional>

using printers::CupsJob;
using printers::CupsJobState;

namespace {

const QDateTime began = QDateTime::fromSecsSinceEpoch(1800000000).addMSecs(700);
const QString ours = QStringLiteral("tmpPrint.txt");
const QString me = QStringLiteral("me");

// A pending job as the scheduler lists it; an empty title, user or an invalid time is one the listing left out.
CupsJob listed(int id, const QString& title = ours, const QString& user = me, std::optional<qint64> secondsAfter = 0)
{
    CupsJob job;
    job.id = id;
    job.queue = QStringLiteral("Q");
    job.title = title;
    job.user = user;
    if (secondsAfter)
        job.created = QDateTime::fromSecsSinceEpoch(began.toSecsSinceEpoch() + *secondsAfter);
    return job;
}

printers::HandedJob handed(QList<int> told)
{
    return {ours, me, began, std::move(told)};
}

} // namespace

// Which of the jobs the scheduler lists is the one the app handed over, while the same user may print to the same
// queue at the same moment and the scheduler leaves out parts of finished jobs.
class CupsJobsTest : public QObject
{
    Q_OBJECT

private slots:
    void theHandedJobIsTheNewestOfItsTitleAndUserQueuedSinceItBegan_data();
    void theHandedJobIsTheNewestOfItsTitleAndUserQueuedSinceItBegan();
    void aToldNumberStandsAloneOnlyWithoutAListing_data();
    void aToldNumberStandsAloneOnlyWithoutAListing();
};

void CupsJobsTest::theHandedJobIsTheNewestOfItsTitleAndUserQueuedSinceItBegan_data()
{
    QTest::addColumn<QList<int>>("told");
    QTest::addColumn<QList<CupsJob>>("jobs");
    QTest::addColumn<int>("found");
    QTest::addColumn<bool>("unsure");
    const QString other = QStringLiteral("other.txt");

    QTest::newRow("queued in the second it began") << QList<int>() << QList{listed(40)} << 40 << false;
    QTest::newRow("the newest of its title")
        << QList<int>() << QList{listed(40), listed(41, ours, me, 2)} << 41 << false;
    QTest::newRow("queued before it began") << QList<int>() << QList{listed(12, ours, me, -1)} << 0 << false;
    QTest::newRow("another title") << QList<int>() << QList{listed(40, other)} << 0 << false;
    QTest::newRow("another user") << QList<int>() << QList{listed(40, ours, QStringLiteral("someone"))} << 0 << false;
    QTest::newRow("listed without its title") << QList<int>() << QList{listed(40, QString())} << 0 << true;
    QTest::newRow("listed without its user") << QList<int>() << QList{listed(40, ours, QString())} << 0 << true;
    QTest::newRow("listed without its time") << QList<int>() << QList{listed(40, ours, me, std::nullopt)} << 0 << true;
    QTest::newRow("told, listed without its title") << QList{37} << QList{listed(37, QString())} << 37 << false;
    QTest::newRow("told, queued before the second it began")
        << QList{37} << QList{listed(37, ours, me, -1)} << 37 << false;
    // The same user printed another file to the queue meanwhile.
    QTest::newRow("the one told is another title") << QList{37} << QList{listed(37, other)} << 0 << false;
    QTest::newRow("of two told, the one of its title")
        << QList{37, 38} << QList{listed(37, other), listed(38)} << 38 << false;
    QTest::newRow("of two told, both listed without their title")
        << QList{37, 38} << QList{listed(37, QString()), listed(38, QString())} << 0 << true;
    // Its own signal had not come yet.
    QTest::newRow("not yet told, numbered after the one told")
        << QList{37} << QList{listed(37, other), listed(38)} << 38 << false;
    // The signals come in the order of the numbers: one below a told one that was not told came before.
    QTest::newRow("an earlier job of that name in the same second") << QList{37} << QList{listed(36)} << 0 << false;
}

void CupsJobsTest::theHandedJobIsTheNewestOfItsTitleAndUserQueuedSinceItBegan()
{
    QFETCH(QList<int>, told);
    QFETCH(QList<CupsJob>, jobs);
    QFETCH(int, found);
    QFETCH(bool, unsure);
    const printers::HandedJobMatch match = printers::findHandedJob(jobs, handed(told));
    QCOMPARE(match.job ? match.job->id : 0, found);
    QCOMPARE(match.unsure, unsure);
}

void CupsJobsTest::aToldNumberStandsAloneOnlyWithoutAListing_data()
{
    QTest::addColumn<QList<int>>("told");
    QTest::addColumn<std::optional<QList<CupsJob>>>("jobs");
    QTest::addColumn<std::optional<int>>("id");

    QTest::newRow("no answer, one told") << QList{37} << std::optional<QList<CupsJob>>() << std::optional(37);
    QTest::newRow("no answer, two told") << QList{37, 38} << std::optional<QList<CupsJob>>() << std::optional<int>();
    QTest::newRow("no answer, none told") << QList<int>() << std::optional<QList<CupsJob>>() << std::optional<int>();
    QTest::newRow("listed by its title") << QList<int>() << std::optional(QList{listed(40)}) << std::optional(40);
    QTest::newRow("the listing lacks the one told")
        << QList{37} << std::optional(QList<CupsJob>()) << std::optional<int>();
}

void CupsJobsTest::aToldNumberStandsAloneOnlyWithoutAListing()
{
    QFETCH(QList<int>, told);
    QFETCH(std::optional<QList<CupsJob>>, jobs);
    QFETCH(std::optional<int>, id);
    QCOMPARE(printers::handedJobId(jobs, handed(told)), id);
}

QTEST_GUILESS_MAIN(CupsJobsTest)
#include "test_cupsjobs.moc"
