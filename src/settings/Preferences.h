// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/availablePrinter.h"

#include <QMap>
#include <QString>

#include <optional>

namespace settings {

// The preference keys; stored files carry these names, so they never change.
namespace keys {
inline const QString selectedPrinterName = QStringLiteral("selectedPrinterName");
inline const QString selectedPrinterBackend = QStringLiteral("selectedPrinterBackend");
inline const QString selectedPrinterIntName = QStringLiteral("selectedPrinterIntName");
inline const QString setupComplete = QStringLiteral("setupComplete");
inline const QString notifyEveryJob = QStringLiteral("notifyEveryJob");
inline const QString announceOnNetwork = QStringLiteral("announceOnNetwork");
inline const QString acceptOtherNetworks = QStringLiteral("acceptOtherNetworks");
inline const QString deviceIds = QStringLiteral("deviceIds");
} // namespace keys

// The user's preferences in their file: the one place that reads and writes the keys. Each call reads or writes the
// file afresh, so another copy of the store (or the user's editor) is never overwritten with stale values.
class Preferences
{
public:
    explicit Preferences(QString file);

    // The remembered printer; absent unless all three of its entries are texts.
    PrinterRef selectedPrinter() const;
    // An absent printer is stored as three empty texts.
    void setSelectedPrinter(const PrinterRef& printer);

    bool setupComplete() const;
    void setSetupComplete(bool complete);

    bool notifyEveryJob() const;
    void setNotifyEveryJob(bool notify);
    bool announceOnNetwork() const;
    void setAnnounceOnNetwork(bool announce);
    // Whether print jobs and discovery requests from beyond this computer's own networks are served.
    bool acceptOtherNetworks() const;
    void setAcceptOtherNetworks(bool accept);
    // The last IEEE 1284 device ID seen for each device URI.
    QMap<QString, QString> deviceIds() const;
    void setDeviceIds(const QMap<QString, QString>& ids);

private:
    QString m_file;
};

} // namespace settings
