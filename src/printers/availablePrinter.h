// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <memory>

// One printer known to the program; records are shared between the printer list, the selection and the previous one.
class availablePrinter
{
public:
    availablePrinter(QString printerName, QString deviceUri, QString queueName)
        : name(std::move(printerName)), internalName(std::move(queueName)), backend(std::move(deviceUri))
    {}

    QString name;
    QString internalName;
    QString backend;
};

// The device URI identifies a printer; names are only what the user and the print system call it.
inline bool operator==(const availablePrinter& a, const availablePrinter& b)
{
    return a.backend == b.backend;
}

using PrinterRef = std::shared_ptr<availablePrinter>;

// Compares optional records: two absent ones are equal, an absent and a present one are not.
inline bool samePrinter(const PrinterRef& a, const PrinterRef& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b;
}
