#include "support/Harness.h"

#include <QSettings>
#include <QtTest>

class SettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void selectionAndSetupFlagSurviveRestart();
    void missingKeyLeavesNoSelection_data();
    void missingKeyLeavesNoSelection();
    void noSelectionIsStoredAsEmptyTexts();
    void storedPrinterIsRestoredAsItStands();
};

void SettingsTest::selectionAndSetupFlagSurviveRestart()
{
    Harness h;
    h.delegate->selectedPrinter = std::make_shared<availablePrinter>(
        QStringLiteral("HP LaserJet 1020"), QStringLiteral("vusb://HP/LaserJet%201020?serial=7"),
        QStringLiteral("HPLaserJet1020Tar"));
    h.delegate->saveSettings();
    QSettings(h.services.paths.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("setupComplete"), true);

    AppDelegate& app = h.restart();
    QVERIFY(!app.selectedPrinter);
    app.getSettings();
    QVERIFY(app.selectedPrinter);
    QCOMPARE(app.selectedPrinter->name, QStringLiteral("HP LaserJet 1020"));
    QCOMPARE(app.selectedPrinter->backend, QStringLiteral("vusb://HP/LaserJet%201020?serial=7"));
    QCOMPARE(app.selectedPrinter->internalName, QStringLiteral("HPLaserJet1020Tar"));
    QVERIFY(app.isSetup);
}

void SettingsTest::missingKeyLeavesNoSelection_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("name") << "selectedPrinterName";
    QTest::newRow("backend") << "selectedPrinterBackend";
    QTest::newRow("queue name") << "selectedPrinterIntName";
}

void SettingsTest::missingKeyLeavesNoSelection()
{
    QFETCH(QString, missing);
    Harness h;
    {
        QSettings store(h.services.paths.settingsFile, QSettings::IniFormat);
        for (const char* key : {"selectedPrinterName", "selectedPrinterBackend", "selectedPrinterIntName"})
            store.setValue(QString::fromLatin1(key), QStringLiteral("x"));
        store.remove(missing);
        store.setValue(QStringLiteral("setupComplete"), true);
    }
    h.delegate->getSettings();
    QVERIFY(!h.delegate->selectedPrinter);
    QVERIFY(h.delegate->isSetup);
}

void SettingsTest::noSelectionIsStoredAsEmptyTexts()
{
    Harness h;
    h.delegate->saveSettings();
    {
        const QSettings store(h.services.paths.settingsFile, QSettings::IniFormat);
        for (const char* key : {"selectedPrinterName", "selectedPrinterBackend", "selectedPrinterIntName"}) {
            QVERIFY(store.contains(QString::fromLatin1(key)));
            QCOMPARE(store.value(QString::fromLatin1(key)).toString(), QString());
        }
        QVERIFY(!store.contains(QStringLiteral("setupComplete")));
    }
    AppDelegate& app = h.restart();
    app.getSettings();
    QVERIFY(app.selectedPrinter);
    QCOMPARE(app.selectedPrinter->name, QString());
    QCOMPARE(app.selectedPrinter->backend, QString());
    QCOMPARE(app.selectedPrinter->internalName, QString());
    QVERIFY(!app.isSetup);
}

void SettingsTest::storedPrinterIsRestoredAsItStands()
{
    Harness h;
    h.delegate->availablePrinters = {std::make_shared<availablePrinter>(
        QStringLiteral("Other"), QStringLiteral("vusb://A/B"), QStringLiteral("OtherTar"))};
    {
        QSettings store(h.services.paths.settingsFile, QSettings::IniFormat);
        store.setValue(QStringLiteral("selectedPrinterName"), QStringLiteral("Gone, Printer; 2"));
        store.setValue(QStringLiteral("selectedPrinterBackend"), QStringLiteral("vusb://Gone/Printer"));
        store.setValue(QStringLiteral("selectedPrinterIntName"), QStringLiteral("GonePrinterTar"));
    }
    h.delegate->getSettings();
    QVERIFY(h.delegate->selectedPrinter);
    QCOMPARE(h.delegate->selectedPrinter->name, QStringLiteral("Gone, Printer; 2"));
    QVERIFY(!h.delegate->isSetup);
}

QTEST_MAIN(SettingsTest)
#include "test_settings.moc"
