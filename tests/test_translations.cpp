// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Translations.h"
#include "support/Harness.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTcpServer>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QtTest>

namespace {

using namespace Qt::StringLiterals;

// The child run that reads the windows' texts under the locale its environment names, as the app starts.
constexpr const char* childArgument = "--texts-under-the-locale";

// Stands in the backend's output for a machine with nothing plugged in: a diagnostic line, and no
// device line from which a printer could be read.
const QString noPrinters = u"DEBUG: no USB printers\n"_s;

// A catalogue in which every message of the German one reads as its source between brackets: a text of the windows
// that shows without them never went through the catalogue.
QString pseudoCatalogue(const QString& from, const QString& to)
{
    // The result is an error text, empty on success. Both files close when the function returns,
    // so the catalogue is wholly on disk before lrelease is started on it.
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return u"cannot read "_s + from + u" or write "_s + to;
    QXmlStreamReader reader(&in);
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(u"TS"_s);
    writer.writeAttribute(u"version"_s, u"2.1"_s);
    QString context;
    QString source;
    QString comment;
    // The three strings carry what was read from token to token, and a message is written at its
    // end tag. Source and comment are cleared at each message start, so a message without a
    // comment does not inherit the one before it. The German wording matches no branch and is
    // passed over.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"context") {
            context.clear();
        } else if (reader.isStartElement() && reader.name() == u"name") {
            // Reading the element's text leaves the reader on its end tag, so the next turn of the
            // loop goes on with what follows it.
            context = reader.readElementText();
        } else if (reader.isStartElement() && reader.name() == u"message") {
            source.clear();
            comment.clear();
        } else if (reader.isStartElement() && reader.name() == u"source") {
            source = reader.readElementText();
        } else if (reader.isStartElement() && reader.name() == u"comment") {
            comment = reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == u"message") {
            // Each message gets a context element of its own, so a context with two messages
            // appears twice under the same name. Messages are looked up by context, source and
            // comment, not by their place in the file.
            writer.writeStartElement(u"context"_s);
            writer.writeTextElement(u"name"_s, context);
            writer.writeStartElement(u"message"_s);
            writer.writeTextElement(u"source"_s, source);
            // The comment is part of the key that tells apart two messages with the same source,
            // so it has to come over unchanged.
            if (!comment.isEmpty())
                writer.writeTextElement(u"comment"_s, comment);
            // "Quit Tarnova" becomes "⟦Quit Tarnova⟧". The source is copied whole, so a
            // placeholder such as %1 inside it still takes its argument.
            writer.writeTextElement(u"translation"_s, u"⟦"_s + source + u"⟧"_s);
            writer.writeEndElement();
            writer.writeEndElement();
        }
    }
    writer.writeEndDocument();
    // A parse error ends the loop just as the end of the document does, so a broken input shows up
    // here and not in the loop.
    if (reader.hasError())
        return from + u": "_s + reader.errorString();
    return {};
}

// Every text a user reads in `top` and the widgets in it, by where it is shown.
QList<std::pair<QString, QString>> shownTexts(QWidget* top)
{
    QList<std::pair<QString, QString>> texts;
    // Blank texts are dropped, as there is nothing in them to translate. The first half of a pair
    // is the object name and the kind of text, such as "settingsButton tool tip", so that a
    // failure says where to look.
    const auto add = [&texts](const QObject* where, const QString& what, const QString& text) {
        if (!text.trimmed().isEmpty())
            texts.append({where->objectName() + u" "_s + what, text});
    };
    add(top, u"window title"_s, top->windowTitle());
    // The search goes down through all descendants, hidden ones included, but leaves out the
    // widget it starts from, which is why that one is put in front.
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.prepend(top);
    for (QWidget* widget : widgets) {
        add(widget, u"tool tip"_s, widget->toolTip());
        add(widget, u"accessible name"_s, widget->accessibleName());
        add(widget, u"accessible description"_s, widget->accessibleDescription());
        if (auto* label = qobject_cast<QLabel*>(widget))
            add(label, u"text"_s, label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            add(button, u"text"_s, button->text());
        if (auto* list = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; i < list->count(); ++i)
                add(list, u"item"_s, list->itemText(i));
        }
        // The view's base class offers no header to ask, so the titles come from the model, which
        // a view may not have yet.
        if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
            for (int column = 0; column < view->model()->columnCount(); ++column)
                add(view, u"column header"_s, view->model()->headerData(column, Qt::Horizontal).toString());
        }
        // The address menu's entries are the addresses themselves.
        if (widget->objectName() == u"printerAddressMenu"_s)
            continue;
        // For a menu these are its entries. An action without a tool tip of its own answers with
        // one made from its text, so a marked text gives a marked tool tip.
        for (const QAction* action : widget->actions()) {
            add(action, u"menu text"_s, action->text());
            add(action, u"tool tip"_s, action->toolTip());
        }
    }
    return texts;
}

