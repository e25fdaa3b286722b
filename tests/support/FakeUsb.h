// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// The variable through which tests point the vusb backend at a fake sysfs and /dev.
inline constexpr const char* vusbRootVariable = "TARNOVA_VUSB_ROOT";

// USB printers as the kernel's usblp driver shows them, under a folder that user lp (as whom cupsd runs the backend)
// can read, with device nodes lp can write: regular files, or FIFOs for a printer that takes its data slowly.
class FakeUsb
{
public:
    FakeUsb();

    QString root() const { return m_dir.path(); }
    QString node(int number) const;

    // Adds lpN with its device ID and, when not empty, the USB device's serial number.
    bool addPrinter(int number, const QByteArray& deviceId, const QByteArray& serial = {}, bool fifo = false);
    // Adds something else the usbmisc class holds, which is no printer.
    bool addOtherDevice(const QString& name);
    // Removes the printer's sysfs entry, as unplugging it does; the device node stays.
    bool unplug(int number);
    // Empties a regular-file device node.
    bool clear(int number);
    QByteArray printed(int number) const;

private:
    QTemporaryDir m_dir;
};
