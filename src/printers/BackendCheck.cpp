// AppDelegate: installing the vendor backend into the print system when it is missing.

#include "app/AppDelegate.h"

void AppDelegate::checkVUSBInstall() {}
