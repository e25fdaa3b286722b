// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The script texts a macOS implementation of the administrator shell and the login items sends to the system's
// scripting service. Linux runs none of them.
namespace platform {

// The text as the inside of a script text literal: backslashes doubled, then double quotes escaped.
QString scriptLiteral(const QString& text);

// Runs the shell line with administrator rights, after the password prompt.
QString administratorScript(const QString& line);

// The login item "Tarnova": list the names of all items, add it for `bundlePath`, delete it.
QString listLoginItemsScript();
QString addLoginItemScript(const QString& bundlePath);
QString deleteLoginItemScript();

} // namespace platform
