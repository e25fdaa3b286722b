// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/BackendInstall.h"

#include "exec/ShellQuote.h"
#include "platform/PlatformPaths.h"

#include <QFile>
#include <QFileInfo>

namespace printers {

// Builds the shell words that put a new backend in place of an old one, and compares two files
// byte by byte. The copy goes to a hidden name beside the target first, and the same staging path
// is used for the copy, the mode change and the final rename.
QString backendStagingPath(const QString& target)
{
    // Beside the target, so that the last step is a rename within one file system.
    const QFileInfo info(target);
    // For example, /a/b/usb gives /a/b/.usb.new.
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".new");
}

QStringList backendInstallArguments(const QString& source, const QString& target)
{
    const QString staging = exec::shellQuote(backendStagingPath(target));
    // The first two words are cp's own arguments. The "&&" words work only when a shell reads the
    // list as one line, which is why the paths are quoted and the operators are not.
    return {exec::shellQuote(source),
            staging,
            QStringLiteral("&&"),
            QString::fromLatin1(platform::fixed::sleep),
            QStringLiteral("3"),
            QStringLiteral("&&"),
            QString::fromLatin1(platform::fixed::chmod),
            QStringLiteral("755"),
            staging,
            QStringLiteral("&&"),
            QString::fromLatin1(platform::fixed::mv),
            QStringLiteral("-f"),
            staging,
            exec::shellQuote(target)};
}

std::optional<bool> sameContent(const QString& a, const QString& b)
{
    QFile first(a);
    QFile second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Different sizes settle the matter without reading; two empty files skip the loop and count
    // as equal.
    if (first.size() != second.size())
        return false;
    constexpr qint64 chunk = qint64(64) * 1024;
    while (!first.atEnd()) {
        const QByteArray left = first.read(chunk);
        if (left != second.read(chunk))
            return false;
        // Nothing was read although the end was not reached: a read failed, so equality cannot be
        // told. Without this the loop could go on forever.
        if (left.isEmpty())
            return std::nullopt;
    }
    return true;
}

} // namespace printers
