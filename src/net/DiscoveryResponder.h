// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct sockaddr;

namespace net {

// The printer that discovery replies name.
struct SharedPrinter
{
    QString name;      // the display name
    QString queueName; // the print queue's name

    bool operator==(const SharedPrinter&) const = default;
};

// Answers "tarnova:list" datagrams with the shared printer, this computer and the queue; writes one diagnostic line
// for every datagram received, and one when a name is cut for the reply to fit a datagram.
//
// Datagrams are served on a thread of the responder's own, so that no work of this thread's (a job's end, a child
// process started, a window drawn) holds a reply back. The computer name and the peer filter are asked on that
// thread; diagnostic lines reach a sink other than standard output on the responder's own thread.
class DiscoveryResponder : public QObject
{
    Q_OBJECT

public:
    // The computer name is read at most once per `nameRefresh`, so a renamed computer shows within that time.
    DiscoveryResponder(std::function<QString()> computerName, std::function<void(const QString&)> diagnostic,
                       std::chrono::milliseconds nameRefresh = std::chrono::seconds(1), QObject* parent = nullptr);

    ~DiscoveryResponder() override;

    // Binds to `port` on every address, IPv6 and IPv4 alike (0: the system picks one); on failure writes the error.
    bool bind(quint16 port);
    // The bound port; 0 when not bound.
    quint16 port() const { return m_port; }

    // The printer that replies name from now on; absent means no printer is selected and requests get no reply.
    void setSharedPrinter(const std::optional<SharedPrinter>& printer);
    // Asked for every datagram's sender, on the serving thread; one it turns down gets no reply, and its line says
    // so. Without a filter every sender is answered.
    void setPeerFilter(std::function<bool(const QHostAddress&)> filter);

    void parseData(const QByteArray& data, const std::optional<QString>& fromHost, std::optional<quint16> port);

private:
    struct Batch;
    // The peer filter's answers within one batch: its datagrams were all queued before the first is looked at.
    struct Verdicts;

    void serve();
    void readPending();
    void close();
    // Appends the datagram's line to `lines`; true when it is a request that the peer filter lets through.
    bool consider(QByteArrayView data, std::optional<QByteArrayView> host, std::optional<quint16> port,
                  const sockaddr* to, unsigned toLength, QByteArray& lines, Verdicts& verdicts);
    // From the serving thread the lines go to a sink other than standard output by way of this object's thread.
    void writeLines(const QByteArray& lines, bool serving);
    // The reply for a request now; a line about it goes to `lines` when it had to be cut to fit.
    const QByteArray* reply(QByteArray& lines);
    const QString& computerName();

    std::function<QString()> m_computerName;
    std::function<void(const QString&)> m_diagnostic;
    bool m_toStandardOutput = false; // the lines go out as bytes, never as QString
    std::chrono::steady_clock::duration m_nameRefresh;
    int m_descriptor = -1;
    int m_family = 0;
    quint16 m_port = 0;
    int m_stop = -1; // written to end the serving thread
    std::thread m_serving;
    std::unique_ptr<Batch> m_batch;
    QByteArray m_lines;

    // Everything below is shared with the serving thread.
    std::mutex m_mutex;
    std::optional<SharedPrinter> m_printer;
    std::function<bool(const QHostAddress&)> m_peerFilter;

    QString m_computer;
    std::optional<std::chrono::steady_clock::time_point> m_computerReadAt;

    // The reply and what it was built from, rebuilt only when either changes.
    QByteArray m_reply;
    SharedPrinter m_replyPrinter;
    QString m_replyComputer;
};

} // namespace net