QStringList unmarked(const QList<std::pair<QString, QString>>& texts)
{
    QStringList missing;
    for (const auto& [where, text] : texts) {
        // The bracket may stand anywhere, because a window can join a translated piece to plain
        // data: "HP: ⟦Idle⟧" passes, "HP: Idle" is reported.
        if (!text.contains(u'⟦'))
            missing.append(where + u": "_s + text);
    }
    missing.removeDuplicates();
    return missing;
}

// The child: the app's start as far as these texts go, under the system's locale, with the job port taken so that
// a notification comes at once. Prints one "name<TAB>text" line each.
int printTextsUnderTheLocale()
{
    // Built before the harness, so that the catalogues are chosen before the interface reads its
    // texts, and kept until the function returns because the notifications and buttons are read up
    // to then.
    const platform::Translations translations(QLocale::system());
    Harness h;
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(noPrinters);
    h.rememberSetupComplete(true);
    // Port 0 lets the system pick a free port. The socket goes on listening until the function
    // ends, so the app's own attempt on the same number fails. The port is handed over before the
    // restart, which is when the app is made.
    QTcpServer taken;
    if (!taken.listen(QHostAddress::Any, 0))
        return 2;
    h.services.port = taken.serverPort();
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.getSettings();
    app.runServer();
    // Qt 6 writes UTF-8 to this stream whatever the locale, and the parent decodes UTF-8, so
    // umlauts and accents arrive intact.
    QTextStream out(stdout);
    const auto print = [&out](const QString& name, const QString& text) {
        // The parent takes one line for one text and splits it at the first tab, so a line break
        // within a text has to become a space.
        out << name << '\t' << QString(text).replace(u'\n', u' ') << '\n';
    };
    if (auto* menu = h.find<QMenu>(u"trayMenu"_s)) {
        for (const QAction* action : menu->actions())
            print(action->objectName(), action->text());
    }
    // A button that is not found prints no line. The parent then reads an empty text for it and
    // its comparison fails.
    for (const char* name : {"refreshStatusButton", "pauseResumeButton", "clearQueueButton", "refreshPrintersButton"}) {
        if (auto* button = h.find<QPushButton>(QLatin1String(name)))
            print(QLatin1String(name), button->text());
    }
    for (const FakeNotifications::Shown& shown : h.notifications.shown) {
        print(u"notificationSummary"_s, shown.summary);
        // The port differs from run to run, so its digits become a fixed word: "Port 40123 cannot
        // be opened" is compared as "Port PORT cannot be opened". This fits only while the app
        // writes the number without a thousands separator.
        print(u"notificationBody"_s, QString(shown.body).replace(QString::number(taken.serverPort()), u"PORT"_s));
    }
    // From Qt's own catalogue.
    print(u"qtCancel"_s, QCoreApplication::translate("QPlatformTheme", "Cancel"));
    return 0;
}

} // namespace

