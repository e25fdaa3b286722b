// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopEntry.h"

namespace platform {

namespace {

// The escapes every string value of a desktop entry may hold.
QString unescapeValue(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash that ends the value has nothing to escape, so it is kept as text. The test
        // also keeps the read of the next character below inside the string.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case '\\':
            out += QLatin1Char('\\');
            break;
        default:
            // An unknown escape keeps its backslash, because in an Exec value it may belong to the
            // quoting: desktopExecArguments() still has to see the backslash of \$ after this
            // pass.
            out += QLatin1Char('\\') + next;
            break;
        }
    }
    return out;
}

} // namespace

// Goes line by line and keeps state only for the group it is in. It never reports failure: lines
// it can't use are skipped, and a text without the main group gives an entry with no name that is
// not hidden.
DesktopEntry parseDesktopEntry(const QString& text)
{
    DesktopEntry entry;
    bool inMainGroup = false;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1Char('#')) || line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Every other header ends the main group, so the Name of an action's group further
            // down is not taken for the entry's own.
            inMainGroup = line.trimmed() == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        // Blanks around the equals sign do not count; a value's own trailing blank does ("Tarnova " is not
        // "Tarnova").
        QString value = line.mid(equals + 1);
        qsizetype blanks = 0;
        while (blanks < value.size() && value.at(blanks).isSpace())
            ++blanks;
        value.remove(0, blanks);
        // The first Name wins, even an empty one, while a later Hidden replaces an earlier one. A
        // localised key such as Name[de] is a different key and matches neither.
        if (key == QLatin1String("Name") && !entry.name)
            entry.name = unescapeValue(value);
        else if (key == QLatin1String("Hidden"))
            entry.hidden = value.trimmed() == QLatin1String("true");
    }
    return entry;
}

// Escapes in two layers, which desktopExecArguments() undoes in reverse. For /opt/a$b the quoting
// gives "/opt/a\$b", and the value as a whole then becomes "/opt/a\\$b".
QString desktopExecValue(const QString& program)
{
    // Inside double quotes these four take a backslash; then the value as a whole escapes its own backslashes and
    // line breaks, and % stands for a field code unless doubled.
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    QString value = QLatin1Char('"') + quoted + QLatin1Char('"');
    // Backslashes must be doubled before the replacements below add their own, or \n would turn
    // into \\n. A backslash in the path ends up as four: two from the quoting, each doubled here.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    value.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    value.replace(QLatin1Char('\t'), QLatin1String("\\t"));
    value.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    value.replace(QLatin1Char('%'), QLatin1String("%%"));
    return value;
}

// Launchers split the words first and then expand field codes in each, so %% stands for % inside quotes too.
std::optional<QStringList> desktopExecArguments(const QString& value)
{
    const QString line = unescapeValue(value);
    QStringList arguments;
    QString current;
    // Kept apart from `current` being empty, so that "" gives an empty argument while a run of
    // blanks gives none.
    bool inWord = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else if (c == QLatin1Char('\\') && i + 1 < line.size()) {
                current += line.at(++i);
            } else if (c == QLatin1Char('%') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('%')) {
                current += QLatin1Char('%');
                ++i;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ')) {
            if (inWord)
                arguments.append(current);
            current.clear();
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            // A quote may open in the middle of a word, and closing it does not end the word: a"b
            // c"d is the one argument ab cd.
            inWord = true;
        } else if (c == QLatin1Char('%') && i + 1 < line.size() && line.at(i + 1) == QLatin1Char('%')) {
            current += QLatin1Char('%');
            ++i;
            inWord = true;
        } else {
            current += c;
            inWord = true;
        }
    }
    // A quote left open makes the whole value malformed, so no partial list is returned. An empty
    // value is different: it gives an empty list.
    if (inQuotes)
        return std::nullopt;
    if (inWord)
        arguments.append(current);
    return arguments;
}

} // namespace platform
