// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Preferences.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The preferences file through the one type that owns its keys.
class PreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void addedKeysHaveTheirDefaults();
    void deviceIdsSurviveUrisWithSlashesAndSemicolons();
    void acceptOtherNetworksIsStoredUnderItsKey();
};

void PreferencesTest::addedKeysHaveTheirDefaults()
{
    QTemporaryDir dir;
    const settings::Preferences preferences(dir.filePath(QStringLiteral("Tarnova.conf")));
    QVERIFY(!preferences.notifyEveryJob());
    QVERIFY(preferences.announceOnNetwork());
    QVERIFY(!preferences.acceptOtherNetworks());
    QVERIFY(preferences.deviceIds().isEmpty());
    QVERIFY(!preferences.selectedPrinter());
    QVERIFY(!preferences.setupComplete());
}

void PreferencesTest::deviceIdsSurviveUrisWithSlashesAndSemicolons()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarnova.conf"));
    const QMap<QString, QString> ids{
        {QStringLiteral("vusb://HP/LaserJet%201020?serial=7"), QStringLiteral("MFG:HP;MDL:LaserJet 1020;CMD:PCL;")},
        {QStringLiteral("vusb://Brother/HL=1110"), QStringLiteral("MFG:Brother;MDL:HL-1110 series;")}};
    settings::Preferences(file).setDeviceIds(ids);
    settings::Preferences(file).setSetupComplete(true);
    const settings::Preferences again(file);
    QCOMPARE(again.deviceIds(), ids);
    QVERIFY(again.setupComplete());
}

void PreferencesTest::acceptOtherNetworksIsStoredUnderItsKey()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarnova.conf"));
    settings::Preferences(file).setAcceptOtherNetworks(true);
    QVERIFY(settings::Preferences(file).acceptOtherNetworks());
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("acceptOtherNetworks")), QVariant(true));
    settings::Preferences(file).setAcceptOtherNetworks(false);
    QVERIFY(!settings::Preferences(file).acceptOtherNetworks());
}

QTEST_GUILESS_MAIN(PreferencesTest)
#include "test_preferences.moc"