// The windows' texts come from the catalogues: a pseudo-language shows which ones do not, and the system's locale
// picks the language, for the app's texts and Qt's own.
class TranslationsTest : public QObject
{
    Q_OBJECT

private slots:
    void everyTextOfTheWindowsIsInTheCatalogue();
    void theLocalePicksTheLanguage_data();
    void theLocalePicksTheLanguage();
    void theCheckFindsAMissingTranslation();
    void theMenuEntryAndTheSoftwareCentreSpeakEachLanguage_data();
    void theMenuEntryAndTheSoftwareCentreSpeakEachLanguage();
    void theMetadataIsNotMadeWithATextMissing();

private:
    // Kept out of the private slots, since QtTest would otherwise take it for a test.
    void check(QWidget* top);

    // Gathers the findings of all windows checked, so that one run lists them together instead of
    // stopping at the first.
    QStringList m_unmarked;
};

void TranslationsTest::check(QWidget* top)
{
    // A failed QVERIFY returns from this function alone: the test is marked as failed, but its
    // caller goes on with the next step.
    QVERIFY(top);
    m_unmarked += unmarked(shownTexts(top));
}

void TranslationsTest::everyTextOfTheWindowsIsInTheCatalogue()
{
    QTemporaryDir dir;
    const QString ts = dir.filePath(u"tarnova_pseudo.ts"_s);
    const QString qm = dir.filePath(u"tarnova_pseudo.qm"_s);
    // The German catalogue serves as the list of known messages. A text absent from it gets no
    // brackets and is reported at the end.
    const QString error = pseudoCatalogue(QStringLiteral(TARNOVA_SOURCE_DIR "/translations/tarnova_de.ts"), ts);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QProcess lrelease;
    // QTranslator loads the compiled form, so the pseudo catalogue goes through lrelease first.
    lrelease.start(QStringLiteral(TARNOVA_LRELEASE), {u"-silent"_s, ts, u"-qm"_s, qm});
    QVERIFY(lrelease.waitForFinished(60000));
    QVERIFY2(lrelease.exitCode() == 0, lrelease.readAllStandardError().constData());
    QTranslator pseudo;
    QVERIFY(pseudo.load(qm));
    // Installed before the app is started, because a text is looked up when the code that sets it
    // runs. If a check below returns early, the translator's destructor takes it out again.
    QVERIFY(QCoreApplication::installTranslator(&pseudo));
    m_unmarked.clear();

    {
        // The first start: the wizard, each page as the app walks it without a printer, then the main window, its
        // settings and the tray's menu.
        Harness h;
        // The fake runner is told its answers by program name, so lpstat is given an empty one
        // under its bare name and under its full path.
        h.runner.canned[u"lpstat"_s] = FakeRunner::output(QString());
        h.runner.canned[u"/usr/bin/lpstat"_s] = FakeRunner::output(QString());
        h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(noPrinters);
        AppDelegate& app = h.restart();
        app.loadInterface();
        app.awakeFromNib();
        QVERIFY(h.settle());
        auto* menu = h.find<QMenu>(u"trayMenu"_s);
        check(menu);
        // Each turn checks the page that is showing and then clicks the button leading to the
        // next. Three clicks lead to the fourth page, which is checked after the loop.
        for (const char* next : {"startButton", "NextBtn1", "NextBtn2"}) {
            check(h.find(u"IntroWindow"_s));
            auto* button = h.find<QPushButton>(QLatin1String(next));
            QVERIFY(button);
            button->click();
            QVERIFY(h.settle());
        }
        check(h.find(u"IntroWindow"_s));
        h.find<QPushButton>(u"okBtn"_s)->click();
        QVERIFY(h.settle());

        app.showTarnova();
        QVERIFY(h.settle());
        QWidget* window = h.find(u"window"_s);
        QVERIFY(window && window->isVisible());
        check(window);
        h.find<QPushButton>(u"settingsButton"_s)->click();
        QWidget* popover = h.find(u"popover"_s);
        QVERIFY(popover && popover->isVisible());
        check(popover);
        // The menu is read a second time because its status line changes: "Setup not finished"
        // before the wizard, "No printer shared" after it.
        check(menu);
        // The tray icon is not a widget, so the walk over the windows does not meet its tool tip
        // and it is looked at apart.
        const auto* item = h.delegate->findChild<QSystemTrayIcon*>(u"item"_s);
        QVERIFY(item);
        if (!item->toolTip().contains(u'⟦'))
            m_unmarked.append(u"tray tool tip: "_s + item->toolTip());
    }
    // Taking a translator out tells the running widgets that the language changed. The harness has
    // ended with its block by now, so the texts gathered are not affected.
    QCoreApplication::removeTranslator(&pseudo);
    m_unmarked.removeDuplicates();
    QVERIFY2(m_unmarked.isEmpty(), qPrintable(u"not in the catalogue:\n"_s + m_unmarked.join(u'\n')));
}

