// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Preferences.h"

#include "settings/Settings.h"

namespace settings {

PrinterRef selectedPrinter(const Settings& settings)
{
    // One entry that was never stored, or that reads as a list, drops the whole printer rather
    // than giving a partly filled one.
    const auto name = settings.stored(keys::selectedPrinterName);
    const auto backend = settings.stored(keys::selectedPrinterBackend);
    const auto internalName = settings.stored(keys::selectedPrinterIntName);
    if (!name || !backend || !internalName)
        return nullptr;
    // The constructor takes the device URI second and the queue name last, unlike the order of the
    // fields.
    return std::make_shared<availablePrinter>(*name, *backend, *internalName);
}

void setSelectedPrinter(Settings& settings, const PrinterRef& printer)
{
    // Each call writes and syncs by itself, so a watcher of this key runs while the other two
    // still hold their old texts.
    settings.setValue(keys::selectedPrinterName, printer ? printer->name : QString(""));
    settings.setValue(keys::selectedPrinterBackend, printer ? printer->backend : QString(""));
    settings.setValue(keys::selectedPrinterIntName, printer ? printer->internalName : QString(""));
}

} // namespace settings
