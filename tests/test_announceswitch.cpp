// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Harness.h"
#include "ui/ToggleSwitch.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives the app through Harness to check the switch that announces the shared printer on the
// local network: its default, its stored value, and what the settings and the wizard's last page
// say about it. A case first seeds its harness with a remembered printer, canned program output or
// a bus address, then starts the app with startFromSettings(), and finds widgets by object name.
// Whatever the app reads at its start has to be seeded before that call. The last page is opened
// anew after each change of the switch, and its text is read then.
const QString hpLine = QStringLiteral(
    R"(direct vusb://HP/LaserJet%201020?serial=7 "HP LaserJet 1020" "HP LaserJet 1020" "MFG:HP;MDL:LaserJet 1020;CMD:PCL;" "")");

AppDelegate& startFromSettings(Harness& h)
{
    // A case may call this twice on one harness: the second start reads what the first one stored.
    // Widgets are looked up again afterwards, as they belong to the app that was started.
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    return app;
}

} // namespace

class AnnounceSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    void switchIsOnByDefaultAndSaysWhatItDoes();
    void turningItOffIsStoredAndSurvivesRestart();
    void sharedPrintersDeviceIdIsKept();
    void lastPageLeavesTheDialogNameOutWhenOff();
    void lastPageAndSettingsSayWhyThePrinterIsNotAnnounced();
};

void AnnounceSwitchTest::switchIsOnByDefaultAndSaysWhatItDoes()
{
    Harness h;
    startFromSettings(h);
    auto* toggle = h.find<ui::ToggleSwitch>(QStringLiteral("announceSwitch"));
    QVERIFY(toggle);
    QVERIFY(toggle->isChecked());
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Announce on the local network"));
    QCOMPARE(h.find<QLabel>(QStringLiteral("announceLbl"))->text(), QStringLiteral("Announce on the local network"));
    // An invalid value means that nothing was stored, so the switch is on by default and not
    // because starting wrote the setting.
    QVERIFY(!h.stored(QStringLiteral("announceOnNetwork")).isValid());
}

void AnnounceSwitchTest::turningItOffIsStoredAndSurvivesRestart()
{
    Harness h;
    startFromSettings(h);
    h.find<ui::ToggleSwitch>(QStringLiteral("announceSwitch"))->click();
    QCOMPARE(h.stored(QStringLiteral("announceOnNetwork")).toBool(), false);

    // The restart shows that "off" was really stored: with no stored value the switch would come
    // up on, as in the first case.
    startFromSettings(h);
    auto* toggle = h.find<ui::ToggleSwitch>(QStringLiteral("announceSwitch"));
    QVERIFY(!toggle->isChecked());
    toggle->click();
    QCOMPARE(h.stored(QStringLiteral("announceOnNetwork")).toBool(), true);
}

void AnnounceSwitchTest::sharedPrintersDeviceIdIsKept()
{
    Harness h;
    // The URI must be the one in hpLine, for it is also the key under which the device ID is
    // looked up below.
    h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"),
                      QStringLiteral("HPLaserJet1020Tar"));
    // The fake runner answers by program path, so the refresh gets this line in place of a real
    // backend's listing. Its fifth field is the device ID.
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(hpLine);
    startFromSettings(h).refreshPrintersPressed();
    QVERIFY(h.settle());
    const QVariantMap ids = h.stored(QStringLiteral("deviceIds")).toMap();
    QCOMPARE(ids.value(QStringLiteral("vusb://HP/LaserJet%201020?serial=7")).toString(),
             QStringLiteral("MFG:HP;MDL:LaserJet 1020;CMD:PCL;"));

    // A printer that is off lists nothing: what was seen before stays.
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(QString());
    h.delegate->refreshPrintersPressed();
    QVERIFY(h.settle());
    // The whole map is compared, so an entry that was emptied, dropped or added would show.
    QCOMPARE(h.stored(QStringLiteral("deviceIds")).toMap(), ids);
}

void AnnounceSwitchTest::lastPageLeavesTheDialogNameOutWhenOff()
{
    Harness h;
    h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"),
                      QStringLiteral("HPLaserJet1020Tar"));
    startFromSettings(h);
    h.find<ui::ToggleSwitch>(QStringLiteral("announceSwitch"))->click();
    // Opens the last page after the click, so that its text is made with the switch off; the same
    // order is kept below for on.
    h.delegate->TarnovaIntroNext2();
    const QString text = h.find<QLabel>(QStringLiteral("TarnovaIntroOtherInstallLbl"))->text();
    QVERIFY2(!text.contains(QLatin1String("printer dialog")), qPrintable(text));

    h.find<ui::ToggleSwitch>(QStringLiteral("announceSwitch"))->click();
    h.delegate->TarnovaIntroNext2();
    QVERIFY(h.find<QLabel>(QStringLiteral("TarnovaIntroOtherInstallLbl"))
                ->text()
                .endsWith(QStringLiteral("in their printer dialog as \"HP LaserJet 1020 @ Office Mac\".")));
}

void AnnounceSwitchTest::lastPageAndSettingsSayWhyThePrinterIsNotAnnounced()
{
    Harness h;
    QTemporaryDir dir;
    // The socket's folder is new and empty, so connecting fails on every machine, whether or not
    // it runs a system bus.
    h.services.announcementBus = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"));
    h.rememberPrinter(QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"),
                      QStringLiteral("HPLaserJet1020Tar"));
    startFromSettings(h);
    auto* state = h.find<QLabel>(QStringLiteral("announceStateLbl"));
    QVERIFY(state);
    // The failure is reported some time after the start, hence the retry.
    QTRY_COMPARE(state->text(), QStringLiteral("Not announced: there is no system bus"));
    h.delegate->TarnovaIntroNext2();
    const QString text = h.find<QLabel>(QStringLiteral("TarnovaIntroOtherInstallLbl"))->text();
    QVERIFY2(text.endsWith(QLatin1String("The printer is not announced on this network (there is no system bus), so "
                                         "other computers cannot find it by name in their printer dialog; they need "
                                         "the address above.")),
             qPrintable(text));
    // The text for an announced printer gives its name with an @, which must not appear beside the
    // reason.
    QVERIFY2(!text.contains(QLatin1String("HP LaserJet 1020 @")), qPrintable(text));

    // Turned off, there is nothing to miss.
    h.find<ui::ToggleSwitch>(QStringLiteral("announceSwitch"))->click();
    // The label must be both emptied and hidden: a reason left from before would read as a current
    // failure.
    QTRY_COMPARE(state->text(), QString());
    QVERIFY(state->isHidden());
}

QTEST_MAIN(AnnounceSwitchTest)

#include "test_announceswitch.moc"