void TranslationsTest::theLocalePicksTheLanguage_data()
{
    QTest::addColumn<QStringList>("environment");
    // The six texts are read by position in the test. The fifth is compared as a beginning, so it
    // may stop at the colon, after which Qt's own reason follows.
    QTest::addColumn<QStringList>("shown"); // Show, Quit, Refresh Status, a notification's summary and body, Cancel

    const QStringList german{u"Tarnova anzeigen"_s,
                             u"Tarnova beenden"_s,
                             u"Status aktualisieren"_s,
                             u"Druckaufträge können nicht empfangen werden"_s,
                             u"Port PORT kann nicht geöffnet werden: "_s,
                             u"Abbrechen"_s};
    const QStringList english{u"Show Tarnova"_s,
                              u"Quit Tarnova"_s,
                              u"Refresh Status"_s,
                              u"Print jobs cannot be received"_s,
                              u"Port PORT cannot be opened: the bound address is already in use."_s,
                              u"Cancel"_s};
    const QStringList french{u"Afficher Tarnova"_s,
                             u"Quitter Tarnova"_s,
                             u"Actualiser l’état"_s,
                             u"Les travaux d’impression ne peuvent pas être reçus"_s,
                             u"Le port PORT ne peut pas être ouvert : "_s,
                             u"Annuler"_s};
    const QStringList spanish{u"Mostrar Tarnova"_s,
                              u"Salir de Tarnova"_s,
                              u"Actualizar estado"_s,
                              u"No se pueden recibir trabajos de impresión"_s,
                              u"No se puede abrir el puerto PORT: "_s,
                              u"Cancelar"_s};
    // The environment holds NAME=value settings, which are put in after the variables that choose
    // a language have been cleared.
    QTest::newRow("German") << QStringList{u"LANG=de_DE.UTF-8"_s} << german;
    QTest::newRow("C") << QStringList{u"LANG=C"_s} << english;
    QTest::newRow("English") << QStringList{u"LANG=en_US.UTF-8"_s} << english;
    // There is no Austrian catalogue among the expected texts: de_AT has to fall back to the plain
    // German one.
    QTest::newRow("German of Austria") << QStringList{u"LANG=de_AT.UTF-8"_s} << german;
    QTest::newRow("LC_ALL over LANG") << QStringList{u"LANG=de_DE.UTF-8"_s, u"LC_ALL=fr_FR.UTF-8"_s} << french;
    QTest::newRow("LC_MESSAGES over LANG") << QStringList{u"LANG=C"_s, u"LC_MESSAGES=es_ES.UTF-8"_s} << spanish;
    // LC_ALL outranks LANG also when it names the C locale, so the German setting must not shine
    // through.
    QTest::newRow("C in LC_ALL over German") << QStringList{u"LANG=de_DE.UTF-8"_s, u"LC_ALL=C"_s} << english;
    // Without an Italian catalogue the texts stay as they are in the sources, which is English.
    QTest::newRow("a language without a catalogue") << QStringList{u"LANG=it_IT.UTF-8"_s} << english;
    // LANGUAGE is a list in order of preference, parted by colons: Italian has no catalogue, so
    // Spanish is taken.
    QTest::newRow("the next language when the first has none")
        << QStringList{u"LANG=it_IT.UTF-8"_s, u"LANGUAGE=it:es"_s} << spanish;
    // English is the language of the sources, so reaching it in the list has to end the search.
    // Passing over it to the next entry would show German.
    QTest::newRow("English before German") << QStringList{u"LANG=de_DE.UTF-8"_s, u"LANGUAGE=en_GB:de"_s} << english;
}

