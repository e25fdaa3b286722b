// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/DeviceIdStore.h"
#include "settings/Preferences.h"
#include "settings/Settings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Tests printers::DeviceIdStore against a settings file in a temporary folder. makeStore() joins
// the store to m_settings through a reading and a writing callback, and the writing one counts in
// m_writes. A test first puts the earlier run's IDs into the settings, then calls remember() with
// what a listing found, and store() where it wants them written regardless of a shared printer.
// Results are read back through a second Settings object on the same file, which shows that they
// reached the disk.
const QString hp = QStringLiteral("vusb://HP/LaserJet%201020?serial=7");
const QString brother = QStringLiteral("vusb://Brother/HL-1110");
const QString hpId = QStringLiteral("MFG:HP;MDL:LaserJet 1020;CMD:PCL;");
const QString brotherId = QStringLiteral("MFG:Brother;MDL:HL-1110 series;");

} // namespace

// The device IDs the announcement uses, kept in a real settings file: what a listing writes, and what a later run
// still knows while the printer is off.
class DeviceIdsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void aListingWritesOnlyWhenTheSharedPrintersIdIsNew_data();
    void aListingWritesOnlyWhenTheSharedPrintersIdIsNew();
    void storingAddsThisRunsIdsToTheEarlierOnes();
    void thisRunsIdComesBeforeTheStoredOne();

private:
    std::unique_ptr<printers::DeviceIdStore> makeStore();
    QString file() const { return m_dir.filePath(QStringLiteral("Tarnova.conf")); }

    // One folder serves all the tests of the run, which is why init() has to remove the file.
    QTemporaryDir m_dir;
    std::unique_ptr<settings::Settings> m_settings;
    // Counts only what the store writes. Values a test puts into m_settings itself pass by the
    // callback and leave it at 0.
    int m_writes = 0;
};

void DeviceIdsTest::init()
{
    // Removed before the new Settings is made, so that it does not start with the IDs of the row
    // before.
    QFile::remove(file());
    m_settings = std::make_unique<settings::Settings>(file());
    m_writes = 0;
}

std::unique_ptr<printers::DeviceIdStore> DeviceIdsTest::makeStore()
{
    // Both callbacks go through the m_settings member each time they are called, so the store sees
    // what a test has put there and must not outlive the test object.
    return std::make_unique<printers::DeviceIdStore>([this] { return m_settings->value(settings::keys::deviceIds); },
                                                     [this](const printers::DeviceIdStore::Ids& ids) {
                                                         ++m_writes;
                                                         m_settings->setValue(settings::keys::deviceIds, ids);
                                                     });
}

void DeviceIdsTest::aListingWritesOnlyWhenTheSharedPrintersIdIsNew_data()
{
    QTest::addColumn<std::optional<QString>>("shared");
    QTest::addColumn<printers::DeviceIdStore::Ids>("storedBefore");
    QTest::addColumn<bool>("written");

    QTest::newRow("shared printer's ID is new") << std::optional(hp) << printers::DeviceIdStore::Ids{} << true;
    // The stored "MFG:HP;" differs from the longer ID the listing gives for the same printer, and
    // that alone is enough to write.
    QTest::newRow("shared printer's ID changed")
        << std::optional(hp) << printers::DeviceIdStore::Ids{{hp, QStringLiteral("MFG:HP;")}} << true;
    QTest::newRow("shared printer's ID stored already")
        << std::optional(hp) << printers::DeviceIdStore::Ids{{hp, hpId}} << false;
    // Both listed printers are new to the file, but neither is the shared one, so nothing is
    // written for their sake.
    QTest::newRow("shared printer not listed")
        << std::optional(QStringLiteral("vusb://Canon/LBP")) << printers::DeviceIdStore::Ids{} << false;
    QTest::newRow("nothing shared") << std::optional<QString>() << printers::DeviceIdStore::Ids{} << false;
}

void DeviceIdsTest::aListingWritesOnlyWhenTheSharedPrintersIdIsNew()
{
    QFETCH(std::optional<QString>, shared);
    QFETCH(printers::DeviceIdStore::Ids, storedBefore);
    QFETCH(bool, written);
    if (!storedBefore.isEmpty())
        m_settings->setValue(settings::keys::deviceIds, storedBefore);

    const auto store = makeStore();
    // The same two printers are listed in every row; only the shared address and the stored IDs
    // vary.
    store->remember({{hp, hpId}, {brother, brotherId}}, shared);

    QCOMPARE(m_writes, written ? 1 : 0);
    if (written) {
        // The other printers listed go with it.
        const auto expected = printers::DeviceIdStore::Ids{{hp, hpId}, {brother, brotherId}};
        QCOMPARE(settings::Settings(file()).value(settings::keys::deviceIds), expected);
    }
}

void DeviceIdsTest::storingAddsThisRunsIdsToTheEarlierOnes()
{
    const QString earlier = QStringLiteral("vusb://Epson/LX-350");
    m_settings->setValue(settings::keys::deviceIds, printers::DeviceIdStore::Ids{{earlier, QStringLiteral("MFG:E;")}});
    const auto store = makeStore();
    // With nothing shared, remember() only keeps the ID in memory, and the store() call below puts
    // it into the file.
    store->remember({{brother, brotherId}}, std::nullopt);
    store->store();
    // The earlier printer was not listed in this run, and its ID has to survive the write: one
    // entry from the file and one from the listing.
    const auto expected = printers::DeviceIdStore::Ids{{earlier, QStringLiteral("MFG:E;")}, {brother, brotherId}};
    QCOMPARE(settings::Settings(file()).value(settings::keys::deviceIds), expected);

    // Nothing new: the file is left as it is.
    store->store();
    // The total for both store() calls, so the second wrote nothing.
    QCOMPARE(m_writes, 1);
}

void DeviceIdsTest::thisRunsIdComesBeforeTheStoredOne()
{
    m_settings->setValue(settings::keys::deviceIds, printers::DeviceIdStore::Ids{{hp, QStringLiteral("MFG:HP;")}});
    const auto store = makeStore();
    // Off at start-up: the earlier run's ID stands in.
    QCOMPARE(store->deviceId(hp), QStringLiteral("MFG:HP;"));
    // An address neither listed nor stored gives an empty string.
    QCOMPARE(store->deviceId(brother), QString());

    store->remember({{hp, hpId}}, std::nullopt);
    // The settings still hold "MFG:HP;" from the earlier run, so the longer ID can only come from
    // the listing just remembered.
    QCOMPARE(store->deviceId(hp), hpId);
}

QTEST_GUILESS_MAIN(DeviceIdsTest)
#include "test_deviceids.moc"
