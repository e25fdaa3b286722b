// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/Files.h"

#include <QDateTime>

// Writes files for the tests and sets their mode and age, reporting failure as a plain false.
bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

bool age(const QString& path, std::chrono::hours by)
{
    const auto then = QDateTime::currentDateTime().addSecs(-std::chrono::seconds(by).count());
    QFile file(path);
    // setFileTime needs an open file. ReadWrite leaves the content alone, but creates a file that
    // is missing.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(then, QFileDevice::FileModificationTime);
}
