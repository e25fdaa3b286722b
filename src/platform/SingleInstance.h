// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
    };

    explicit SingleInstance(QString folder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Hands over to a running Tarnova, or else becomes the one that later starts hand over to. Waits at most a few
    // seconds, and only for a Tarnova that holds the socket's lock without listening yet.
    Result start();

    QString socketPath() const;
    static QString socketName();
    static QString lockName();

signals:
    // Another start asked for Tarnova to be shown.
    void showRequested();

private:
    bool askToShow() const;
    Result listen();
    void readRequests(QLocalSocket* peer);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace platform
