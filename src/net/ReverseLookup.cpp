// SPDX-License-Identifier: GPL-3.0-or-later
#include "net/ReverseLookup.h"

#include "platform/Threads.h"

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <thread>
#include <utility>

namespace net {

// Turns numeric addresses into names on one detached thread, started by the first lookup. lookUp()
// queues a request in the shared State, run() takes it out and resolves it, and the result goes
// back as a queued call to answered(), which emits found() only while the id is still in m_open.
// The mutex guards the queue, the owner pointer and both flags. The worker never touches m_open or
// m_nextId, so these need no lock.
struct ReverseLookup::State
{
    struct Request
    {
        int id = 0;
        QString address;
    };

    std::mutex mutex;
    std::condition_variable wake; // a request, or the end
    std::deque<Request> queue;
    ReverseLookup* owner = nullptr; // none once the owner is gone
    bool started = false;
    bool ending = false;

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            // The condition is tested before sleeping too, so a notify sent before the thread got
            // here is not lost.
            wake.wait(lock, [this] { return !queue.empty() || ending; });
            if (ending)
                return;
            const Request request = std::move(queue.front());
            queue.pop_front();
            // Resolving may block for long; with the mutex released, lookUp(), abort() and the
            // destructor need not wait for it.
            lock.unlock();
            const QString name = nameOfAddress(request.address);
            lock.lock();
            // Under the lock the owner cannot be destroyed meanwhile; a queued call dies with its object.
            if (owner != nullptr)
                QMetaObject::invokeMethod(
                    owner, [owner = owner, request, name] { owner->answered(request.id, request.address, name); },
                    Qt::QueuedConnection);
        }
    }
};

ReverseLookup::ReverseLookup(QObject* parent) : QObject(parent), m_state(std::make_shared<State>())
{
    m_state->owner = this;
}

ReverseLookup::~ReverseLookup()
{
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->owner = nullptr;
        m_state->queue.clear();
        m_state->ending = true;
    }
    m_state->wake.notify_one();
}

int ReverseLookup::lookUp(const QString& address)
{
    const int id = m_nextId++;
    if (m_nextId <= 0)
        m_nextId = 1;
    const std::lock_guard lock(m_state->mutex);
    m_state->queue.push_back({id, address});
    if (!m_state->started) {
        m_state->started = true;
        // The thread holds the state too: a lookup under way may outlast its owner.
        platform::startThread([state = m_state] { state->run(); }).detach();
    }
    m_state->wake.notify_one();
    m_open.insert(id);
    return id;
}

void ReverseLookup::abort(int id)
{
    // Removing the id also silences an answer already queued to answered(); an id that is unknown
    // or already answered changes nothing.
    if (!m_open.remove(id))
        return;
    const std::lock_guard lock(m_state->mutex);
    std::erase_if(m_state->queue, [id](const State::Request& request) { return request.id == id; });
}

void ReverseLookup::answered(int id, const QString& address, const QString& name)
{
    if (m_open.remove(id))
        emit found(id, address, name);
}

QString nameOfAddress(const QString& address)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Only numeric text is parsed, so a host name fails here and yields an empty result without
    // any query.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* parsed = nullptr;
    if (address.isEmpty() || ::getaddrinfo(address.toUtf8().constData(), nullptr, &hints, &parsed) != 0)
        return {};
    std::array<char, NI_MAXHOST> name{};
    // NI_NAMEREQD turns an address without a name into an error; otherwise its numeric text would
    // come back as the name.
    const int result =
        ::getnameinfo(parsed->ai_addr, parsed->ai_addrlen, name.data(), name.size(), nullptr, 0, NI_NAMEREQD);
    ::freeaddrinfo(parsed);
    return result == 0 ? QString::fromUtf8(name.data()) : QString();
}

} // namespace net
