// AppDelegate: the preferences store and the start-at-login switch.

#include "app/AppDelegate.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/LoginItems.h"
#include "settings/LoginItemName.h"
#include "ui/ToggleSwitch.h"

#include <QCoreApplication>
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

namespace {

// True when the operation succeeded; otherwise the "Error" alert with the description, when there is one.
template <typename T> bool succeeded(platform::Alerts& alerts, const platform::Outcome<T>& outcome)
{
    if (outcome.succeeded())
        return true;
    const std::optional<QString> description = exec::errorDescription(outcome.error);
    if (description)
        alerts.show(QStringLiteral("Error"), *description);
    return false;
}

} // namespace

// The action of both start-at-login switches, with the switch that was toggled.
void AppDelegate::startAtStartup(ui::ToggleSwitch* toggled)
{
    const bool exists = startupItemExists();
    if (!toggled)
        return;

    platform::LoginItems& items = *m_services.loginItems;
    if (toggled->isChecked() && !exists)
        succeeded(*m_services.alerts, items.add(settings::loginItemName(), QCoreApplication::applicationFilePath()));
    else if (!toggled->isChecked() && exists)
        succeeded(*m_services.alerts, items.remove(settings::loginItemName()));
}

bool AppDelegate::startupItemExists()
{
    const platform::Outcome<QStringList> listed = m_services.loginItems->names();
    if (!succeeded(*m_services.alerts, listed))
        return false;
    return settings::hasTarnovaItem(*listed.value);
}
