// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/CommandLine.h"

#include <QCoreApplication>

#include <array>
#include <cstdio>

namespace platform {

namespace {

// The options Qt's GUI and its X11 platform take out of the command line themselves, once the application object
// exists; they are known here so that the command line can be checked before that.
struct QtOption
{
    // Without the leading dash, as QCommandLineOption expects it.
    const char* name;
    const char* valueName; // null for a switch
};
// An option missing here would be refused as unknown before Qt could see it. The value name
// matters as well: without one, "offscreen" in "-platform offscreen" would count as a positional
// argument and be refused.
constexpr auto qtOptions = std::to_array<QtOption>({
    {"platform", "name"},
    {"platformpluginpath", "path"},
    {"platformtheme", "theme"},
    {"plugin", "plugin"},
    {"qwindowgeometry", "geometry"},
    {"geometry", "geometry"},
    {"qwindowicon", "icon"},
    {"icon", "icon"},
    {"qwindowtitle", "title"},
    {"title", "title"},
    {"session", "session"},
    {"style", "style"},
    {"stylesheet", "file"},
    {"display", "display"},
    {"name", "name"},
    {"visual", "id"},
    {"reverse", nullptr},
    {"widgetcount", nullptr},
    {"nograb", nullptr},
    {"dograb", nullptr},
});

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    // Flushed at once, so the text does not sit in the buffer while the program goes on.
    std::fflush(stream);
}

} // namespace

// The texts are translated while the object is built, so a Parser keeps the language installed at
// that moment. Both options stay members because read() and answer() need them after parsing.
CommandLine::Parser::Parser()
    : help({QStringLiteral("h"), QStringLiteral("help")},
           QCoreApplication::translate("CommandLine", "Show this help and exit.")),
      version({QStringLiteral("v"), QStringLiteral("version")},
              QCoreApplication::translate("CommandLine", "Show the version and exit."))
{
    // Qt's own options take one dash, as in -platform offscreen.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QCoreApplication::translate(
        "CommandLine", "Shares a USB printer with the computers of the local network, from the tray.\n"
                       "A second start shows the running Tarnova's window, or its setup window.\n"
                       "Qt's standard options, such as -platform offscreen, are accepted too."));
    parser.addOption(help);
    parser.addOption(version);
    for (const QtOption& qt : qtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString());
        // QCommandLineOption takes a value only when it has a value name, so switches such as
        // -reverse are left without one.
        if (qt.valueName)
            option.setValueName(QString::fromLatin1(qt.valueName));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

CommandLine::Action CommandLine::read(Parser& parser, const QStringList& arguments, QString* error)
{
    // parse() only reports a failure, while process() would print the message and end the program
    // itself.
    if (!parser.parser.parse(arguments)) {
        *error = parser.parser.errorText();
        return Action::Refuse;
    }
    if (!parser.parser.positionalArguments().isEmpty()) {
        *error = QCoreApplication::translate("CommandLine", "Unexpected argument '%1'.")
                     .arg(parser.parser.positionalArguments().constFirst());
        return Action::Refuse;
    }
    // Help wins when both options are given. Either counts only after the whole line has been
    // accepted, so --help next to an unknown option is still refused.
    if (parser.parser.isSet(parser.help))
        return Action::ShowHelp;
    if (parser.parser.isSet(parser.version))
        return Action::ShowVersion;
    return Action::Start;
}

CommandLine::Action CommandLine::read(int argc, char** argv)
{
    m_arguments.clear();
    // The program's name in argv[0] stays in the list, because parse() skips the first element.
    for (int i = 0; i < argc; ++i)
        m_arguments.append(QString::fromLocal8Bit(argv[i]));
    Parser parser;
    QString error;
    // The error text is dropped here; answer() words it anew from m_arguments.
    return read(parser, m_arguments, &error);
}

int CommandLine::answer(Action action) const
{
    // Parsed again: the texts of the first reading were made before any translation could be installed.
    Parser parser;
    QString error;
    // Called to fill the parser and the error text. The result is not needed, since the caller
    // passes in the action of the first reading.
    read(parser, m_arguments, &error);
    switch (action) {
    case Action::Start:
        return 0;
    case Action::ShowHelp:
        print(stdout, parser.parser.helpText());
        return 0;
    case Action::ShowVersion:
        print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
                          QLatin1Char('\n'));
        return 0;
    case Action::Refuse:
        break;
    }
    // The help text begins with the usage line, so section 0 up to the first line break is enough
    // for a refusal.
    const QString usage = parser.parser.helpText().section(QLatin1Char('\n'), 0, 0);
    print(stderr, QStringLiteral("tarnova: ") + error + QLatin1Char('\n') + usage + QLatin1Char('\n'));
    return usageError;
}

} // namespace platform
