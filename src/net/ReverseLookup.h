// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

namespace net {

// Names of numeric addresses by reverse lookup, one at a time on a thread of its own that lives as long as the
// process: it waits for work without a time-out, so at rest it never wakes, and no thread ends after a burst of
// lookups (a pool's idle threads expire later, and an ending thread wakes). A lookup cannot be interrupted; one given
// up is dropped from the queue, or its answer is when it is already under way.
class ReverseLookup : public QObject
{
    Q_OBJECT

public:
    explicit ReverseLookup(QObject* parent = nullptr);
    // Lets a lookup under way finish on its own; its answer goes nowhere.
    ~ReverseLookup() override;

    // Starts looking up `address` (numeric, IPv4 or IPv6, with a scope); found() tells the answer under the id given.
    int lookUp(const QString& address);
    // Gives the lookup up: found() does not come for it.
    void abort(int id);

signals:
    // The name the system gives `address`; empty when it has none (or `address` is not numeric).
    void found(int id, const QString& address, const QString& name);

private:
    struct State;
    void answered(int id, const QString& address, const QString& name);

    std::shared_ptr<State> m_state;
    QSet<int> m_open; // asked for, neither answered nor given up
    int m_nextId = 1;
};

// The name of a numeric address as the system's name services give it; empty when none does.
QString nameOfAddress(const QString& address);

} // namespace net