void TranslationsTest::theLocalePicksTheLanguage()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, shown);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The settings of whoever runs the tests would otherwise mix with the row's: an inherited
    // LC_ALL would outrank the LANG of a row that sets nothing else.
    for (const char* name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(QLatin1String(name));
    // The value is everything after the first equals sign, so "LANGUAGE=it:es" gives the name
    // LANGUAGE and the value "it:es".
    for (const QString& setting : environment)
        env.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    QProcess child;
    child.setProcessEnvironment(env);
    // The child is this same program. Its main sees the argument before QtTest does and prints the
    // texts instead of running tests. A process for each row lets the language be picked at a real
    // start.
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(childArgument)});
    QVERIFY(child.waitForFinished(60000));
    // A crash and an orderly end with an error are told apart by the exit status, so both values
    // are needed. The child ends with 2 when it finds no port to occupy.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    // Entries with the same name replace one another, so the last notification counts. Menu
    // entries without an object name share the empty key, which is not asked for.
    QMap<QString, QString> texts;
    for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        texts.insert(line.section(u'\t', 0, 0), line.section(u'\t', 1));

    QCOMPARE(texts.value(u"showTarnovaAction"_s), shown.at(0));
    QCOMPARE(texts.value(u"quitAction"_s), shown.at(1));
    QCOMPARE(texts.value(u"refreshStatusButton"_s), shown.at(2));
    QCOMPARE(texts.value(u"notificationSummary"_s), shown.at(3));
    // The reason after the colon is Qt's, from its own catalogue.
    const QString body = texts.value(u"notificationBody"_s);
    QVERIFY2(body.startsWith(shown.at(4)), qPrintable(body));
    // The English rows expect these words and skip this check. In the other languages their
    // presence would mean that the app's text was translated but Qt's reason was not.
    if (!shown.at(4).contains(u"already in use"_s))
        QVERIFY2(!body.contains(u"already in use"_s), qPrintable(body));
    QCOMPARE(texts.value(u"qtCancel"_s), shown.at(5));
}

void TranslationsTest::theCheckFindsAMissingTranslation()
{
    // The check over a copy of the sources with one text more than the catalogues know, and over the sources as
    // they are.
    QTemporaryDir dir;
    // The target does not exist yet, so cp gives the copy this very name instead of placing a src
    // folder inside it.
    const QString sources = dir.filePath(u"src"_s);
    QProcess copy;
    copy.start(u"cp"_s, {u"-R"_s, QStringLiteral(TARNOVA_SOURCE_DIR "/src"), sources});
    QVERIFY(copy.waitForFinished(60000) && copy.exitCode() == 0);
    QFile added(sources + u"/Added.cpp"_s);
    QVERIFY(added.open(QIODevice::WriteOnly));
    // The file is not compiled here. It has to be just enough C++ for the translation tools to
    // find one message, in the context "Added".
    added.write("#include <QCoreApplication>\n"
                "QString added() { return QCoreApplication::translate(\"Added\", \"A text nobody translated\"); }\n");
    // Closing writes out the buffer, without which the script could read an empty file.
    added.close();
    const QString script = QStringLiteral(TARNOVA_SOURCE_DIR "/scripts/check-translations");
    const QString catalogues = QStringLiteral(TARNOVA_SOURCE_DIR "/translations");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script is given the tools this build was configured with, so the result does not hang on
    // what the search path offers.
    env.insert(u"LUPDATE"_s, QStringLiteral(TARNOVA_LUPDATE));
    env.insert(u"LRELEASE"_s, QStringLiteral(TARNOVA_LRELEASE));

    QProcess missing;
    missing.setProcessEnvironment(env);
    missing.start(script, {sources, catalogues});
    QVERIFY(missing.waitForFinished(120000));
    const QString said = QString::fromUtf8(missing.readAllStandardOutput());
    QCOMPARE(missing.exitCode(), 1);
    // One text was added, so each catalogue has to report exactly one untranslated. A count of two
    // would mean that another text of the sources is missing as well.
    for (const QString& language : {u"de"_s, u"es"_s, u"fr"_s})
        QVERIFY2(said.contains(u"tarnova_%1.ts: 0 unfinished, 1 untranslated"_s.arg(language)), qPrintable(said));
    QVERIFY2(said.contains(u"Added: A text nobody translated"_s), qPrintable(said));

    QProcess complete;
    complete.setProcessEnvironment(env);
    // The same script must be content with the unchanged sources, which shows that the failure
    // above comes from the added text alone.
    complete.start(script, {QStringLiteral(TARNOVA_SOURCE_DIR "/src"), catalogues});
    QVERIFY(complete.waitForFinished(120000));
    QVERIFY2(complete.exitCode() == 0, complete.readAllStandardOutput().constData());
}

