// SPDX-License-Identifier: GPL-3.0-or-later
#include "fakes/FakeLoginItems.h"
#include "platform/AppleScripts.h"
#include "platform/DesktopEntry.h"
#include "platform/ErrorNumbers.h"
#include "platform/Factory.h"
#include "settings/LoginItemName.h"
#include "support/Harness.h"
#include "ui/ToggleSwitch.h"

#include <QDir>
#include <QFile>
#include <QtTest>

// The login item "Tarnova" on XDG autostart entries, and the two switches that add and delete it.
class LoginItemTest : public QObject
{
    Q_OBJECT

private slots:
    void scriptsAreComposedExactly();
    void addListDeleteRoundTrip();
    void onlyTheExactNameCounts_data();
    void onlyTheExactNameCounts();
    void execParsesBackToTheProgramPath_data();
    void execParsesBackToTheProgramPath();
    void switchOnAddsAndOffDeletes();
    void switchThatAlreadyMatchesRunsNothing_data();
    void switchThatAlreadyMatchesRunsNothing();
    void existingItemTurnsBothSwitchesOn();
    void failuresShowTheErrorAlert_data();
    void failuresShowTheErrorAlert();
    void unwritableFolderFailsWithADescription();

private:
    // A controller over the real login items, with its interface loaded; the switches are the app's own.
    struct Rig
    {
        // The real login items are put into the services before start(), because the controller
        // made there is the one that has to use them. They work on the harness's own autostart
        // folder.
        Rig()
        {
            items = platform::makeLoginItems(h.services.paths.autostartDir);
            h.services.loginItems = items.get();
            start();
        }
        // Makes a new controller and looks both switches up again, since the pointers from an
        // earlier start belong to the interface that was replaced. It does not read the login
        // items; a test that wants the switches to show them calls getSettings() afterwards.
        void start()
        {
            h.restart().loadInterface();
            launch = h.find<ui::ToggleSwitch>(QStringLiteral("launchSwitch"));
            intro = h.find<ui::ToggleSwitch>(QStringLiteral("TarnovaIntroLaunchSwitch"));
        }
        // Creates the folder if needed and replaces a file of the same name. If the file cannot be
        // opened, the failure is recorded but only this helper returns.
        void writeEntry(const QString& file, const QString& content)
        {
            QDir().mkpath(h.services.paths.autostartDir);
            QFile entry(QDir(h.services.paths.autostartDir).filePath(file));
            QVERIFY(entry.open(QIODevice::WriteOnly));
            entry.write(content.toUtf8());
        }
        Harness h;
        // h.services.loginItems is a plain pointer to this object, so it has to stay in place for
        // as long as the controller may use it.
        std::unique_ptr<platform::LoginItems> items;
        ui::ToggleSwitch* launch = nullptr;
        ui::ToggleSwitch* intro = nullptr;
    };

    // The app's settings switch after start-up, which reads the login items first: on when they name Tarnova.
    static ui::ToggleSwitch* launchSwitchAfterStart(Harness& h, bool on);
};

// Puts the answer for the start-up reading ahead of the outcomes the caller has already set, which
// are then left for the click. The recorded calls are cleared at the end, so the caller sees only
// what the click causes. Set h.loginItems.outcomes before calling this.
ui::ToggleSwitch* LoginItemTest::launchSwitchAfterStart(Harness& h, bool on)
{
    h.loginItems.outcomes.prepend(FakeLoginItems::listing(on ? QStringList{QStringLiteral("Tarnova")} : QStringList()));
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.getSettings();
    h.loginItems.calls.clear();
    return h.find<ui::ToggleSwitch>(QStringLiteral("launchSwitch"));
}

void LoginItemTest::scriptsAreComposedExactly()
{
    QCOMPARE(platform::listLoginItemsScript(),
             QStringLiteral(R"(tell application "System Events" to get the name of every login item)"));
    QCOMPARE(platform::deleteLoginItemScript(),
             QStringLiteral(R"(tell application "System Events" to delete login item "Tarnova")"));
    // Quotes and backslashes in the path must be escaped for the script's string: /opt/a "b"\c
    // becomes /opt/a \"b\"\\c. Unescaped, the first quote would end the string early.
    QCOMPARE(platform::addLoginItemScript(QStringLiteral(R"(/opt/a "b"\c)")),
             QStringLiteral(R"(tell application "System Events" to make login item at end with properties )"
                            R"({name: "Tarnova",path:"/opt/a \"b\"\\c", hidden:true})"));
}

