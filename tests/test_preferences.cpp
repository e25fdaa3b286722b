// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Preferences.h"
#include "settings/Settings.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A settings file as the build before typed keys wrote it, with every key set.
const QString earlierFile = QStringLiteral(TARNOVA_SOURCE_DIR "/tests/data/settings/Tarnova.conf");

// Serves both as the selected printer's backend and as a key of the map below. It holds slashes,
// an encoded space and "=", characters with a meaning of their own in INI keys.
const QString hpUri = QStringLiteral("vusb://HP/LaserJet%201020?serial=7");
// Has to match the content of the file above, since tests compare it in both directions: read from
// that file, and written to be compared byte for byte. A semicolon outside quotes starts a comment
// in INI text, so these ids survive only when the value is quoted or escaped.
const QMap<QString, QString> earlierIds{
    {hpUri, QStringLiteral("MFG:HP;MDL:LaserJet 1020;CMD:PCL;")},
    {QStringLiteral("vusb://Brother/HL=1110"), QStringLiteral("MFG:Brother;MDL:HL-1110 series;")}};
// Comma, quotes and semicolon in one name: unquoted, the comma would split the entry into a list
// and the semicolon would cut off the rest.
const QString earlierName = QStringLiteral("HP LaserJet 1020, \"Office\"; 2");

// Gives the raw bytes, without line end translation, so that comparisons are exact. A file that
// can't be opened gives the same empty result as an empty file.
QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// As the user's editor or another process writes it, past this process's view of the file.
bool writeFile(const QString& path, const QByteArray& text)
{
    // The destructor closes the file on return, so the text has left QFile's buffer by the time
    // the caller reads the path again. Comparing sizes turns a short write into false.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

// The settings file through typed keys and the one object that holds it open.
class PreferencesTest : public QObject
{
    Q_OBJECT

private slots:
    void keysHaveTheirDefaults();
    void fileOfTheEarlierBuildReadsTheSame();
    void valuesAreWrittenAsTheEarlierBuildWroteThem();
    void deviceIdsSurviveUrisWithSlashesAndSemicolons();
    void acceptOtherNetworksIsStoredUnderItsKey();
    // Qt Test calls the slot with the _data suffix first, then runs the slot of the same name once
    // for each row. The two names have to stay in step.
    void printerNeedsThreeTexts_data();
    void printerNeedsThreeTexts();
    void switchReadsAsEarlierBuildsReadIt_data();
    void switchReadsAsEarlierBuildsReadIt();
    void aChangeIsToldToTheKeysWatchersOnly();
    void valueOutsideTheAllowedIsNeitherWrittenNorRead();
    void editsMadeElsewhereAreReadAndKept();
};

void PreferencesTest::keysHaveTheirDefaults()
{
    QTemporaryDir dir;
    // The path names a file that doesn't exist yet, so what is read below comes from the keys'
    // defaults.
    const settings::Settings store(dir.filePath(QStringLiteral("Tarnova.conf")));
    QVERIFY(!store.value(settings::keys::notifyEveryJob));
    QVERIFY(store.value(settings::keys::announceOnNetwork));
    QVERIFY(!store.value(settings::keys::acceptOtherNetworks));
    QVERIFY(store.value(settings::keys::deviceIds).isEmpty());
    // With no printer texts in the file there is no printer at all, rather than one with empty
    // fields.
    QVERIFY(!settings::selectedPrinter(store));
    QVERIFY(!store.value(settings::keys::setupComplete));
    // value() gives false both for a stored false and for an absent key; stored() is what shows
    // that the key was never set.
    QVERIFY(!store.stored(settings::keys::setupComplete));
    // Reading writes nothing.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Tarnova.conf"))));
}

void PreferencesTest::fileOfTheEarlierBuildReadsTheSame()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarnova.conf"));
    // The store works on a copy, which keeps the file in the source tree as it is whatever the
    // store may write.
    QVERIFY(QFile::copy(earlierFile, file));
    const settings::Settings store(file);
    const PrinterRef printer = settings::selectedPrinter(store);
    QVERIFY(printer);
    QCOMPARE(printer->name, earlierName);
    QCOMPARE(printer->backend, hpUri);
    QCOMPARE(printer->internalName, QStringLiteral("HPLaserJet1020Tar"));
    QVERIFY(store.value(settings::keys::setupComplete));
    QVERIFY(store.value(settings::keys::notifyEveryJob));
    QVERIFY(!store.value(settings::keys::announceOnNetwork));
    QVERIFY(store.value(settings::keys::acceptOtherNetworks));
    QCOMPARE(store.value(settings::keys::deviceIds), earlierIds);
}

