// SPDX-License-Identifier: GPL-3.0-or-later
#include "zeroconf/Announcer.h"

#include "platform/BusConnection.h"
#include "platform/Diagnostics.h"
#include "zeroconf/ServiceRecord.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

namespace zeroconf {

namespace {

// Keeps one Avahi entry group in line with the service that is wanted. Requests, Avahi's comings
// and goings and most answers lead back to sync(), which compares the wish with what was last
// applied and starts the one next step: create a group, fill it or free it. m_busy holds back
// further steps until the awaited answer is in, and m_epoch marks answers from before Avahi came
// or went as stale. Whether the service is really announced is learned from the group's
// StateChanged signal, not from the answers.
const QString avahiService = QStringLiteral("org.freedesktop.Avahi");
const QString serverInterface = QStringLiteral("org.freedesktop.Avahi.Server");
const QString groupInterface = QStringLiteral("org.freedesktop.Avahi.EntryGroup");

// Avahi's "unspecified" interface and protocol: every interface, IPv4 and IPv6.
constexpr int anyInterface = -1;
constexpr int anyProtocol = -1;

// StateChanged carries the state as a plain integer, so these values have to match Avahi's own.
enum GroupState {
    Uncommitted = 0,
    Registering = 1,
    Established = 2,
    Collision = 3,
    Failure = 4,
};

QDBusMessage serverCall(const QString& method)
{
    return QDBusMessage::createMethodCall(avahiService, QStringLiteral("/"), serverInterface, method);
}

QDBusMessage groupCall(const QString& group, const QString& method)
{
    return QDBusMessage::createMethodCall(avahiService, group, groupInterface, method);
}

// Avahi is not on the bus, or the bus cannot start it; any other error means it refused what we asked.
bool avahiMissing(const QDBusError& error)
{
    switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoServer:
    case QDBusError::Disconnected:
        return true;
    default:
        // QDBusError has no type of its own for these, so they are told by name; the prefix covers
        // the whole family of failures to start a service.
        return error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
               error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
    }
}

} // namespace

// The object's address in the connection name keeps two announcers from sharing, and closing, one
// connection.
Announcer::Announcer(std::optional<QString> busAddress, std::function<void(const QString&)> diagnostic, QObject* parent)
    : QObject(parent), m_busAddress(std::move(busAddress)),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic))),
      m_connectionName(QStringLiteral("tarnova-announcer-%1").arg(quintptr(this), 0, 16))
{
    qDBusRegisterMetaType<QList<QByteArray>>();
    // An empty address leaves m_bus unset for good, so sync() does nothing but keep the wish.
    if (!m_busAddress || !m_busAddress->isEmpty())
        connectToBus();
}

Announcer::~Announcer()
{
    // Avahi also frees the group of a client that leaves the bus; this says it at once.
    if (m_bus && !m_group.isEmpty())
        m_bus->send(groupCall(m_group, QStringLiteral("Free")));
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_connectionName);
}

void Announcer::connectToBus()
{
    platform::connectToSystemBusInBackground(m_connectionName, m_busAddress, this, [this] { busConnected(); });
}

// Runs when the background attempt has ended, well or badly; the outcome is read from the
// connection registered under m_connectionName.
void Announcer::busConnected()
{
    QDBusConnection bus(m_connectionName);
    if (!bus.isConnected()) {
        // Kept before the connection is dropped; sync() writes it out once a service is wanted.
        m_busError = bus.lastError().message();
        emit reasonChanged();
        QDBusConnection::disconnectFromBus(m_connectionName);
        sync();
        return;
    }
    m_bus = bus;
    auto* watcher = new QDBusServiceWatcher(avahiService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // A replaced owner arrives as one signal with both names set, so it is handled as a departure
    // followed by an arrival.
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                if (!oldOwner.isEmpty())
                    avahiVanished();
                if (!newOwner.isEmpty())
                    avahiAppeared();
            });
    sync();
}

void Announcer::setService(std::optional<Service> service)
{
    if (service == m_wanted)
        return;
    // m_name is reset only for a new requested name. If "Office" had to become "Office #2", a
    // later change of the port alone keeps "Office #2" and does not run into the collision again.
    if (service && service->name != m_baseName) {
        m_baseName = service->name;
        m_name = service->name;
    }
    m_wanted = std::move(service);
    emit reasonChanged();
    sync();
}