void LoginItemTest::addListDeleteRoundTrip()
{
    Rig rig;
    // A second, unrelated entry shows that the name is what counts, and that adding and removing
    // leave other programs' files alone.
    rig.writeEntry(QStringLiteral("other.desktop"), QStringLiteral("[Desktop Entry]\nName=Other\nExec=other\n"));
    platform::LoginItems& items = *rig.items;
    QVERIFY(!rig.h.delegate->startupItemExists());

    QCOMPARE(items.add(QStringLiteral("Tarnova"), QStringLiteral("/usr/bin/tarnova")).value, std::optional(true));
    const platform::Outcome<QStringList> listed = items.names();
    // The list holds the names from inside the entries, not the file names. Tarnova is expected
    // first although the other file was written earlier.
    QCOMPARE(listed.value, std::optional<QStringList>(QStringList{"Tarnova", "Other"}));
    QVERIFY(rig.h.delegate->startupItemExists());
    QFile entry(QDir(rig.h.services.paths.autostartDir).filePath(QStringLiteral("Tarnova.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QCOMPARE(entry.readAll(),
             QByteArray("[Desktop Entry]\nType=Application\nName=Tarnova\nExec=\"/usr/bin/tarnova\"\n"));

    QCOMPARE(items.remove(QStringLiteral("Tarnova")).value, std::optional(true));
    // This looks the path up again, so it sees the removal even though the file is still open
    // here.
    QVERIFY(!entry.exists());
    QVERIFY(!rig.h.delegate->startupItemExists());
    QVERIFY(QFile::exists(QDir(rig.h.services.paths.autostartDir).filePath(QStringLiteral("other.desktop"))));
    QVERIFY(rig.h.alerts.shown.isEmpty());

    // Removing what is no longer there has to fail with a number and a message instead of passing
    // as done. The error is checked for presence first because the next lines read through it.
    const platform::Outcome<bool> again = items.remove(QStringLiteral("Tarnova"));
    QVERIFY(!again.succeeded() && again.error);
    QCOMPARE(again.error->number, std::optional(platform::errors::noSuchLoginItem));
    QCOMPARE(again.error->message, std::optional<QString>(QStringLiteral(R"(Can't get login item "Tarnova".)")));
}

void LoginItemTest::onlyTheExactNameCounts_data()
{
    // Each entry string is placed below "[Desktop Entry]" and the type line in a file of its own,
    // so it may hold several lines or even open another group.
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("exists");
    QTest::newRow("no entries") << QStringList() << false;
    QTest::newRow("other case") << QStringList{"Name=tarnova"} << false;
    // In a desktop entry \s stands for a blank, so this name is "Tarnova " with a blank at the
    // end, and that is a different name.
    QTest::newRow("trailing blank") << QStringList{"Name=Tarnova\\s"} << false;
    QTest::newRow("trailing blank, written as it is") << QStringList{"Name=Tarnova "} << false;
    // Blanks next to the equals sign are not part of the value, unlike the one at the end of the
    // row above.
    QTest::newRow("blanks around the equals sign") << QStringList{"Name = Tarnova"} << true;
    QTest::newRow("localised name only") << QStringList{"Name[de]=Tarnova\nName=Andere"} << false;
    // Hidden=true marks an entry as if it were deleted, so the right name alone is not enough.
    QTest::newRow("turned off by the user") << QStringList{"Name=Tarnova\nHidden=true"} << false;
    // Only the name in the main group counts. There it is X; the Tarnova further down belongs to
    // an action.
    QTest::newRow("in another group") << QStringList{"Name=X\n[Desktop Action a]\nName=Tarnova"} << false;
    QTest::newRow("exact") << QStringList{"Name=Tarnova"} << true;
    QTest::newRow("two entries named Tarnova") << QStringList{"Name=Tarnova", "Name=Tarnova"} << true;
}

void LoginItemTest::onlyTheExactNameCounts()
{
    QFETCH(QStringList, entries);
    QFETCH(bool, exists);
    Rig rig;
    QDir().mkpath(rig.h.services.paths.autostartDir);
    // The files are called entry0.desktop, entry1.desktop and so on, so a match can only come from
    // the Name line.
    for (qsizetype i = 0; i < entries.size(); ++i)
        rig.writeEntry(QStringLiteral("entry%1.desktop").arg(i),
                       QStringLiteral("[Desktop Entry]\nType=Application\n") + entries.at(i) + QLatin1Char('\n'));
    QCOMPARE(rig.h.delegate->startupItemExists(), exists);
    QVERIFY(rig.h.alerts.shown.isEmpty());
    // The comparison itself, asked without files: another case or a trailing blank does not match.
    // It does not depend on the row.
    QCOMPARE(settings::hasTarnovaItem({QStringLiteral("tarnova"), QStringLiteral("Tarnova ")}), false);
}

void LoginItemTest::execParsesBackToTheProgramPath_data()
{
    // The paths hold characters with a meaning in an Exec line. Each must be escaped when written
    // and come back unchanged.
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << "/usr/bin/tarnova";
    QTest::newRow("blanks") << "/home/jo/My Apps/tarnova";
    QTest::newRow("quotes") << R"(/home/jo/"quoted" 'single'/tarnova)";
    QTest::newRow("backslashes") << R"(/home/jo/back\slash\\two/tarnova)";
    QTest::newRow("dollar and back quote") << "/home/jo/$HOME/`id`/tarnova";
    // A percent sign starts a field code such as %f in Exec, so both signs here must be written in
    // a way that keeps them from being replaced or dropped.
    QTest::newRow("percent") << "/home/jo/100%/%f/tarnova";
    QTest::newRow("line break") << "/home/jo/a\nb/tarnova";
}

void LoginItemTest::execParsesBackToTheProgramPath()
{
    QFETCH(QString, path);
    Rig rig;
    QVERIFY(rig.items->add(settings::loginItemName(), path).succeeded());
    QFile entry(QDir(rig.h.services.paths.autostartDir).filePath(QStringLiteral("Tarnova.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The entry has four lines: group, type, name and Exec. A line break from the path written as
    // it is would make five. The empty piece after the last line end has already been skipped.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(3).startsWith(QLatin1String("Exec=")));
    // mid(5) drops "Exec=". The result must be a list of one argument, so blanks in the path have
    // not split it.
    QCOMPARE(platform::desktopExecArguments(lines.at(3).mid(5)), std::optional<QStringList>(QStringList{path}));
    QVERIFY(rig.h.delegate->startupItemExists());
}

void LoginItemTest::switchOnAddsAndOffDeletes()
{
    Rig rig;
    rig.intro->click();
    QVERIFY(rig.intro->isChecked());
    QVERIFY(rig.h.delegate->startupItemExists());
    QFile entry(QDir(rig.h.services.paths.autostartDir).filePath(QStringLiteral("Tarnova.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(entry.readAll());
    entry.close();
    // Takes the text after "Exec=" up to the end of that line. The path is the running program's,
    // so for this test it is the test binary itself.
    const QString exec = content.section(QStringLiteral("Exec="), 1).section(QLatin1Char('\n'), 0, 0);
    QCOMPARE(platform::desktopExecArguments(exec),
             std::optional<QStringList>(QStringList{QCoreApplication::applicationFilePath()}));
    // The other switch shows the login item at once.
    QVERIFY(rig.launch->isChecked());

    rig.launch->click();
    QVERIFY(!rig.launch->isChecked());
    QVERIFY(!entry.exists());
    // The change works in the other direction too: deleting through the settings switch also turns
    // off the one in the introduction.
    QVERIFY(!rig.intro->isChecked());
    rig.launch->click();
    QVERIFY(entry.exists());
    QVERIFY(rig.launch->isChecked() && rig.intro->isChecked());
    QVERIFY(rig.h.alerts.shown.isEmpty());
}

void LoginItemTest::switchThatAlreadyMatchesRunsNothing_data()
{
    // `itemExists` is what the click finds, `on` is the position it moves the switch to. In both
    // rows the login items already match that position.
    QTest::addColumn<bool>("itemExists");
    QTest::addColumn<bool>("on");
    QTest::newRow("on while the item is there") << true << true;
    QTest::newRow("off while there is none") << false << false;
}

void LoginItemTest::switchThatAlreadyMatchesRunsNothing()
{
    QFETCH(bool, itemExists);
    QFETCH(bool, on);
    Harness h;
    FakeLoginItems& items = h.loginItems;
    items.outcomes = {FakeLoginItems::listing(itemExists ? QStringList{"Tarnova"} : QStringList{"Other"})};
    // Start-up is told the opposite of what the click will find. In the first row it reads no item
    // and shows off; the click then lists the items, finds Tarnova and has nothing left to add.
    ui::ToggleSwitch* toggle = launchSwitchAfterStart(h, !on);
    QCOMPARE(toggle->isChecked(), !on);
    toggle->click();
    QCOMPARE(toggle->isChecked(), on);
    // The click looks once and stops: no add or remove may follow.
    QCOMPARE(items.calls, QStringList{"names"});
    QVERIFY(h.alerts.shown.isEmpty());
}

void LoginItemTest::existingItemTurnsBothSwitchesOn()
{
    Rig rig;
    rig.h.delegate->getSettings();
    // Nothing has been written yet, so both switches start off. This makes the later on
    // meaningful.
    QVERIFY(!rig.launch->isChecked() && !rig.intro->isChecked());

    rig.writeEntry(QStringLiteral("Tarnova.desktop"), QStringLiteral("[Desktop Entry]\nName=Tarnova\nExec=x\n"));
    // The entry was written behind the controller's back, so a new start and a new reading are
    // needed for the switches to show it.
    rig.start();
    rig.h.delegate->getSettings();
    QVERIFY(rig.launch->isChecked() && rig.intro->isChecked());

    // Without the switches start-up still goes through.
    rig.h.restart().getSettings();
}

void LoginItemTest::failuresShowTheErrorAlert_data()
{
    using Outcomes = QList<platform::Outcome<QStringList>>;
    // The outcomes are used up in order by the click: the first answers the listing, the second
    // the add or delete if one is tried.
    QTest::addColumn<Outcomes>("outcomes");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QStringList>("alerts");
    QTest::addColumn<bool>("shown"); // both switches afterwards: whether the login item exists
    const auto refused = FakeLoginItems::failure(-1743, QStringLiteral("Not authorized to send Apple events."));
    // An empty list without an error. As a second outcome it also serves as the answer of an add
    // that succeeds.
    const auto none = FakeLoginItems::listing({});
    QTest::newRow("list fails, then add is tried")
        << Outcomes{refused, none} << true << QStringList{"Not authorized to send Apple events."} << true;
    // When the list cannot be read, turning on still tries to add, but turning off does not try to
    // delete. Hence the single outcome here.
    QTest::newRow("list fails while turning off: nothing more")
        << Outcomes{refused} << false << QStringList{"Not authorized to send Apple events."} << false;
    QTest::newRow("add fails") << Outcomes{none, FakeLoginItems::failure(1, QStringLiteral("disk full"))} << true
                               << QStringList{"disk full"} << false;
    // The failure brings a number but no text, and the alert still has a message, chosen for that
    // number. The item was not deleted, so both switches go back to on.
    QTest::newRow("delete fails") << Outcomes{FakeLoginItems::listing({"Tarnova"}),
                                              FakeLoginItems::failure(platform::errors::userCanceled, std::nullopt)}
                                  << false << QStringList{"The administrator password is required to do this."} << true;
    // Both the listing and the add fail without any record of an error. No alert appears, but the
    // switches still return to off.
    QTest::newRow("failure without description shows nothing")
        << Outcomes{FakeLoginItems::noRecord(), FakeLoginItems::noRecord()} << true << QStringList() << false;
}

void LoginItemTest::failuresShowTheErrorAlert()
{
    using Outcomes = QList<platform::Outcome<QStringList>>;
    QFETCH(Outcomes, outcomes);
    QFETCH(bool, on);
    QFETCH(QStringList, alerts);
    QFETCH(bool, shown);
    Harness h;
    FakeLoginItems& items = h.loginItems;
    items.outcomes = outcomes;
    ui::ToggleSwitch* toggle = launchSwitchAfterStart(h, !on);
    QCOMPARE(toggle->isChecked(), !on);
    toggle->click();
    QStringList shownAlerts;
    for (const auto& alert : h.alerts.shown) {
        QCOMPARE(alert.first, QStringLiteral("Error"));
        shownAlerts.append(alert.second);
    }
    QCOMPARE(shownAlerts, alerts);
    QCOMPARE(toggle->isChecked(), shown);
    // The switch that was not clicked must agree as well, also after a failure.
    QCOMPARE(h.find<ui::ToggleSwitch>(QStringLiteral("TarnovaIntroLaunchSwitch"))->isChecked(), shown);
    // Two calls while turning on mean that an add was tried. It must name the login item and the
    // running program's path.
    if (on && items.calls.size() == 2)
        QCOMPARE(items.calls.at(1), QStringLiteral("add Tarnova ") + QCoreApplication::applicationFilePath());
}

void LoginItemTest::unwritableFolderFailsWithADescription()
{
    Rig rig;
    // A file where the folder should be stops even root.
    QDir().mkpath(QFileInfo(rig.h.services.paths.autostartDir).path());
    // The parent folder exists, but the autostart path itself is now a plain file, so no entry can
    // be created below it whatever rights the test runs with.
    QFile blocker(rig.h.services.paths.autostartDir);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    rig.launch->click();
    QCOMPARE(rig.h.alerts.shown.size(), 1);
    QCOMPARE(rig.h.alerts.shown.first().first, QStringLiteral("Error"));
    // The message has to name the folder, so that the user can tell where the problem is.
    QVERIFY(rig.h.alerts.shown.first().second.contains(rig.h.services.paths.autostartDir));
    // The item was not made, and the switch says so.
    QVERIFY(!rig.launch->isChecked());
}

// The full variant of the main function is needed, since the tests load the interface and click
// its switches.
QTEST_MAIN(LoginItemTest)
#include "test_loginitem.moc"