// Sets the same values that fileOfTheEarlierBuildReadsTheSame reads and compares whole files, so a
// changed key name, quoting or value format shows up even where reading it back would still work.
void PreferencesTest::valuesAreWrittenAsTheEarlierBuildWroteThem()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarnova.conf"));
    {
        // The inner block ends the store's life before the last comparison.
        settings::Settings store(file);
        settings::setSelectedPrinter(
            store, std::make_shared<availablePrinter>(earlierName, hpUri, QStringLiteral("HPLaserJet1020Tar")));
        store.setValue(settings::keys::setupComplete, true);
        store.setValue(settings::keys::notifyEveryJob, true);
        store.setValue(settings::keys::announceOnNetwork, false);
        store.setValue(settings::keys::acceptOtherNetworks, true);
        store.setValue(settings::keys::deviceIds, earlierIds);
        // On disk at once, not when the object goes.
        QCOMPARE(contents(file), contents(earlierFile));
    }
    // Compared again once the store is gone: its destruction must not add to or rewrite the file.
    QCOMPARE(contents(file), contents(earlierFile));
}

void PreferencesTest::deviceIdsSurviveUrisWithSlashesAndSemicolons()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarnova.conf"));
    {
        settings::Settings store(file);
        store.setValue(settings::keys::deviceIds, earlierIds);
        // A second key beside the map shows that the punctuation in the ids doesn't spill into a
        // neighbouring entry.
        store.setValue(settings::keys::setupComplete, true);
    }
    // A second object on the same path, opened after the first has gone, so nothing the first one
    // held itself can answer here.
    const settings::Settings again(file);
    QCOMPARE(again.value(settings::keys::deviceIds), earlierIds);
    QVERIFY(again.value(settings::keys::setupComplete));
}

void PreferencesTest::acceptOtherNetworksIsStoredUnderItsKey()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Tarnova.conf"));
    settings::Settings store(file);
    store.setValue(settings::keys::acceptOtherNetworks, true);
    QVERIFY(store.value(settings::keys::acceptOtherNetworks));
    // Read through a plain QSettings under the literal name. Going through the typed key on both
    // sides would still pass if the key were renamed, and existing files would then lose the
    // setting.
    QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("acceptOtherNetworks")), QVariant(true));
    store.setValue(settings::keys::acceptOtherNetworks, false);
    QVERIFY(!settings::Settings(file).value(settings::keys::acceptOtherNetworks));
}

void PreferencesTest::printerNeedsThreeTexts_data()
{
    // "file" is the raw text of the settings file. "name" matters only where "restored" is true;
    // the other rows leave it empty.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("name");
    QTest::newRow("three texts") << QByteArray("[General]\nselectedPrinterName=HP\nselectedPrinterBackend=vusb://HP\n"
                                               "selectedPrinterIntName=HPTar\n")
                                 << true << "HP";
    // Present but empty entries still count as texts: the result is a printer with an empty name,
    // not a null one.
    QTest::newRow("three empty texts") << QByteArray("[General]\nselectedPrinterName=\nselectedPrinterBackend=\n"
                                                     "selectedPrinterIntName=\n")
                                       << true << "";
    // Unquoted, a comma makes a list of the entry.
    QTest::newRow("a list for the name")
        << QByteArray("[General]\nselectedPrinterName=HP, 2\nselectedPrinterBackend=vusb://HP\n"
                      "selectedPrinterIntName=HPTar\n")
        << false << "";
    // Two of the three entries are not enough; no half-filled printer comes back.
    QTest::newRow("queue name missing") << QByteArray(
                                               "[General]\nselectedPrinterName=HP\nselectedPrinterBackend=vusb://HP\n")
                                        << false << "";
}

void PreferencesTest::printerNeedsThreeTexts()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, restored);
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnova.conf"));
    QVERIFY(writeFile(path, file));
    // The Settings object is a temporary that dies at the end of this statement, while the printer
    // is still used below.
    const PrinterRef printer = settings::selectedPrinter(settings::Settings(path));
    QCOMPARE(bool(printer), restored);
    if (printer)
        QCOMPARE(printer->name, name);
}

void PreferencesTest::switchReadsAsEarlierBuildsReadIt_data()
{
    // The expected values follow QVariant's rule for text as a bool: empty, "0" and "false" are
    // off, other text is on.
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("announce");
    // No entry at all falls back to the default, which is on. The "empty" row differs: an entry
    // without text is there, and reads as off.
    QTest::newRow("absent") << QByteArray() << true;
    QTest::newRow("false") << QByteArray("announceOnNetwork=false\n") << false;
    QTest::newRow("true") << QByteArray("announceOnNetwork=true\n") << true;
    QTest::newRow("0") << QByteArray("announceOnNetwork=0\n") << false;
    QTest::newRow("1") << QByteArray("announceOnNetwork=1\n") << true;
    QTest::newRow("empty") << QByteArray("announceOnNetwork=\n") << false;
    QTest::newRow("other text") << QByteArray("announceOnNetwork=yes\n") << true;
}

