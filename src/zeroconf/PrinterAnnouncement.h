// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zeroconf {

class Announcer;

// The shared printer's announcement: what Avahi is asked to announce from the printer shared, the user's switch, the
// job socket and the computer's name, and what the windows say of it.
class PrinterAnnouncement : public QObject
{
    Q_OBJECT

public:
    struct Printer
    {
        QString name;
        QString deviceId; // empty when the printer gave none
    };
    // Asked again at every use: the shared printer (absent for none), whether the user wants it announced, the job
    // socket's port (0 while it does not listen) and the computer's name.
    struct Sources
    {
        std::function<std::optional<Printer>()> printer;
        std::function<bool()> wanted;
        std::function<quint16()> port;
        std::function<QString()> computerName;
    };

    // `busAddress` as Announcer takes it; a renamed computer named in `machineInfoFile` is announced under its new
    // name.
    PrinterAnnouncement(std::optional<QString> busAddress, std::function<void(const QString&)> diagnostic,
                        Sources sources, const QString& machineInfoFile, QObject* parent = nullptr);

    // Announces what the sources say now; only a listening job socket is announced.
    void update();
    const Announcer& announcer() const { return *m_announcer; }
    // The name a printer dialog finds it by: Avahi's once it is established (a collision may have changed it), else
    // the one asked for; empty when the shared printer is not to be announced.
    QString instanceName() const;
    // Under the switch: the name it is announced by, or why it is not announced; empty otherwise.
    QString stateText() const;
    // The client instructions with what lets a printer dialog find it by name, or, while the announcement fails, why
    // none can, rather than a name nobody finds.
    QString withDialogInstructions(const QString& instructions) const;

signals:
    // Avahi established the announcement, under a name of its choosing, or withdrew it.
    void announcedNameChanged();
    // Why the announcement is not made changed.
    void reasonChanged();

private:
    Sources m_sources;
    Announcer* m_announcer = nullptr;
};

} // namespace zeroconf
