#include "net/JobFiles.h"

#include <QFile>

#include <sys/stat.h>

namespace net {

namespace {

bool taken(const QString& path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

} // namespace

QString nextJobFileName(const QString& dir)
{
    QString path = dir + QStringLiteral("tmpPrint.txt");
    for (int n = 1; taken(path); ++n)
        path = dir + QStringLiteral("tmpPrint%1.txt").arg(n);
    return path;
}

} // namespace net
