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
    const char* name;
    const char* valueName; // null for a switch
};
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
    std::fflush(stream);
}

} // namespace

CommandLine::CommandLine()
    : m_help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help and exit.")),
      m_version({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Show the version and exit."))
{
    // Qt's own options take one dash, as in -platform offscreen.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setApplicationDescription(
        QStringLiteral("Shares a USB printer with the computers of the local network, from the tray.\n"
                       "A second start shows the running Tarnova's window, or its setup window.\n"
                       "Qt's standard options, such as -platform offscreen, are accepted too."));
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
    for (const QtOption& qt : qtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name), QString());
        if (qt.valueName)
            option.setValueName(QString::fromLatin1(qt.valueName));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        m_parser.addOption(option);
    }
}

CommandLine::Action CommandLine::read(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        return Action::Refuse;
    }
    if (!m_parser.positionalArguments().isEmpty()) {
        m_error = QStringLiteral("Unexpected argument '%1'.").arg(m_parser.positionalArguments().constFirst());
        return Action::Refuse;
    }
    if (m_parser.isSet(m_help))
        return Action::ShowHelp;
    if (m_parser.isSet(m_version))
        return Action::ShowVersion;
    return Action::Start;
}

int CommandLine::answer(Action action) const
{
    switch (action) {
    case Action::Start:
        return 0;
    case Action::ShowHelp:
        print(stdout, m_parser.helpText());
        return 0;
    case Action::ShowVersion:
        print(stdout, QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
                          QLatin1Char('\n'));
        return 0;
    case Action::Refuse:
        break;
    }
    const QString usage = m_parser.helpText().section(QLatin1Char('\n'), 0, 0);
    print(stderr, QStringLiteral("tarnova: ") + m_error + QLatin1Char('\n') + usage + QLatin1Char('\n'));
    return usageError;
}

} // namespace platform