void TranslationsTest::theMenuEntryAndTheSoftwareCentreSpeakEachLanguage_data()
{
    QTest::addColumn<QString>("language");
    // The code serves three times: in the catalogue's file name, in keys such as "Comment[de]" and
    // as the xml:lang of the metadata.
    QTest::newRow("German") << u"de"_s;
    QTest::newRow("French") << u"fr"_s;
    QTest::newRow("Spanish") << u"es"_s;
}

void TranslationsTest::theMenuEntryAndTheSoftwareCentreSpeakEachLanguage()
{
    QFETCH(QString, language);
    QTranslator catalogue;
    // The catalogue comes from the program's resources and is not installed, so its wording can be
    // asked for directly, whatever locale the tests run under.
    QVERIFY(catalogue.load(u"tarnova_"_s + language, u":/i18n"_s));
    const auto translated = [&catalogue](const char* source, const char* comment) {
        return catalogue.translate("Desktop entry", source, comment);
    };

    // The menu entry as built: each shown key in the language, as the catalogue words it, and still valid.
    const QString desktopFile = QStringLiteral(TARNOVA_BUILD_DIR "/packaging/io.github.tarnova.Tarnova.desktop");
    QFile entry(desktopFile);
    QVERIFY2(entry.open(QIODevice::ReadOnly), qPrintable(desktopFile));
    QMap<QString, QString> keys;
    // "Comment[de]=Text" is stored as "Comment[de]" and "Text", split at the first equals sign.
    // Group headers and blank lines become keys without a value.
    for (const QString& line : QString::fromUtf8(entry.readAll()).split(u'\n'))
        keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    const QString tip =
        translated("Share a USB printer with the computers of the local network", "the menu entry's tool tip");
    // A message the catalogue lacks and a key the file lacks both read as empty and would compare
    // equal, so the tip has to be there first.
    QVERIFY(!tip.isEmpty());
    QVERIFY(tip != keys.value(u"Comment"_s));
    QCOMPARE(keys.value(u"Comment[%1]"_s.arg(language)), tip);
    QCOMPARE(keys.value(u"GenericName[%1]"_s.arg(language)),
             translated("Printer Sharing", "what kind of program it is, shown in the menu"));
    QCOMPARE(keys.value(u"Name[%1]"_s.arg(language)),
             translated("Tarnova", "the program's name in the menu and the software centre"));
    // The words of this list each end with a semicolon, the last one too. They may differ by
    // language, but USB stays in each.
    const QString keywords = keys.value(u"Keywords[%1]"_s.arg(language));
    QVERIFY2(keywords.endsWith(u';') && keywords.contains(u"USB;"_s), qPrintable(keywords));
    QProcess validate;
    validate.start(u"desktop-file-validate"_s, {desktopFile});
    QVERIFY(validate.waitForFinished(30000));
    // The validator can print remarks and still exit with 0, so its output has to be empty too.
    QVERIFY2(validate.exitCode() == 0 && validate.readAllStandardOutput().isEmpty(),
             validate.readAllStandardError().constData());

    // The AppStream metadata as built: the name and summary in the language, and valid.
    const QString metainfoFile = QStringLiteral(TARNOVA_BUILD_DIR "/packaging/io.github.tarnova.Tarnova.metainfo.xml");
    QFile metainfo(metainfoFile);
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QMap<QString, QString> elements;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && (xml.name() == u"name" || xml.name() == u"summary")) {
            // The language is read before the text, because reading the text moves the reader off
            // the start tag. An element without xml:lang is stored under its name and a trailing
            // space, "summary ", which the comparison below relies on.
            const QString lang = xml.attributes().value(u"xml:lang"_s).toString();
            elements.insert(xml.name().toString() + u' ' + lang, xml.readElementText());
        }
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(elements.value(u"summary "_s + language),
             translated("Share a USB printer with the local network", "the one-line summary in the software centre"));
    QVERIFY(elements.value(u"summary "_s + language) != elements.value(u"summary "_s));
    // The program's name may be the same in each language, so this asks only that the entry is
    // there, not that it differs.
    QVERIFY(elements.contains(u"name "_s + language));
    QProcess appstream;
    appstream.start(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, metainfoFile});
    QVERIFY(appstream.waitForFinished(60000));
    QVERIFY2(appstream.exitCode() == 0, appstream.readAllStandardOutput().constData());
}

