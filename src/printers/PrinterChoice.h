// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printers/availablePrinter.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace platform {
class AdministratorShell;
} // namespace platform

namespace printers {

class PrintSystem;

// Whether the two listings name the same printers, in the same order, with the same names and queues.
bool sameListing(const QList<PrinterRef>& a, const QList<PrinterRef>& b);

// The shared printer: the printers listed, the one chosen and the one before it. A printer is shared from the moment
// it is chosen; once its queue is in place the choice stands, and when the installation fails or is cancelled the
// former printer is shared again, unless another choice came meanwhile.
class PrinterChoice : public QObject
{
    Q_OBJECT

public:
    // `printSystem` and `shell` outlive it; `computerName` gives the queue's location.
    PrinterChoice(PrintSystem& printSystem, platform::AdministratorShell& shell, std::function<QString()> computerName,
                  QObject* parent = nullptr);

    const QList<PrinterRef>& listed() const { return m_listed; }
    const PrinterRef& selected() const { return m_selected; }
    // The selected printer's queue; absent when none is selected.
    std::optional<QString> selectedQueue() const;
    // The name the user knows the printer of `queue` by: the selected printer's for its queue, else the queue's own.
    QString printerNamed(const QString& queue) const;
    // The printer remembered from an earlier run: shared as it is, nothing installed.
    void setSelected(PrinterRef printer);
    // Replaces the listing; whether it named other printers than before.
    bool setListed(const QList<PrinterRef>& printers);
    // Lists the printers attached now, which become the printers listed; `done` learns whether they changed.
    void relist(QObject* context, std::function<void(bool)> done);
    // Whether the selected printer's queue can be cleared by the latest listing: not with no printer listed, yes with
    // the selected one listed; absent when the listing does not tell.
    std::optional<bool> queueClearable() const;

    // The user chose entry `index` of the listing. Another printer is chosen and installed; the selected one again is
    // shared as listed and has its queue made again when it is missing or on another device. An index outside the
    // listing names no printer and changes nothing.
    void chooseListed(int index);
    // Shares `chosen` and installs its queue, the previous printer's removed; `installed` learns the outcome after
    // the choice stood or was taken back.
    void choose(const PrinterRef& chosen, std::function<void(bool)> installed = {});
    // Installs the selected printer's queue as the plan from the previous one says; `done` learns whether the queue is
    // in place, once lpadmin has ended (the password prompt may stay open as long as the user likes).
    void install(std::function<void(bool)> done = {});
    // The selected printer's queue made again where it is missing or on another device; a right one is left alone.
    void repair();

signals:
    // Another record is shared, whatever set it.
    void selectedChanged(const PrinterRef& printer);
    // A choice whose queue is in place, to be remembered.
    void choiceInstalled();
    // The former printer is shared again after a failed choice; absent when there was none.
    void previousRestored(const PrinterRef& previous);
    // An installation failed, with what the user is told when there is something to tell.
    void installationFailed(const std::optional<QString>& errorDescription);
    // A repair's outcome for the printer it was for.
    void repaired(const PrinterRef& printer, bool installed);
    // After everything an installation's outcome set off, whatever it was.
    void installationEnded(bool installed);

private:
    void select(PrinterRef printer);

    PrintSystem& m_printSystem;
    platform::AdministratorShell& m_shell;
    std::function<QString()> m_computerName;
    QList<PrinterRef> m_listed;
    PrinterRef m_selected;
    PrinterRef m_previous;
};

} // namespace printers
