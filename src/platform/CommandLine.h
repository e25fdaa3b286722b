// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace platform {

// The app's command line. It is read before the window system is reached, so that --help and --version work without
// a display and start nothing; a plain start, as the autostart entry makes, starts the app to the tray.
class CommandLine
{
public:
    enum class Action {
        Start,
        ShowHelp,
        ShowVersion,
        Refuse, // an option or argument the app does not know
    };

    CommandLine();

    Action read(int argc, char** argv);
    // Prints what `action` asks for, to standard output, or the refusal and the usage line to standard error, and
    // gives the exit status. Needs the application object for the program's name.
    int answer(Action action) const;

    static constexpr int usageError = 2;

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
    QString m_error;
};

} // namespace platform
