// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/JobFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace net {

namespace {

bool taken(const QString& path)
{
    struct stat st
    {};
    // lstat() does not follow links. Any failure, not just a missing file, reads as free.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// For /spool/tmpPrint1.txt this gives /spool/.handed/tmpPrint1.txt.
QString markerOf(const QString& file)
{
    const QFileInfo info(file);
    return handedOverFolder(info.path() + QLatin1Char('/')) + info.fileName();
}

} // namespace

QString nextJobFileName(const QString& dir)
{
    QString path = dir + QStringLiteral("tmpPrint.txt");
    // Nothing is reserved here, so a name stays free only until someone creates it.
    for (int n = 1; taken(path); ++n)
        path = dir + QStringLiteral("tmpPrint%1.txt").arg(n);
    return path;
}

bool isJobFileName(const QString& name)
{
    const QLatin1String prefix("tmpPrint");
    const QLatin1String suffix(".txt");
    // The size check keeps the length passed to sliced() from going negative.
    if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size())
        return false;
    const QStringView number = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
    // tmpPrint.txt leaves an empty number, which onlyDigits() accepts.
    return onlyDigits(number);
}

bool onlyDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString keptFolderFor(const QString& spoolDir, const QString& keptDir)
{
    // With both folders empty the result stays empty, not a relative "kept/".
    if (!keptDir.isEmpty() || spoolDir.isEmpty())
        return keptDir;
    return spoolDir + QStringLiteral("kept/");
}

QString handedOverFolder(const QString& dir)
{
    return dir + QStringLiteral(".handed/");
}

void markHandedOver(const QString& file)
{
    const QString marker = markerOf(file);
    ::mkdir(QFile::encodeName(QFileInfo(marker).path()).constData(), 0700);
    // The marker's existence is the whole record, so nothing is written. Without O_EXCL, marking a
    // file twice succeeds; O_NOFOLLOW makes the open fail on a symlink.
    const int fd = ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0)
        ::close(fd);
}

// Only the marker goes; its folder stays for other jobs.
void unmarkHandedOver(const QString& file)
{
    ::unlink(QFile::encodeName(markerOf(file)).constData());
}

bool isMarkedHandedOver(const QString& file)
{
    return taken(markerOf(file));
}

} // namespace net
