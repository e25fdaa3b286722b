// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jobs/JobEvent.h"
#include "printers/CupsJobs.h"

#include <QAbstractListModel>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace printers {
class PrintSystemWatch;
} // namespace printers
class QTimer;

namespace net {
class ReverseLookup;
}

namespace jobs {

class PrintService;

// The print service's latest jobs, newest first, and the connections it turned down. It follows the service's
// jobChanged(), names each client by a reverse lookup when one answers quickly, and keeps itself across restarts in
// a small JSON file (never a job's contents), written at most once a second and when the app ends.
class RecentJobs : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        TimeRole = Qt::UserRole + 1, // QDateTime
        AddressRole,
        HostNameRole, // empty until a reverse lookup answered
        ClientRole,   // "name (address)", or the address alone
        BytesRole,
        SizeTextRole,
        StateRole,     // int of JobState
        StateTextRole, // the state's shown word, with its reason
        ReasonRole,
        QueueRole,
        KeptFileRole, // while the job is kept: what PrintService's retryKeptJob() and deleteKeptJob() take
        // bool: a kept job whose bytes were still arriving when an earlier run was killed, for printKeptJobAnyway()
        IncompleteRole,
        PrintJobIdRole, // int: the print system's number for the job; invalid while it is not known
        // bool: a kept job whose printer's queue is gone, for PrintService's printKeptJobOnSharedPrinter()
        PrinterGoneRole,
        // QDateTime: when a kept job is tried again next; invalid while no try is due, and for an incomplete job
        NextTryRole,
    };

    static constexpr int capacity = 50;
    // Turned-down connections can be many: they never push more than these out of the list.
    static constexpr int refusedCapacity = 10;

    // An empty `file` keeps the list in memory only.
    RecentJobs(QString file, std::function<void(const QString&)> diagnostic, QObject* parent = nullptr);
    // Writes what is not written yet.
    ~RecentJobs() override;

    // Reads the file. A file that is not such a list is ignored with a line, and replaced at the next write.
    void load();
    // Follows `service` from now on, after taking in the jobs it holds now. A job the list shows as under way that
    // the service does not hold ended with the app that had it: it shows how, as far as that is known.
    void attach(PrintService& service);
    // Writes the list now if it changed since the last write.
    void flush();

    struct PrintJob
    {
        QString queue;
        int id = 0;
    };
    // A job of the print system's moved on: its row, if the list has one, shows where it stands now.
    void printJobChanged(const printers::CupsJob& job);
    // The rows' jobs that the print system still has, as far as the list knows: worth following.
    QList<PrintJob> unfinishedPrintJobs() const;
    // The rows follow the jobs `watch` reads, and the jobs the print system had when the app last ended are followed
    // on from where the list left them.
    void follow(printers::PrintSystemWatch& watch);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Entry
    {
        std::optional<quint64> id; // the service's number for it, in this run
        QDateTime time;
        QString address;
        QString hostName;
        qint64 bytes = 0;
        JobState state = JobState::Receiving;
        QString reason;
        QString queue;
        QString keptFile;
        std::optional<int> printJobId;
        bool printerGone = false; // not stored: told again by the service at each start
    };

    void apply(const JobEvent& event);
    void nextTryChanged(const QDateTime& at);
    // Whether the row's job is one the kept jobs' next try sends.
    static bool triedNext(const Entry& entry);
    // The rows that were being received when a killed run ended take the incomplete jobs that run left.
    void pairIncomplete(std::vector<JobEvent> incomplete);
    int rowOf(const JobEvent& event) const;
    void insert(Entry entry);
    void removeRow(int row);
    void changed(int row);
    void scheduleWrite();
    void lookUp(const QString& address);
    void nameFound(int id, const QString& address, QString name);
    void write(const QString& line) const;

    QString m_file;
    std::function<void(const QString&)> m_diagnostic;
    std::vector<Entry> m_entries; // newest first
    QTimer* m_writeTimer = nullptr;
    bool m_dirty = false;
    QString m_lastWriteError;        // a write failing the same way again writes no line
    QHash<QString, QString> m_names; // reverse lookups by address; empty: no name
    net::ReverseLookup* m_lookup = nullptr;
    QHash<int, QTimer*> m_lookups; // lookups under way by their id, each with the timer that gives it up
    QDateTime m_nextTry;           // of the kept jobs, as the service last said
};

} // namespace jobs
