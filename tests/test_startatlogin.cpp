// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeAlerts.h"
#include "fakes/FakeLoginItems.h"
#include "settings/StartAtLogin.h"

#include <QtTest>

namespace {

using Outcomes = QList<platform::Outcome<QStringList>>;

} // namespace

// Lets the alias serve as a test column type. The macro specialises a Qt template, so it has to
// stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Outcomes)

// The login item turned on and off as the switches and the tray menu ask, against login items that keep their
// entries in memory or answer as the test queues: each way ends with whether the item is there, and a failure is told
// once.
class StartAtLoginTest : public QObject
{
    Q_OBJECT

private slots:
    void eachRequestEndsWithWhetherTheItemIsThere_data();
    void eachRequestEndsWithWhetherTheItemIsThere();
};

// A row with no queued outcomes runs against the entries in `before`. Queued outcomes are answers
// in call order: the first goes to the listing of names, the next to the add or remove that
// follows it.
void StartAtLoginTest::eachRequestEndsWithWhetherTheItemIsThere_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<Outcomes>("outcomes");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("there");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QStringList>("alerts");

    // The item is expected to start the running program, which here is the test binary itself.
    const QString add = QStringLiteral("add Tarnova ") + QCoreApplication::applicationFilePath();
    const QString remove = QStringLiteral("remove Tarnova");
    // Shares its first word with our item, so a match on the beginning of a name instead of the
    // whole name would fail the two rows that use it.
    const QStringList other{QStringLiteral("Tarnova Helper")};
    const QStringList ours{QStringLiteral("Tarnova")};
    QTest::newRow("on, not there") << other << Outcomes{} << true << true << QStringList{add} << QStringList{};
    QTest::newRow("on, there already") << ours << Outcomes{} << true << true << QStringList{} << QStringList{};
    QTest::newRow("off, there") << ours << Outcomes{} << false << false << QStringList{remove} << QStringList{};
    QTest::newRow("off, not there") << other << Outcomes{} << false << false << QStringList{} << QStringList{};
    QTest::newRow("adding fails") << QStringList{}
                                  << Outcomes{FakeLoginItems::listing({}),
                                              FakeLoginItems::failure(-10, QStringLiteral("No."))}
                                  << true << false << QStringList{add} << QStringList{QStringLiteral("Error: No.")};
    // The result is the state reached, not success: a failed removal leaves the item there, so
    // asking for off ends with true.
    QTest::newRow("removing fails") << QStringList{}
                                    << Outcomes{FakeLoginItems::listing(ours),
                                                FakeLoginItems::failure(-10, QStringLiteral("No."))}
                                    << false << true << QStringList{remove}
                                    << QStringList{QStringLiteral("Error: No.")};
    // Not known to be there, it is added; the listing's failure is told.
    QTest::newRow("listing fails") << QStringList{}
                                   << Outcomes{FakeLoginItems::failure(-10, QStringLiteral("Not now."))} << true << true
                                   << QStringList{add} << QStringList{QStringLiteral("Error: Not now.")};
    // A failure that carries no message still ends with false, but brings no alert.
    QTest::newRow("no message to tell") << QStringList{}
                                        << Outcomes{FakeLoginItems::listing({}),
                                                    FakeLoginItems::failure(-10, std::nullopt)}
                                        << true << false << QStringList{add} << QStringList{};
}

void StartAtLoginTest::eachRequestEndsWithWhetherTheItemIsThere()
{
    QFETCH(QStringList, before);
    QFETCH(Outcomes, outcomes);
    QFETCH(bool, on);
    QFETCH(bool, there);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, alerts);

    FakeLoginItems items;
    items.items = before;
    items.outcomes = outcomes;
    FakeAlerts shown;
    settings::StartAtLogin login(items, shown);

    QCOMPARE(login.set(on), there);
    // Listings are dropped from the recorded calls, so the row fixes which changes are made and
    // leaves open how often the names are read.
    QStringList made = items.calls;
    made.removeAll(QStringLiteral("names"));
    QCOMPARE(made, changes);
    // Both parts of an alert are joined to compare them as one string: "Error" and "No." become
    // "Error: No.".
    QStringList told;
    for (const auto& [message, informative] : shown.shown)
        told.append(message + QStringLiteral(": ") + informative);
    QCOMPARE(told, alerts);
}

// No window is needed, but an application object is: applicationFilePath() in the data function
// depends on it.
QTEST_GUILESS_MAIN(StartAtLoginTest)
#include "test_startatlogin.moc"
