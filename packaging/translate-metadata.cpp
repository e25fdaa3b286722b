// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the menu entry or the AppStream metadata with each shipped language's texts beside the English ones, taken
// from the app's compiled catalogues, so that the texts of the menu and of the software centre are translated where
// the windows' are. Fails, naming the text, when a catalogue has no translation for one.
// Usage: translate-metadata TEMPLATE OUTPUT LANGUAGE=CATALOGUE.qm...
#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTranslator>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct Text
{
    const char* source;
    const char* comment;
};

// Every text of the two templates that a user reads; the comments tell translators where it shows.
constexpr const char* context = "Desktop entry";
constexpr auto texts = std::to_array<Text>({
    QT_TRANSLATE_NOOP3("Desktop entry", "Tarnova", "the program's name in the menu and the software centre"),
    QT_TRANSLATE_NOOP3("Desktop entry", "Printer Sharing", "what kind of program it is, shown in the menu"),
    QT_TRANSLATE_NOOP3("Desktop entry", "Share a USB printer with the computers of the local network",
                       "the menu entry's tool tip"),
    QT_TRANSLATE_NOOP3("Desktop entry", "printer;share;USB;network;",
                       "words the menu's search finds the program by, each one ended by a semicolon"),
    QT_TRANSLATE_NOOP3("Desktop entry", "Share a USB printer with the local network",
                       "the one-line summary in the software centre"),
});

struct Language
{
    QString code;
    std::unique_ptr<QTranslator> catalogue;
};

void fail(const QString& why)
{
    std::fputs(qPrintable(QStringLiteral("translate-metadata: ") + why + QLatin1Char('\n')), stderr);
}

const Text* known(const QString& english)
{
    for (const Text& text : texts) {
        if (english == QLatin1String(text.source))
            return &text;
    }
    return nullptr;
}

QString xmlUnescaped(QString text)
{
    return text.replace(QLatin1String("&lt;"), QLatin1String("<"))
        .replace(QLatin1String("&gt;"), QLatin1String(">"))
        .replace(QLatin1String("&quot;"), QLatin1String("\""))
        .replace(QLatin1String("&apos;"), QLatin1String("'"))
        .replace(QLatin1String("&amp;"), QLatin1String("&"));
}

// A desktop entry's string value on one line.
QString desktopEscaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

} // namespace

int main(int argc, char* argv[])
{
    const QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 4) {
        fail(QStringLiteral("usage: translate-metadata TEMPLATE OUTPUT LANGUAGE=CATALOGUE.qm..."));
        return 2;
    }
    std::vector<Language> languages;
    for (const QString& argument : arguments.mid(3)) {
        Language language{argument.section(QLatin1Char('='), 0, 0), std::make_unique<QTranslator>()};
        const QString file = argument.section(QLatin1Char('='), 1);
        if (language.code.isEmpty() || !language.catalogue->load(file)) {
            fail(QStringLiteral("cannot read the catalogue ") + argument);
            return 1;
        }
        languages.push_back(std::move(language));
    }
    QFile in(arguments.at(1));
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fail(QStringLiteral("cannot read ") + in.fileName());
        return 1;
    }

    // The keys of the menu entry that are shown, and the AppStream elements, each on a line of its own.
    const QRegularExpression desktopKey(QStringLiteral("^(Name|GenericName|Comment|Keywords)=(.*)$"));
    const QRegularExpression xmlElement(QStringLiteral("^(\\s*)<(name|summary)>([^<]*)</\\2>\\s*$"));
    const bool xml = in.fileName().endsWith(QLatin1String(".xml"));
    QString out;
    bool complete = true;
    const QStringList lines = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        out += line;
        if (i + 1 < lines.size())
            out += QLatin1Char('\n');
        const QRegularExpressionMatch match = xml ? xmlElement.match(line) : desktopKey.match(line);
        if (!match.hasMatch())
            continue;
        const QString english = xml ? xmlUnescaped(match.captured(3)) : match.captured(2);
        const Text* text = known(english);
        if (!text) {
            fail(in.fileName() + QStringLiteral(": a text with no place in the catalogues: ") + english);
            complete = false;
            continue;
        }
        for (const Language& language : languages) {
            const QString translated = language.catalogue->translate(context, text->source, text->comment);
            if (translated.isEmpty()) {
                fail(language.code + QStringLiteral(": not translated: ") + english);
                complete = false;
                continue;
            }
            if (xml) {
                const QString element = match.captured(2);
                out += match.captured(1) + QStringLiteral("<%1 xml:lang=\"%2\">").arg(element, language.code) +
                       translated.toHtmlEscaped() + QStringLiteral("</%1>\n").arg(element);
            } else {
                out += match.captured(1) + QLatin1Char('[') + language.code + QStringLiteral("]=") +
                       desktopEscaped(translated) + QLatin1Char('\n');
            }
        }
    }
    if (!complete)
        return 1;
    QSaveFile file(arguments.at(2));
    if (!file.open(QIODevice::WriteOnly) || file.write(out.toUtf8()) < 0 || !file.commit()) {
        fail(QStringLiteral("cannot write ") + arguments.at(2));
        return 1;
    }
    return 0;
}
