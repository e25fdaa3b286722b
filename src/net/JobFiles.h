// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringView>

namespace net {

// The first free job file name in `dir` (which ends with "/"): tmpPrint.txt, then tmpPrint1.txt, tmpPrint2.txt, ...
// Anything standing at a name, a folder or a dangling symlink included, makes it taken.
QString nextJobFileName(const QString& dir);

// Whether `name` is one of the names nextJobFileName() gives.
bool isJobFileName(const QString& name);

// Whether `text` holds the digits 0-9 and nothing else; an empty text does.
bool onlyDigits(QStringView text);

// The hidden name of a job while it is being received.
inline constexpr const char* partialJobPrefix = ".job-";

// Where kept jobs wait when the app was given no folder for them: a folder in the spool, gone after a restart.
QString keptFolderFor(const QString& spoolDir, const QString& keptDir);

// A job file is marked once it is handed to lpr, in a hidden folder beside it, until lpr has answered. A marked file
// found at start-up may have been printed already, so it is removed rather than printed again: at most once beats
// twice. Marking is best effort.
void markHandedOver(const QString& file);
void unmarkHandedOver(const QString& file);
bool isMarkedHandedOver(const QString& file);
// The marker folder of `dir` (which ends with "/").
QString handedOverFolder(const QString& dir);

} // namespace net
