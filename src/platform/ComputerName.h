// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace platform {

// The name the user gave this computer: PRETTY_HOSTNAME from `machineInfoFile`, else the host name.
QString computerName(const QString& machineInfoFile);

// The PRETTY_HOSTNAME value of a machine-info text, unquoted; empty when there is none.
QString prettyHostName(const QString& machineInfo);

} // namespace platform
