// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/availablePrinter.h"
#include "settings/Key.h"

#include <QMap>
#include <QString>

namespace settings {

class Settings;

// The app's keys. Files of earlier versions carry these names and value types, so they never change.
namespace keys {
inline const Key<QString> selectedPrinterName{QStringLiteral("selectedPrinterName")};
inline const Key<QString> selectedPrinterBackend{QStringLiteral("selectedPrinterBackend")};
inline const Key<QString> selectedPrinterIntName{QStringLiteral("selectedPrinterIntName")};
inline const Key<bool> setupComplete{QStringLiteral("setupComplete"), false};
inline const Key<bool> notifyEveryJob{QStringLiteral("notifyEveryJob"), false};
inline const Key<bool> announceOnNetwork{QStringLiteral("announceOnNetwork"), true};
// Whether print jobs and discovery requests from beyond this computer's own networks are served.
inline const Key<bool> acceptOtherNetworks{QStringLiteral("acceptOtherNetworks"), false};
// The last IEEE 1284 device ID seen for each device URI.
inline const Key<QMap<QString, QString>> deviceIds{QStringLiteral("deviceIds")};
} // namespace keys

// The remembered printer; absent unless all three of its entries are texts, empty ones included.
PrinterRef selectedPrinter(const Settings& settings);
// The three entries are written together, in this order; an absent printer as three empty texts.
void setSelectedPrinter(Settings& settings, const PrinterRef& printer);

} // namespace settings
