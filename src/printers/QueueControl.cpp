// AppDelegate: pausing, resuming and clearing the selected printer's queue.

#include "app/AppDelegate.h"

void AppDelegate::clearQueuePressed() {}

void AppDelegate::pauseUnpausePressed() {}
