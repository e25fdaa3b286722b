// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace platform {

// The app's command line. It is read before the window system is reached, so that --help and --version work without
// a display and start nothing; a plain start, as the autostart entry makes, starts the app to the tray. Reading needs
// no texts; the answer is worded once an application object and the translations are there.
class CommandLine
{
public:
    enum class Action {
        Start,
        ShowHelp,
        ShowVersion,
        Refuse, // an option or argument the app does not know
    };

    Action read(int argc, char** argv);
    // Prints what `action` asks for, to standard output, or the refusal and the usage line to standard error, and
    // gives the exit status, in the language of the translations installed. Needs the application object for the
    // program's name.
    int answer(Action action) const;

    static constexpr int usageError = 2;

private:
    // The options with their descriptions as the installed translations word them.
    struct Parser
    {
        Parser();

        QCommandLineParser parser;
        QCommandLineOption help;
        QCommandLineOption version;
    };

    // Parses `arguments`; the error, if any, in the installed language.
    static Action read(Parser& parser, const QStringList& arguments, QString* error);

    QStringList m_arguments;
};

} // namespace platform
