// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/ReverseLookup.h"

#include <QSignalSpy>
#include <QtTest>

// Only loopback and names that are not numeric are asked: either is answered on this computer, never by a name server.
class ReverseLookupTest : public QObject
{
    Q_OBJECT

private slots:
    void aNumericAddressIsNamed_data();
    void aNumericAddressIsNamed();
    void aLookupGivenUpIsNeverAnswered();
    void aLookupOutlivingItsOwnerGoesNowhere();
};

void ReverseLookupTest::aNumericAddressIsNamed_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("name");

    QTest::newRow("loopback") << "127.0.0.1"
                              << "localhost";
    // Never sent to a name server as a name to resolve.
    QTest::newRow("a name, not an address") << "localhost" << QString();
    QTest::newRow("empty") << QString() << QString();
}

void ReverseLookupTest::aNumericAddressIsNamed()
{
    QFETCH(QString, address);
    QFETCH(QString, name);

    net::ReverseLookup lookup;
    QSignalSpy found(&lookup, &net::ReverseLookup::found);
    const int id = lookup.lookUp(address);
    QTRY_COMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).toInt(), id);
    QCOMPARE(found.at(0).at(1).toString(), address);
    QCOMPARE(found.at(0).at(2).toString(), name);
}

void ReverseLookupTest::aLookupGivenUpIsNeverAnswered()
{
    net::ReverseLookup lookup;
    QSignalSpy found(&lookup, &net::ReverseLookup::found);
    const int givenUp = lookup.lookUp(QStringLiteral("127.0.0.1"));
    lookup.abort(givenUp);
    const int next = lookup.lookUp(QStringLiteral("127.0.0.1"));
    // Lookups are answered in the order asked: once the next one is, the one given up would have been.
    QTRY_COMPARE(found.size(), 1);
    QCOMPARE(found.at(0).at(0).toInt(), next);
    QVERIFY(next != givenUp);
    // Also when its answer is already waiting in the event loop's queue.
    const int late = lookup.lookUp(QStringLiteral("127.0.0.1"));
    QThread::msleep(300);
    lookup.abort(late);
    QTest::qWait(50);
    QCOMPARE(found.size(), 1);
}

void ReverseLookupTest::aLookupOutlivingItsOwnerGoesNowhere()
{
    // Its thread finishes the lookup under way and ends, touching nothing of the owner's.
    for (int i = 0; i < 8; ++i) {
        net::ReverseLookup lookup;
        lookup.lookUp(QStringLiteral("127.0.0.1"));
        if (i % 2 == 1)
            QThread::msleep(1);
    }
    net::ReverseLookup other;
    QSignalSpy found(&other, &net::ReverseLookup::found);
    other.lookUp(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE(found.size(), 1);
    QTest::qWait(100);
    QCOMPARE(found.size(), 1);
}

QTEST_GUILESS_MAIN(ReverseLookupTest)
#include "test_reverselookup.moc"