// A new daemon knows nothing of earlier groups, so everything remembered of them is dropped and
// the wish is carried out from the start. Clearing m_missingLineWritten lets the next absence be
// written once more.
void Announcer::avahiAppeared()
{
    ++m_epoch;
    m_busy = false;
    m_missingLineWritten = false;
    m_group.clear();
    m_applied.reset();
    setProblem(QString());
    sync();
}

void Announcer::avahiVanished()
{
    // Its groups went with it.
    ++m_epoch;
    m_busy = false;
    m_group.clear();
    m_applied.reset();
    setAnnounced(QString());
    setProblem(QStringLiteral("Avahi is not running"));
    if (m_wanted && !m_missingLineWritten) {
        m_missingLineWritten = true;
        write(QStringLiteral("Avahi left the system bus: the printer is announced again once it is back"));
    }
}

// Can be called at any time: it does nothing while a call is in flight or when wish and group
// agree. A first announcement passes through it three times: createGroup(), then fillGroup(), then
// the comparison that finds nothing left to do.
void Announcer::sync()
{
    if (m_busError && m_wanted && !m_missingLineWritten) {
        m_missingLineWritten = true;
        write(platform::diagnosticLine({QStringLiteral("no system bus, the printer is not announced:"), *m_busError}));
    }
    if (!m_bus || m_busy)
        return;
    if (!m_wanted) {
        freeGroup();
        return;
    }
    if (m_group.isEmpty()) {
        createGroup();
        return;
    }
    // The name is compared separately because the service holds the one asked for, while m_name
    // may be an alternative.
    if (m_applied == m_wanted && m_appliedName == m_name)
        return;
    fillGroup();
}

void Announcer::createGroup()
{
    m_busy = true;
    watch(m_bus->asyncCall(serverCall(QStringLiteral("EntryGroupNew"))), [this](const QDBusPendingCall& call) {
        const QDBusPendingReply<QDBusObjectPath> reply(call);
        m_busy = false;
        // There is no sync() after an error, which would send the same request again at once.
        if (reply.isError()) {
            failed(reply.error());
            return;
        }
        // The signal is connected before the group is filled, so no state of the commit is missed.
        // The sync() that follows also covers a wish withdrawn meanwhile: it then frees the new
        // group.
        m_group = reply.value().path();
        m_bus->connect(avahiService, m_group, groupInterface, QStringLiteral("StateChanged"), this,
                       SLOT(groupStateChanged(int, QString)));
        sync();
    });
}

void Announcer::fillGroup()
{
    // Copies of what is sent, since setService() may change the wish before the answers arrive;
    // m_applied then records what really went out, and sync() sees the difference.
    const Service service = *m_wanted;
    const QString name = m_name;
    m_busy = true;
    // The three go out in order on one connection; a failure of the first two fails the commit as well.
    m_bus->asyncCall(groupCall(m_group, QStringLiteral("Reset")));
    QDBusMessage add = groupCall(m_group, QStringLiteral("AddService"));
    // fromValue() keeps the exact types of the port and the TXT data, on which the signature of
    // the D-Bus call depends.
    add << anyInterface << anyProtocol << 0u << name << QString::fromLatin1(printerServiceType) << QString()
        << QString() << QVariant::fromValue(service.port) << QVariant::fromValue(service.txt);
    const QDBusPendingCall added = m_bus->asyncCall(add);
    const QDBusPendingCall committed = m_bus->asyncCall(groupCall(m_group, QStringLiteral("Commit")));
    watch(added, [this, committed, service, name](const QDBusPendingCall& call) {
        // The name is already in use at this daemon. m_busy is released only for
        // takeAlternativeName() to take it again, and the commit's answer is not looked at.
        if (call.isError() && call.error().name() == QLatin1String("org.freedesktop.Avahi.CollisionError")) {
            m_busy = false;
            takeAlternativeName();
            return;
        }
        if (call.isError()) {
            // The commit of an empty group fails too; this says why.
            m_busy = false;
            // Recorded before failed() runs, because that clears m_applied again when Avahi is
            // missing.
            m_applied = service;
            m_appliedName = name;
            // After a refusal sync() picks up a wish changed in the meantime. With Avahi missing
            // it would only ask again at once, so avahiAppeared() is left to resume.
            if (failed(call.error()))
                sync();
            return;
        }
        // The commit may have been answered already; a watcher made afterwards still emits
        // finished.
        watch(committed, [this, service, name](const QDBusPendingCall& commit) {
            m_busy = false;
            // A refusal is not retried until the wish changes.
            m_applied = service;
            m_appliedName = name;
            if (commit.isError() && !failed(commit.error()))
                return;
            sync();
        });
    });
}

