// SPDX-License-Identifier: GPL-3.0-or-later
#include "zeroconf/PrinterAnnouncement.h"

#include "platform/ComputerName.h"
#include "zeroconf/Announcer.h"
#include "zeroconf/ServiceRecord.h"

namespace zeroconf {

// Feeds one Announcer from the source callbacks and words its state for the windows. update()
// pushes: it asks for the port, the printer and the switch, and hands over either a complete
// service or none. The text methods pull: they join the sources' current answers with the
// announcer's name and reason at each call, so no copy of either is kept here. The announcer's
// signals are passed on as this object's own, and a possible change of the computer's name leads
// back into update(). The constructor does not call update() itself, so the first announcement
// waits for the owner's call or for such a change.
PrinterAnnouncement::PrinterAnnouncement(std::optional<QString> busAddress,
                                         std::function<void(const QString&)> diagnostic, Sources sources,
                                         const QString& machineInfoFile, QObject* parent)
    : QObject(parent), m_sources(std::move(sources)),
      m_announcer(new Announcer(std::move(busAddress), std::move(diagnostic), this))
{
    connect(m_announcer, &Announcer::established, this, &PrinterAnnouncement::announcedNameChanged);
    connect(m_announcer, &Announcer::withdrawn, this, &PrinterAnnouncement::announcedNameChanged);
    connect(m_announcer, &Announcer::reasonChanged, this, &PrinterAnnouncement::reasonChanged);
    // Nothing is read while the name stays.
    auto* names = new platform::ComputerNameWatch(machineInfoFile, this);
    connect(names, &platform::ComputerNameWatch::mayHaveChanged, this, &PrinterAnnouncement::update);
}

void PrinterAnnouncement::update()
{
    const quint16 port = m_sources.port();
    const std::optional<Printer> printer = m_sources.printer();
    if (port == 0 || !printer || !m_sources.wanted()) {
        m_announcer->setService(std::nullopt);
        return;
    }
    m_announcer->setService(printerService(printer->name, printer->deviceId, m_sources.computerName(), port));
}

QString PrinterAnnouncement::instanceName() const
{
    const std::optional<Printer> printer = m_sources.printer();
    // The port is not asked here, so a name is given even while the job socket does not listen and
    // update() announces nothing.
    if (!printer || !m_sources.wanted())
        return {};
    if (!m_announcer->announcedName().isEmpty())
        return m_announcer->announcedName();
    return zeroconf::instanceName(printer->name, m_sources.computerName());
}

QString PrinterAnnouncement::stateText() const
{
    if (!m_announcer->announcedName().isEmpty())
        return tr("Announced as \"%1\"").arg(m_announcer->announcedName());
    if (!m_announcer->notAnnouncedReason().isEmpty())
        return tr("Not announced: %1").arg(m_announcer->notAnnouncedReason());
    return {};
}

QString PrinterAnnouncement::withDialogInstructions(const QString& instructions) const
{
    const QString announced = instanceName();
    if (announced.isEmpty())
        return instructions;
    const QString why = m_announcer->notAnnouncedReason();
    if (why.isEmpty())
        return instructions + QStringLiteral("\n\n") + dialogInstructions(announced);
    return instructions + QStringLiteral("\n\n") +
           tr("The printer is not announced on this network (%1), so other computers cannot find it by name in their "
              "printer dialog; they need the address above.")
               .arg(why);
}

} // namespace zeroconf
