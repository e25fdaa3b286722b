// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/linux/AutostartLoginItems.h"

#include "platform/DesktopEntry.h"
#include "platform/ErrorNumbers.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace platform {

namespace {

Failure failure(std::optional<int> number, const QString& message)
{
    return Failure{number, message};
}

QStringList desktopFiles(const QDir& dir)
{
    // QDir::Hidden lists dot files too, so an entry whose file name starts with a dot can still be
    // found. Sorting by file name keeps the order of names() the same from call to call.
    return dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
}

DesktopEntry readEntry(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened counts as a default entry and does not stop the scan.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseDesktopEntry(QString::fromUtf8(file.readAll()));
}

} // namespace

AutostartLoginItems::AutostartLoginItems(QString autostartDir) : m_dir(std::move(autostartDir)) {}

Outcome<QStringList> AutostartLoginItems::names()
{
    const QDir dir(m_dir);
    QStringList names;
    for (const QString& file : desktopFiles(dir)) {
        const DesktopEntry entry = readEntry(dir.filePath(file));
        if (entry.name && !entry.hidden)
            names.append(*entry.name);
    }
    return {names, std::nullopt};
}

// The name becomes the file name, so "Foo" is written to Foo.desktop. Adding it again replaces
// that file, and since the new content has no Hidden line, an item that was turned off there is on
// again.
Outcome<bool> AutostartLoginItems::add(const QString& name, const QString& programPath)
{
    if (!QDir().mkpath(m_dir))
        return {std::nullopt, failure(std::nullopt, QStringLiteral("Cannot create the folder %1.").arg(m_dir))};
    const QString target = QDir(m_dir).filePath(name + QStringLiteral(".desktop"));
    const QString content = QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                                .arg(name, desktopExecValue(programPath));
    // A new file renamed into place, so a session that starts meanwhile never reads half an entry.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit())
        return {std::nullopt,
                failure(std::nullopt, QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()))};
    return {true, std::nullopt};
}

// Looks at what each file says, not at its name, so an entry that another program or the user
// wrote under a different file name is removed as well. Hidden entries match too, although names()
// leaves them out.
Outcome<bool> AutostartLoginItems::remove(const QString& name)
{
    const QDir dir(m_dir);
    bool found = false;
    for (const QString& file : desktopFiles(dir)) {
        const QString path = dir.filePath(file);
        if (readEntry(path).name != name)
            continue;
        found = true;
        // Matches removed earlier in the loop stay removed when a later one fails.
        if (!QFile::remove(path))
            return {std::nullopt, failure(std::nullopt, QStringLiteral("Cannot remove %1.").arg(path))};
    }
    if (!found)
        return {std::nullopt,
                failure(errors::noSuchLoginItem, QStringLiteral("Can't get login item \"%1\".").arg(name))};
    return {true, std::nullopt};
}

} // namespace platform
