// AppDelegate: the selected printer's status and whether it is attached.

#include "app/AppDelegate.h"

// Until discovery is built every remembered printer counts as attached, so start-up raises no alert.
bool AppDelegate::printerConnected(const QString& internalName)
{
    Q_UNUSED(internalName);
    return true;
}

QString AppDelegate::printerStatus(const QString& internalName)
{
    Q_UNUSED(internalName);
    return QStringLiteral("Unknown");
}
