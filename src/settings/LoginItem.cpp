// AppDelegate: the start-at-login switch and the login item.

#include "app/AppDelegate.h"

void AppDelegate::startAtStartup() {}

bool AppDelegate::startupItemExists()
{
    return false;
}
