// AppDelegate: installing the vendor backend into the print system when it is missing.

#include "app/AppDelegate.h"
#include "exec/helper.h"
#include "platform/Alerts.h"
#include "platform/PlatformPaths.h"
#include "printers/BackendInstall.h"

#include <QFileInfo>

void AppDelegate::checkVUSBInstall()
{
    const QString target = m_services.paths.installedBackend;
    if (QFileInfo::exists(target))
        return;
    const QString source = m_services.paths.carriedBackend;
    if (source.isEmpty() || !QFileInfo::exists(source) || !m_services.adminShell)
        return;

    helper::runProcessAsAdministrator(*m_services.adminShell, QString::fromLatin1(platform::fixed::cp),
                                      printers::backendInstallArguments(source, target), this,
                                      [this](bool ok, const QString&, const std::optional<QString>& errorDescription) {
                                          if (!ok && errorDescription && m_services.alerts)
                                              m_services.alerts->show(QStringLiteral("Error Installing Backend"),
                                                                      *errorDescription);
                                      });
}
