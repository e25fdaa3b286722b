// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/Formats.h"
#include "jobs/JobNotices.h"

#include <QtTest>

namespace {

const QDateTime now(QDate(2026, 12, 19), QTime(10, 30));

} // namespace

// Times and sizes of jobs as the list and the notifications show them, in the user's locale.
class FormatsTest : public QObject
{
    Q_OBJECT

private slots:
    void timesFollowTheLocale_data();
    void timesFollowTheLocale();
    void sizesHaveOneBaseAndTheLocalesUnits_data();
    void sizesHaveOneBaseAndTheLocalesUnits();
    void theNotificationSaysTheSizeInTheLocale();
};

void FormatsTest::timesFollowTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("shown");

    const QDateTime today(QDate(2026, 12, 19), QTime(16, 5, 9));
    const QDateTime older(QDate(2025, 12, 18), QTime(16, 5, 9));
    QTest::newRow("de_DE today") << "de_DE" << today << "16:05:09";
    QTest::newRow("en_US today") << "en_US" << today << "4:05:09 PM";
    QTest::newRow("fr_FR today") << "fr_FR" << today << "16:05:09";
    QTest::newRow("C today") << "C" << today << "16:05:09";
    QTest::newRow("de_DE older") << "de_DE" << older << "18.12.25 16:05";
    QTest::newRow("en_US older") << "en_US" << older << "12/18/25 4:05 PM";
    QTest::newRow("fr_FR older") << "fr_FR" << older << "18/12/2025 16:05";
    QTest::newRow("C older") << "C" << older << "18 Dec 2025 16:05:09";
    // The seconds join the minutes as the locale joins the hours and minutes.
    QTest::newRow("fi_FI today") << "fi_FI" << today << "16.05.09";
    QTest::newRow("a minute before midnight is yesterday")
        << "de_DE" << QDateTime(QDate(2026, 12, 18), QTime(23, 59, 59)) << "18.12.26 23:59";
    QTest::newRow("midnight is today") << "de_DE" << QDateTime(QDate(2026, 12, 19), QTime(0, 0)) << "00:00:00";
}

void FormatsTest::timesFollowTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QDateTime, time);
    QFETCH(QString, shown);
    QCOMPARE(jobs::timeText(time, now, QLocale(locale)), shown);
}

void FormatsTest::sizesHaveOneBaseAndTheLocalesUnits_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("de_DE") << "de_DE" << qint64(5555) << "5,6 kB";
    QTest::newRow("en_US") << "en_US" << qint64(5555) << "5.6 kB";
    QTest::newRow("fr_FR") << "fr_FR" << qint64(5555) << "5,6 ko";
    QTest::newRow("C") << "C" << qint64(5555) << "5.6 kB";
    QTest::newRow("de_DE bytes") << "de_DE" << qint64(999) << "999 Bytes";
    QTest::newRow("fr_FR bytes") << "fr_FR" << qint64(999) << "999 octets";
    QTest::newRow("C megabytes") << "C" << qint64(12345678) << "12.3 MB";
    QTest::newRow("de_DE megabytes") << "de_DE" << qint64(12345678) << "12,3 MB";
}

void FormatsTest::sizesHaveOneBaseAndTheLocalesUnits()
{
    QFETCH(QString, locale);
    QFETCH(qint64, bytes);
    QFETCH(QString, shown);
    QCOMPARE(jobs::sizeText(bytes, QLocale(locale)), shown);
}

void FormatsTest::theNotificationSaysTheSizeInTheLocale()
{
    const QLocale before;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    jobs::JobNotices notices;
    const std::optional<jobs::Notice> notice = notices.jobReceived(QStringLiteral("HP LaserJet 1020"), 5555);
    QLocale::setDefault(before);
    QVERIFY(notice);
    QCOMPARE(notice->body, QStringLiteral("5,6 kB for HP LaserJet 1020."));
}

QTEST_GUILESS_MAIN(FormatsTest)

#include "test_formats.moc"
