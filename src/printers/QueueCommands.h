// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

namespace printers {

// The job identifiers of a queue's job listing (one job per line, identifier first), in order.
QStringList jobIdentifiers(const QString& listing);

// The tool that the pause/resume button runs: its title says which way the next press goes.
QString pauseResumeTool(const QString& buttonTitle);

} // namespace printers
