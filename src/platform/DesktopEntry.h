// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// The keys of a desktop entry's [Desktop Entry] group that login items need.
struct DesktopEntry
{
    std::optional<QString> name; // the unlocalised Name=, unescaped
    bool hidden = false;         // Hidden=true: the user turned the entry off
};

DesktopEntry parseDesktopEntry(const QString& text);

// An Exec= value that starts exactly `program`: the path quoted as one argument and escaped for the file.
QString desktopExecValue(const QString& program);

// The arguments of an Exec= value as written in the file, with quoting and escapes undone; absent when malformed.
std::optional<QStringList> desktopExecArguments(const QString& value);

} // namespace platform
