#include "support/Harness.h"

#include <QDir>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

Harness::Harness()
{
    QDir(root.path()).mkpath(QStringLiteral("tmp"));
    runner.forwardTo = &realRunner;
    services.runner = &runner;
    services.alerts = &alerts;
    services.port = 0;
    services.paths.tempDir = root.filePath(QStringLiteral("tmp")) + QLatin1Char('/');
    services.paths.settingsFile = root.filePath(QStringLiteral("config/Tarnova/Tarnova.conf"));
    services.paths.vendorBackend = root.filePath(QStringLiteral("vendor/vusb"));
    services.paths.installedBackend = root.filePath(QStringLiteral("cups-backend/vusb"));
    services.paths.carriedBackend = root.filePath(QStringLiteral("app/vusb"));
    services.paths.autostartDir = root.filePath(QStringLiteral("config/autostart"));
    services.paths.machineInfo = root.filePath(QStringLiteral("machine-info"));
    services.diagnostic = [this](const QString& line) { diagnostics.append(line); };
    services.computerName = [this] { return computer; };
    services.exit = [this](int status) { exitStatus = status; };
    restart();
}

AppDelegate& Harness::restart()
{
    delegate.reset();
    delegate = std::make_unique<AppDelegate>(services);
    return *delegate;
}

bool Harness::settle(int timeoutMs)
{
    return QTest::qWaitFor([this] { return runner.settled(); }, timeoutMs);
}

JobClient::JobClient(quint16 port, QByteArray data, qsizetype writeSize, bool reset)
    : m_port(port), m_data(std::move(data)), m_writeSize(writeSize), m_reset(reset)
{}

JobClient::~JobClient()
{
    m_released = true;
    join();
}

void JobClient::start()
{
    m_thread = std::thread([this] { run(); });
}

void JobClient::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void JobClient::run()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return;
    }
    for (qsizetype offset = 0; offset < m_data.size();) {
        const ssize_t written =
            ::send(fd, m_data.constData() + offset, size_t(std::min(m_writeSize, m_data.size() - offset)), 0);
        if (written <= 0)
            break;
        offset += written;
    }
    m_sent = true;
    while (m_hold && !m_released)
        ::usleep(1000);
    if (m_reset) {
        // A zero linger time makes close() send a reset instead of the normal end of stream.
        linger noLinger{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &noLinger, sizeof(noLinger));
    }
    ::close(fd);
}

QByteArray testPattern(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 state = seed * 2654435761u + 1;
    for (qsizetype i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        data[i] = char(state >> 24);
    }
    return data;
}
