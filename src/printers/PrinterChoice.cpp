// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/PrinterChoice.h"

#include "printers/PrintSystem.h"
#include "printers/QueueInstaller.h"

#include <algorithm>
#include <utility>

namespace printers {

// Holds the listed printers and the shared one, and has a queue put in place for the shared one. A
// choice goes through select() and then install(), whose outcome either lets it stand or brings
// the former printer back. A repair takes the same route with the selected printer as its own
// predecessor. Both hand the former printer to install() through m_previous, which therefore has
// to be set before the call.
bool sameListing(const QList<PrinterRef>& a, const QList<PrinterRef>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PrinterRef& x, const PrinterRef& y) {
        return x->name == y->name && x->backend == y->backend && x->internalName == y->internalName;
    });
}

PrinterChoice::PrinterChoice(PrintSystem& printSystem, platform::AdministratorShell& shell,
                             std::function<QString()> computerName, QObject* parent)
    : QObject(parent), m_printSystem(printSystem), m_shell(shell), m_computerName(std::move(computerName))
{}

std::optional<QString> PrinterChoice::selectedQueue() const
{
    return m_selected ? std::optional(m_selected->internalName) : std::nullopt;
}

void PrinterChoice::setSelected(PrinterRef printer)
{
    select(std::move(printer));
}

void PrinterChoice::select(PrinterRef printer)
{
    if (printer == m_selected)
        return;
    m_selected = std::move(printer);
    emit selectedChanged(m_selected);
}

QString PrinterChoice::printerNamed(const QString& queue) const
{
    // A selected printer without a name falls through to the queue name, so the result is empty
    // only when `queue` is.
    if (m_selected && m_selected->internalName == queue && !m_selected->name.isEmpty())
        return m_selected->name;
    return queue;
}

bool PrinterChoice::setListed(const QList<PrinterRef>& printers)
{
    // Compared before the assignment below, which overwrites the old listing.
    const bool changed = !sameListing(m_listed, printers);
    m_listed = printers;
    return changed;
}

void PrinterChoice::relist(QObject* context, std::function<void(bool)> done)
{
    m_printSystem.listPrinters(
        context, [this, done = std::move(done)](const QList<PrinterRef>& printers) { done(setListed(printers)); });
}

std::optional<bool> PrinterChoice::queueClearable() const
{
    if (m_listed.isEmpty())
        return false;
    // Matched by backend alone, so a printer listed under another name still counts. With nothing
    // selected, a listing that has entries gives no answer rather than false.
    const bool found = m_selected && std::any_of(m_listed.begin(), m_listed.end(), [this](const PrinterRef& printer) {
                           return printer->backend == m_selected->backend;
                       });
    return found ? std::optional(true) : std::nullopt;
}

void PrinterChoice::chooseListed(int index)
{
    // The list may have changed since the pop-up was filled.
    if (index < 0 || index >= m_listed.size())
        return;
    const PrinterRef& chosen = m_listed.at(index);
    if (!samePrinter(m_selected, chosen)) {
        choose(chosen, {});
        return;
    }
    // The same device: the listed entry is shared from now on with nothing saved.
    select(chosen);
    repair();
}

void PrinterChoice::choose(const PrinterRef& chosen, std::function<void(bool)> installed)
{
    m_previous = m_selected;
    select(chosen);
    // `previous` is captured by value because another choice or a repair may overwrite m_previous
    // before the installation ends.
    install([this, previous = m_previous, chosen, installed = std::move(installed)](bool done) {
        if (done) {
            emit choiceInstalled();
        } else if (m_selected == chosen) {
            select(previous);
            emit previousRestored(previous);
        }
        if (installed)
            installed(done);
    });
}

void PrinterChoice::install(std::function<void(bool)> done)
{
    // Nothing to install counts as not installed, but installationFailed() stays silent.
    if (!m_selected) {
        if (done)
            done(false);
        emit installationEnded(false);
        return;
    }
    const std::optional<QString> previous = m_previous ? std::optional(m_previous->internalName) : std::nullopt;
    QueueInstaller(m_printSystem, m_shell)
        .install(*m_selected, previous, m_computerName(), this,
                 [this, done = std::move(done)](bool installed, const std::optional<QString>& errorDescription) {
                     // The order matters: the failure is told first, `done` may then restore the
                     // former printer, and installationEnded() comes last, when the selection is
                     // settled.
                     if (!installed)
                         emit installationFailed(errorDescription);
                     if (done)
                         done(installed);
                     emit installationEnded(installed);
                 });
}

void PrinterChoice::repair()
{
    if (!m_selected)
        return;
    // Its own queue stands for the previous one: the listing is read, and a queue that is right is left alone.
    m_previous = m_selected;
    // The printer is captured so that repaired() names the one the repair began with, even if the
    // selection changes meanwhile.
    install([this, printer = m_selected](bool installed) { emit repaired(printer, installed); });
}

} // namespace printers
