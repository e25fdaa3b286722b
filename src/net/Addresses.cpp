// AppDelegate: this computer's active network addresses.

#include "app/AppDelegate.h"

QStringList AppDelegate::getIFAddresses()
{
    return {};
}
