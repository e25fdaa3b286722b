// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

namespace platform {

// Tells when a USB device was plugged in or taken away, without polling: whoever lists printers may look again.
class HotPlug : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // A USB device came or went; several may follow one plug.
    void usbChanged();
};

} // namespace platform
