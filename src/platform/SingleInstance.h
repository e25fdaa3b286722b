// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

namespace platform {

// The folder of the instance socket: "<runtime>/tarnova/" when the runtime folder ($XDG_RUNTIME_DIR unless given) is
// ours and closed to others, else `fallback`, a private folder of ours such as the spool. Empty when neither.
QString instanceFolder(const QString& fallback, const QString& runtimeDir = QString());

// One Tarnova per user: the first start listens on a local socket in a private folder, and a later start asks it to
// show itself rather than starting a second time.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum class State {
        HandedOver, // a running Tarnova took the request: this start ends
        Serving,    // this is the one: showRequested() tells of later starts
        Alone,      // neither; `error` says why
    };
    struct Result
    {
        State state = State::Alone;
        QString error;
        // What a start that serves found in its way: a line to write, or empty.
        QString note;
    };

    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands over to a running Tarnova, or else becomes the one that later starts hand over to. Only a peer that answers
    // as Tarnova takes the request; any other program listening on the socket's path loses the path. Waits at most a
    // few seconds, and only for a Tarnova that holds the socket's lock without answering yet.
    Result start();

    // Connections served at once; a further one ends the oldest.
    static constexpr int connectionLimit = 8;
    // A connection that sends nothing for this long is ended.
    static constexpr int idleLimitMs = 2000;

    QString socketPath() const;
    static QString socketName();
    static QString lockName();

signals:
    // Another start asked for Tarnova to be shown.
    void showRequested();

private:
    enum class Peer {
        None,     // nobody listens on the path
        Tarnova,  // a Tarnova took the request
        Stranger, // something listens that does not answer as Tarnova
    };

    Peer askToShow(int waitMs) const;
    Result listen();
    void accept(QLocalSocket* peer);
    void readRequests(QLocalSocket* peer);
    void drop(QLocalSocket* peer);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    // Oldest first.
    QList<QLocalSocket*> m_peers;
};

// Starts `instance`, with a line for what stands in the way; false when a running Tarnova took the request to show
// itself, and this start ends.
bool startUnlessRunning(SingleInstance& instance);

} // namespace platform
