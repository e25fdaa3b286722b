// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "zeroconf/ServiceRecord.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QDBusError;
class QDBusPendingCall;

namespace zeroconf {

// Announces one service through the Avahi daemon on D-Bus. Nothing waits: the bus is reached from a thread of its
// own and every call is asynchronous. While Avahi is away the wish is kept and announced once it appears again.
class Announcer : public QObject, protected QDBusContext
{
    Q_OBJECT

public:
    // `busAddress`: the D-Bus address Avahi is reached at; the system bus when absent, none at all when empty.
    Announcer(std::optional<QString> busAddress, std::function<void(const QString&)> diagnostic,
              QObject* parent = nullptr);
    ~Announcer() override;

    // Absent withdraws the announcement.
    void setService(std::optional<Service> service);
    const std::optional<Service>& service() const { return m_wanted; }
    // The name Avahi has established, an alternative one after a collision; empty while nothing is announced.
    const QString& announcedName() const { return m_announced; }
    // Why a wanted service is not announced, in a few words ("there is no system bus"); empty while it is, while it
    // is on its way, or while nothing is wanted.
    QString notAnnouncedReason() const;

signals:
    void established(const QString& name);
    void withdrawn();
    // The reason for not announcing changed.
    void reasonChanged();

private slots:
    // Qt D-Bus delivers a bus signal only to a slot named by its signature.
    void groupStateChanged(int state, const QString& error);

private:
    void connectToBus();
    void busConnected();
    void avahiAppeared();
    void avahiVanished();
    void sync();
    void createGroup();
    void fillGroup();
    void freeGroup();
    void takeAlternativeName();
    // Writes why; false when Avahi is not there, which waits for it to appear rather than retrying.
    bool failed(const QDBusError& error);
    void setAnnounced(const QString& name);
    void setProblem(const QString& problem);
    // `done` runs with the answer unless Avahi came or went meanwhile, which makes the answer stale: then the wish
    // is carried out afresh.
    void watch(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> done);
    void write(const QString& line) const;

    std::optional<QString> m_busAddress;
    std::function<void(const QString&)> m_diagnostic;
    QString m_connectionName;
    std::optional<QDBusConnection> m_bus;
    std::optional<QString> m_busError; // why the bus could not be reached, written once something is wanted

    std::optional<Service> m_wanted;
    QString m_baseName; // the name asked for, which a collision replaced with m_name
    QString m_name;
    // What the entry group holds, committed; absent when it holds nothing (or Avahi refused it).
    std::optional<Service> m_applied;
    QString m_appliedName;
    QString m_group; // the entry group's object path; empty when there is none
    QString m_announced;
    bool m_busy = false; // a call whose answer the next step needs is in flight
    bool m_missingLineWritten = false;
    QString m_problem;   // what keeps Avahi from announcing, once met; cleared as Avahi comes or announces
    quint64 m_epoch = 0; // counts Avahi's comings and goings
};

} // namespace zeroconf
