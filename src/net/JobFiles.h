#pragma once

#include <QString>

namespace net {

// The first free job file name in `dir` (which ends with "/"): tmpPrint.txt, then tmpPrint1.txt, tmpPrint2.txt, ...
// Anything standing at a name, a folder or a dangling symlink included, makes it taken.
QString nextJobFileName(const QString& dir);

} // namespace net
