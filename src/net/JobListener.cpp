// AppDelegate: the TCP job listener and the end of each job's connection.

#include "app/AppDelegate.h"
#include "net/DiscoveryResponder.h"
#include "net/JobConnection.h"

#include <QFile>

void AppDelegate::runServer()
{
    listenSocket = new net::JobServer(this);
    connect(listenSocket, &net::JobServer::descriptorAccepted, this, &AppDelegate::didAcceptNewSocket);
    if (!listenSocket->listen(QHostAddress::Any, m_services.port))
        diagnostic(listenSocket->errorString());

    listSocket->bind(m_services.port);
}

void AppDelegate::closeserver()
{
    // Copied: a disconnect ends the connection, which takes it out of the list.
    const auto connections = connectedSockets;
    for (net::JobConnection* connection : connections)
        connection->disconnectFromClient();
    if (listenSocket)
        listenSocket->close();
}

quint16 AppDelegate::jobPort() const
{
    return listenSocket && listenSocket->isListening() ? listenSocket->serverPort() : 0;
}

void AppDelegate::didAcceptNewSocket(qintptr descriptor)
{
    auto* connection = new net::JobConnection(int(descriptor), m_services.paths.tempDir, this);
    connect(connection, &net::JobConnection::ended, this, &AppDelegate::socketDidDisconnect);
    const QString host = connection->peerHost();
    diagnostic(host.isEmpty() ? QStringLiteral("No Host") : host);
    connectedSockets.append(connection);
}

void AppDelegate::socketDidDisconnect(net::JobConnection* connection, net::ConnectionEnd how, const QString& error)
{
    // An ended connection is of no further use, so it leaves the list rather than piling up for the process's life.
    connectedSockets.removeOne(connection);
    connection->deleteLater();

    switch (how) {
    case net::ConnectionEnd::ClosedByPeer: {
        const QString jobFile = connection->takeJobFile();
        if (jobFile.isEmpty())
            return;
        if (!selectedPrinter) {
            diagnostic(QStringLiteral("no printer selected, job of %1 bytes dropped").arg(connection->bytesReceived()));
            QFile::remove(jobFile);
            return;
        }
        saveFile(jobFile, selectedPrinter->internalName);
        return;
    }
    case net::ConnectionEnd::WriteFailed:
        diagnostic(QStringLiteral("error writing"));
        return;
    case net::ConnectionEnd::Failed:
    case net::ConnectionEnd::Local:
        Q_UNUSED(error);
        return;
    }
}
