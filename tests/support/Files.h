// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>

// Mode 0755: what cupsd asks of a backend program, and what the stand-in programs of the tests get.
inline constexpr QFile::Permissions programMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                  QFile::ExeOther;

// Replaces the file at `path` with `content` and, when given, sets its permissions; false when any of it fails.
bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions permissions = {});

// Sets the file's modification time `by` back from now; false when it cannot.
bool age(const QString& path, std::chrono::hours by);
