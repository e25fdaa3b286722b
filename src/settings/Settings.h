// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "settings/Key.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

class QSettings;

namespace settings {

// The user's settings file, open for the life of the app: values are read and written by typed keys, and changed()
// tells whoever shows or uses a value that it is different now. Each read looks at the file again when it has
// changed on disk and each write goes to disk at once, merged with what the file holds then, so the user's editor
// and another copy of the app are never overwritten with stale values.
class Settings : public QObject
{
    Q_OBJECT

public:
    explicit Settings(const QString& file, QObject* parent = nullptr);
    ~Settings() override;

    // What the file holds under the key; absent when nothing is, or nothing that reads as a T the key allows.
    template <typename T> std::optional<T> stored(const Key<T>& key) const
    {
        const QVariant raw = read(key.name);
        if (!raw.isValid())
            return std::nullopt;
        std::optional<T> value = Stored<T>::read(raw);
        if (!value || !key.allows(*value))
            return std::nullopt;
        return value;
    }

    template <typename T> T value(const Key<T>& key) const { return stored(key).value_or(key.defaultValue); }

    // Written even when it is stored already, so that the file holds it from now on; false, and nothing written, for
    // a value the key does not allow. changed() follows when the key held something else before.
    template <typename T> bool setValue(const Key<T>& key, const T& value)
    {
        if (!key.allows(value))
            return false;
        const std::optional<T> before = stored(key);
        write(key.name, Stored<T>::write(value));
        if (before != value)
            emit changed(key.name);
        return true;
    }

    // Calls `onChange` with the key's new value each time it changes, for as long as `context` lives.
    template <typename T, typename F>
    QMetaObject::Connection watch(const Key<T>& key, const QObject* context, F&& onChange)
    {
        return connect(this, &Settings::changed, context,
                       [this, key, onChange = std::forward<F>(onChange)](const QString& name) {
                           if (name == key.name)
                               onChange(value(key));
                       });
    }

signals:
    // The key of that name holds another value now.
    void changed(const QString& name);

private:
    QVariant read(const QString& name) const;
    void write(const QString& name, const QVariant& value);

    std::unique_ptr<QSettings> m_store;
};

} // namespace settings
