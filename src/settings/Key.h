// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace settings {

// How a value of type T is kept in the store and read back; absent when what is stored is no T. Only the types of
// the app's keys have one, and each reads exactly what earlier versions of the app wrote.
template <typename T> struct Stored;

template <> struct Stored<bool>
{
    // As the store reads a Boolean: "false", "0" and an empty text are false, any other text true.
    static std::optional<bool> read(const QVariant& value) { return value.toBool(); }
    static QVariant write(bool value) { return value; }
};

template <> struct Stored<QString>
{
    // Only a text is a text: "a, b" in the file reads as a list, and a list is no printer name.
    static std::optional<QString> read(const QVariant& value)
    {
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    }
    static QVariant write(const QString& value) { return value; }
};

template <> struct Stored<QMap<QString, QString>>
{
    // Anything that is no map reads as an empty one, as it always has.
    static std::optional<QMap<QString, QString>> read(const QVariant& value)
    {
        const QVariantMap stored = value.toMap();
        QMap<QString, QString> map;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it)
            map.insert(it.key(), it.value().toString());
        return map;
    }
    static QVariant write(const QMap<QString, QString>& value)
    {
        QVariantMap stored;
        for (auto it = value.cbegin(); it != value.cend(); ++it)
            stored.insert(it.key(), it.value());
        return stored;
    }
};

// One entry of the store: its name in the file, what it reads as while nothing (or nothing allowed) is stored, and
// the values it may take, any value of T when the list is empty.
template <typename T> struct Key
{
    QString name;
    T defaultValue{};
    QList<T> allowed{};

    bool allows(const T& value) const { return allowed.isEmpty() || allowed.contains(value); }
};

} // namespace settings
