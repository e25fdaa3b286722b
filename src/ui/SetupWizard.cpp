// AppDelegate: the first-run setup wizard.

#include "app/AppDelegate.h"

void AppDelegate::openSetupWizard() {}

void AppDelegate::TarnovaIntroGetStarted() {}

void AppDelegate::TarnovaIntroNext1() {}

void AppDelegate::TarnovaIntroNext2() {}

void AppDelegate::refreshIntroPrinters() {}

void AppDelegate::TarnovaIntroOk() {}
