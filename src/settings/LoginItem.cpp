// AppDelegate: the start-at-login switch and the login item.

#include "app/AppDelegate.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "settings/LoginItemScripts.h"
#include "ui/ToggleSwitch.h"

#include <QCoreApplication>

namespace {

// False leaves the caller nothing more to report: the alert has been shown here if there was a
// description and an alerts seam, and otherwise the failure stays silent.
bool runScript(exec::ScriptHost* host, platform::Alerts* alerts, const QString& script,
               std::optional<exec::ScriptDescriptor>& output)
{
    std::optional<QString> errorDescription;
    if (helper::runApplescript(host, script, output, errorDescription))
        return true;
    if (errorDescription && alerts)
        alerts->show(QStringLiteral("Error"), *errorDescription);
    return false;
}

} // namespace

// The action of both start-at-login switches, with the switch that was toggled.
void AppDelegate::startAtStartup(ui::ToggleSwitch* toggled)
{
    // The real list of login items is asked first, and only a switch that disagrees with it runs a
    // script: checked with the item there, or unchecked without it, changes nothing.
    const bool exists = startupItemExists();
    if (!toggled)
        return;

    QString script;
    if (toggled->isChecked() && !exists)
        script = settings::addLoginItemScript(QCoreApplication::applicationFilePath());
    else if (!toggled->isChecked() && exists)
        script = settings::deleteLoginItemScript();
    else
        return;
    std::optional<exec::ScriptDescriptor> output;
    runScript(m_services.scriptHost, m_services.alerts, script, output);
}

bool AppDelegate::startupItemExists()
{
    std::optional<exec::ScriptDescriptor> output;
    // A list that cannot be read counts as no item, so switching on still goes on to add one,
    // while switching off does nothing.
    if (!runScript(m_services.scriptHost, m_services.alerts, settings::listLoginItemsScript(), output))
        return false;
    return settings::hasTarnovaItem(output->asList());
}
