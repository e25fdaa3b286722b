// AppDelegate: the tray icon, the settings popover and the main window.

#include "app/AppDelegate.h"

void AppDelegate::loadInterface() {}

void AppDelegate::statusItemClicked() {}

void AppDelegate::showSettings(QPushButton* sender)
{
    Q_UNUSED(sender);
}

void AppDelegate::closePopover() {}
