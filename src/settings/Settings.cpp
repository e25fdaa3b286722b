// AppDelegate: the preferences store (the selected printer and the first-run flag).

#include "app/AppDelegate.h"
#include "ui/ToggleSwitch.h"

#include <QSettings>

namespace {

const QString nameKey = QStringLiteral("selectedPrinterName");
const QString backendKey = QStringLiteral("selectedPrinterBackend");
const QString internalNameKey = QStringLiteral("selectedPrinterIntName");
const QString setupKey = QStringLiteral("setupComplete");

std::optional<QString> readText(const QSettings& store, const QString& key)
{
    const QVariant value = store.value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

void AppDelegate::saveSettings()
{
    QSettings store(m_services.paths.settingsFile, QSettings::IniFormat);
    store.setValue(nameKey, selectedPrinter ? selectedPrinter->name : QString(""));
    store.setValue(backendKey, selectedPrinter ? selectedPrinter->backend : QString(""));
    store.setValue(internalNameKey, selectedPrinter ? selectedPrinter->internalName : QString(""));
}

void AppDelegate::getSettings()
{
    const QSettings store(m_services.paths.settingsFile, QSettings::IniFormat);
    if (const auto name = readText(store, nameKey)) {
        if (const auto backend = readText(store, backendKey)) {
            if (const auto internalName = readText(store, internalNameKey))
                selectedPrinter = std::make_shared<availablePrinter>(*name, *backend, *internalName);
        }
    }

    isSetup = store.value(setupKey, false).toBool();

    if (startupItemExists()) {
        if (TarnovaIntroLaunchSwitch)
            TarnovaIntroLaunchSwitch->setChecked(true);
        if (launchSwitch)
            launchSwitch->setChecked(true);
    }
}
