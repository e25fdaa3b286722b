// AppDelegate: the start-at-login switch and the login item.

#include "app/AppDelegate.h"

void AppDelegate::startAtStartup(ui::ToggleSwitch* sender)
{
    Q_UNUSED(sender);
}

bool AppDelegate::startupItemExists()
{
    return false;
}
