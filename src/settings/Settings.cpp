// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include <QSettings>

namespace settings {

Settings::Settings(const QString& file, QObject* parent)
    : QObject(parent), m_store(std::make_unique<QSettings>(file, QSettings::IniFormat))
{}

Settings::~Settings() = default;

QVariant Settings::read(const QString& name) const
{
    // One look at the file's size and time while nobody else wrote it.
    m_store->sync();
    return m_store->value(name);
}

void Settings::write(const QString& name, const QVariant& value)
{
    m_store->setValue(name, value);
    m_store->sync();
}

} // namespace settings
