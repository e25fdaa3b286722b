// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Preferences.h"

#include <QSettings>
#include <QVariant>

namespace settings {

namespace {

std::optional<QString> readText(const QSettings& store, const QString& key)
{
    const QVariant value = store.value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

} // namespace

Preferences::Preferences(QString file) : m_file(std::move(file)) {}

PrinterRef Preferences::selectedPrinter() const
{
    const QSettings store(m_file, QSettings::IniFormat);
    const auto name = readText(store, keys::selectedPrinterName);
    const auto backend = readText(store, keys::selectedPrinterBackend);
    const auto internalName = readText(store, keys::selectedPrinterIntName);
    if (!name || !backend || !internalName)
        return nullptr;
    return std::make_shared<availablePrinter>(*name, *backend, *internalName);
}

void Preferences::setSelectedPrinter(const PrinterRef& printer)
{
    QSettings store(m_file, QSettings::IniFormat);
    store.setValue(keys::selectedPrinterName, printer ? printer->name : QString(""));
    store.setValue(keys::selectedPrinterBackend, printer ? printer->backend : QString(""));
    store.setValue(keys::selectedPrinterIntName, printer ? printer->internalName : QString(""));
}

bool Preferences::setupComplete() const
{
    return QSettings(m_file, QSettings::IniFormat).value(keys::setupComplete, false).toBool();
}

void Preferences::setSetupComplete(bool complete)
{
    QSettings(m_file, QSettings::IniFormat).setValue(keys::setupComplete, complete);
}

bool Preferences::notifyEveryJob() const
{
    return QSettings(m_file, QSettings::IniFormat).value(keys::notifyEveryJob, false).toBool();
}

void Preferences::setNotifyEveryJob(bool notify)
{
    QSettings(m_file, QSettings::IniFormat).setValue(keys::notifyEveryJob, notify);
}

bool Preferences::announceOnNetwork() const
{
    return QSettings(m_file, QSettings::IniFormat).value(keys::announceOnNetwork, true).toBool();
}

void Preferences::setAnnounceOnNetwork(bool announce)
{
    QSettings(m_file, QSettings::IniFormat).setValue(keys::announceOnNetwork, announce);
}

bool Preferences::acceptOtherNetworks() const
{
    return QSettings(m_file, QSettings::IniFormat).value(keys::acceptOtherNetworks, false).toBool();
}

void Preferences::setAcceptOtherNetworks(bool accept)
{
    QSettings(m_file, QSettings::IniFormat).setValue(keys::acceptOtherNetworks, accept);
}

QMap<QString, QString> Preferences::deviceIds() const
{
    const QVariantMap stored = QSettings(m_file, QSettings::IniFormat).value(keys::deviceIds).toMap();
    QMap<QString, QString> ids;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        ids.insert(it.key(), it.value().toString());
    return ids;
}

void Preferences::setDeviceIds(const QMap<QString, QString>& ids)
{
    QVariantMap stored;
    for (auto it = ids.cbegin(); it != ids.cend(); ++it)
        stored.insert(it.key(), it.value());
    QSettings(m_file, QSettings::IniFormat).setValue(keys::deviceIds, stored);
}

} // namespace settings