void TranslationsTest::theMetadataIsNotMadeWithATextMissing()
{
    // A catalogue that has every text but the menu entry's tool tip.
    QTemporaryDir dir;
    const QString ts = dir.filePath(u"tarnova_de.ts"_s);
    QFile in(QStringLiteral(TARNOVA_SOURCE_DIR "/translations/tarnova_de.ts"));
    QFile out(ts);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    QString text = QString::fromUtf8(in.readAll());
    const QString tip = u"<source>Share a USB printer with the computers of the local network</source>"_s;
    // Without this check a reworded tip would leave the replacement without effect, and the test
    // would run on a complete catalogue.
    QVERIFY(text.contains(tip));
    // The German wording stays in the file but now belongs to another source text, so a lookup of
    // the tip finds nothing.
    text.replace(tip, u"<source>Another text</source>"_s);
    out.write(text.toUtf8());
    out.close();
    const QString qm = dir.filePath(u"tarnova_de.qm"_s);
    QProcess lrelease;
    lrelease.start(QStringLiteral(TARNOVA_LRELEASE), {u"-silent"_s, ts, u"-qm"_s, qm});
    QVERIFY(lrelease.waitForFinished(60000) && lrelease.exitCode() == 0);

    const QString made = dir.filePath(u"made.desktop"_s);
    QProcess tool;
    // The tool takes the untranslated entry, the file to make, and the language with its
    // catalogue, written as "de=" and the path.
    tool.start(
        QStringLiteral(TARNOVA_TRANSLATE_METADATA),
        {QStringLiteral(TARNOVA_SOURCE_DIR "/packaging/io.github.tarnova.Tarnova.desktop"), made, u"de="_s + qm});
    QVERIFY(tool.waitForFinished(30000));
    QCOMPARE(tool.exitCode(), 1);
    const QString said = QString::fromUtf8(tool.readAllStandardError());
    QVERIFY2(said.contains(u"de: not translated: Share a USB printer with the computers of the local network"_s),
             qPrintable(said));
    // A build that goes by the file's presence must not find a half-translated entry.
    QVERIFY(!QFile::exists(made));
}

// Written out instead of using QtTest's macro, because the child run has to branch off before
// QtTest reads the arguments. The application object comes first, as the child makes widgets too.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], childArgument) == 0)
        return printTextsUnderTheLocale();
    TranslationsTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_translations.moc"