// The answer to Free is not awaited, as no later step depends on it; the next wish creates a new
// group.
void Announcer::freeGroup()
{
    if (!m_group.isEmpty()) {
        m_bus->asyncCall(groupCall(m_group, QStringLiteral("Free")));
        m_bus->disconnect(avahiService, m_group, groupInterface, QStringLiteral("StateChanged"), this,
                          SLOT(groupStateChanged(int, QString)));
    }
    m_group.clear();
    m_applied.reset();
    setAnnounced(QString());
}

void Announcer::takeAlternativeName()
{
    m_busy = true;
    QDBusMessage ask = serverCall(QStringLiteral("GetAlternativeServiceName"));
    // Asks from the current name rather than the one first wanted, so repeated collisions move on,
    // as from "Office #2" to "Office #3".
    ask << m_name;
    watch(m_bus->asyncCall(ask), [this](const QDBusPendingCall& call) {
        const QDBusPendingReply<QString> reply(call);
        m_busy = false;
        if (reply.isError()) {
            failed(reply.error());
            return;
        }
        write(platform::diagnosticLine({QStringLiteral("the name"), m_name,
                                        QStringLiteral("is taken on the network, announcing as"), reply.value()}));
        m_name = reply.value();
        m_applied.reset();
        sync();
    });
}

void Announcer::groupStateChanged(int state, const QString& error)
{
    // A signal from a group already given up can still arrive and must not touch the state of the
    // present one.
    if (message().path() != m_group)
        return;
    switch (state) {
    case Established:
        setProblem(QString());
        // The name last sent to the group, not m_name, which may already be another.
        setAnnounced(m_appliedName);
        break;
    case Collision:
        setAnnounced(QString());
        // A collision found on the network, after AddService had accepted the name.
        // takeAlternativeName() sets m_busy itself and must not overlap a call in flight.
        if (!m_busy)
            takeAlternativeName();
        break;
    case Failure:
        // The announced name goes first: setProblem() emits reasonChanged(), and
        // notAnnouncedReason() stays empty as long as a name is announced.
        setAnnounced(QString());
        setProblem(QStringLiteral("Avahi could not announce it"));
        write(platform::diagnosticLine({QStringLiteral("Avahi could not announce the printer:"), error}));
        break;
    default:
        break;
    }
}

bool Announcer::failed(const QDBusError& error)
{
    if (avahiMissing(error)) {
        m_group.clear();
        m_applied.reset();
        setAnnounced(QString());
        setProblem(QStringLiteral("Avahi is not running"));
        if (!m_missingLineWritten) {
            m_missingLineWritten = true;
            write(platform::diagnosticLine(
                {QStringLiteral("Avahi is not reachable, the printer is announced once it is:"), error.message()}));
        }
        return false;
    }
    // Unlike above, a group that exists is kept, so a changed wish can refill it.
    setProblem(QStringLiteral("Avahi refused it"));
    write(platform::diagnosticLine({QStringLiteral("Avahi refused the announcement:"), error.name(), error.message()}));
    return true;
}

// A missing bus outranks any problem with Avahi. With an empty bus address neither is ever set, so
// the reason stays empty.
QString Announcer::notAnnouncedReason() const
{
    if (!m_wanted || !m_announced.isEmpty())
        return {};
    if (m_busError)
        return QStringLiteral("there is no system bus");
    return m_problem;
}

void Announcer::setProblem(const QString& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit reasonChanged();
}

void Announcer::setAnnounced(const QString& name)
{
    if (name == m_announced)
        return;
    // A change from one name straight to another emits established() alone; withdrawn() needs a
    // name that was there and is gone.
    const bool was = !m_announced.isEmpty();
    m_announced = name;
    if (!name.isEmpty())
        emit established(name);
    else if (was)
        emit withdrawn();
}

// The watcher and the connection belong to this object, so an answer that comes after its
// destruction runs nothing.
void Announcer::watch(const QDBusPendingCall& call, std::function<void(const QDBusPendingCall&)> done)
{
    auto* watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, epoch = m_epoch, done = std::move(done)] {
                watcher->deleteLater();
                // A call sent at epoch 3 is stale once Avahi has left (4) and returned (5). m_busy
                // is left alone here, as it may belong to a newer call, in which case sync()
                // returns at once.
                if (epoch != m_epoch) {
                    sync();
                    return;
                }
                done(*watcher);
            });
}

void Announcer::write(const QString& line) const
{
    m_diagnostic(line);
}

} // namespace zeroconf