void PreferencesTest::switchReadsAsEarlierBuildsReadIt()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, announce);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnova.conf"));
    // For the "absent" row this leaves a file with just the section header.
    QVERIFY(writeFile(path, "[General]\n" + line));
    QCOMPARE(settings::Settings(path).value(settings::keys::announceOnNetwork), announce);
}

void PreferencesTest::aChangeIsToldToTheKeysWatchersOnly()
{
    QTemporaryDir dir;
    settings::Settings store(dir.filePath(QStringLiteral("Tarnova.conf")));
    // The spy sees changes of every key, the watcher below those of one key; comparing the two
    // shows that watchers are told selectively.
    QSignalSpy changed(&store, &settings::Settings::changed);
    QList<bool> announced;
    QObject watcher;
    // The callback fills the list by reference, so the list is declared before the watcher and
    // outlives it.
    store.watch(settings::keys::announceOnNetwork, &watcher, [&announced](bool on) { announced.append(on); });

    // The default is true, so storing false is a change. The watcher is told before setValue()
    // returns, as no event loop runs in between.
    store.setValue(settings::keys::announceOnNetwork, false);
    QCOMPARE(announced, QList<bool>{false});
    QCOMPARE(changed.size(), 1);
    // takeFirst() also empties the spy, so the next count starts from 0.
    QCOMPARE(changed.takeFirst().value(0).toString(), QStringLiteral("announceOnNetwork"));

    // The same value again is stored, and tells nobody.
    store.setValue(settings::keys::announceOnNetwork, false);
    QCOMPARE(changed.size(), 0);
    store.setValue(settings::keys::notifyEveryJob, true);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.takeFirst().value(0).toString(), QStringLiteral("notifyEveryJob"));
    store.setValue(settings::keys::announceOnNetwork, true);
    // Still two entries after three changes: the one to notifyEveryJob didn't reach this watcher.
    // The extra parentheses keep the macro from splitting its arguments at the comma in the
    // braces.
    QCOMPARE(announced, (QList<bool>{false, true}));
    changed.clear();

    // Nothing stored is something else than a value: the first write of the printer is a change, empty texts too.
    settings::setSelectedPrinter(store, nullptr);
    // A null printer is written as empty texts under three keys, one signal each. The second call
    // finds the same empty texts, so the count stays at 3.
    QCOMPARE(changed.size(), 3);
    settings::setSelectedPrinter(store, nullptr);
    QCOMPARE(changed.size(), 3);
}

void PreferencesTest::valueOutsideTheAllowedIsNeitherWrittenNorRead()
{
    // A key made for this test: its name, its default and the values it allows.
    const settings::Key<QString> paper{
        QStringLiteral("paper"), QStringLiteral("A4"), {QStringLiteral("A4"), QStringLiteral("Letter")}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnova.conf"));
    settings::Settings store(path);
    QSignalSpy changed(&store, &settings::Settings::changed);
    // A refused value returns false, leaves the file without the key and sends no signal.
    QVERIFY(!store.setValue(paper, QStringLiteral("Legal")));
    QVERIFY(!QSettings(path, QSettings::IniFormat).contains(QStringLiteral("paper")));
    QCOMPARE(changed.size(), 0);
    QVERIFY(store.setValue(paper, QStringLiteral("Letter")));
    QCOMPARE(store.value(paper), QStringLiteral("Letter"));

    // The forbidden value now arrives through the file, past the check in setValue().
    QVERIFY(writeFile(path, "[General]\npaper=Legal\n"));
    // Falls back to the default A4, neither passing on Legal nor keeping the Letter accepted
    // earlier.
    QCOMPARE(store.value(paper), QStringLiteral("A4"));
    QVERIFY(!store.stored(paper));
}

void PreferencesTest::editsMadeElsewhereAreReadAndKept()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarnova.conf"));
    settings::Settings store(path);
    // The store has written and read the file before the outside edit, so what it knows is out of
    // date from then on.
    store.setValue(settings::keys::announceOnNetwork, false);
    QVERIFY(!store.value(settings::keys::notifyEveryJob));

    // Turns on a switch the store has just read as off, and adds "later", a key that none of the
    // typed keys used here covers.
    QVERIFY(writeFile(path, "[General]\nannounceOnNetwork=false\nnotifyEveryJob=true\nlater=kept\n"));
    // The open store picks up the edit without being made anew.
    QVERIFY(store.value(settings::keys::notifyEveryJob));
    // A write of one key leaves the others as the file has them now.
    store.setValue(settings::keys::setupComplete, true);
    // The outside edit and the unknown key both survive. The entries come out in alphabetical
    // order, which is why "later" now stands before notifyEveryJob although the edit had them the
    // other way round.
    QCOMPARE(contents(path),
             QByteArray("[General]\nannounceOnNetwork=false\nlater=kept\nnotifyEveryJob=true\nsetupComplete=true\n"));
}

QTEST_GUILESS_MAIN(PreferencesTest)
#include "test_preferences.moc"
