// AppDelegate: this computer's active network addresses.

#include "app/AppDelegate.h"
#include "net/Addresses.h"

QStringList AppDelegate::getIFAddresses()
{
    return net::activeAddresses();
}
