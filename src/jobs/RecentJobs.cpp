// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/RecentJobs.h"

#include "jobs/Formats.h"
#include "jobs/KeptJobs.h"
#include "jobs/PrintService.h"
#include "net/ReverseLookup.h"
#include "platform/Diagnostics.h"
#include "platform/PrivateFile.h"
#include "platform/PrivateTempDir.h"
#include "platform/RegularFile.h"
#include "printers/PrintSystemWatch.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace jobs {

namespace {

using namespace std::chrono_literals;

// Version 1 had no print system's numbers and states; its words read as they did.
constexpr int fileVersion = 2;
constexpr int formerVersion = 1;
// An entry at its longest (a kept file's path of PATH_MAX, a host name of 253 bytes, a long lpr message) takes
// about 10 KiB, so 50 take 0.5 MiB at most; anything larger is not ours.
constexpr qint64 largestFile = qint64(1) << 20;
constexpr std::chrono::milliseconds writeDelay = 1s;
// A name that takes longer is not shown: the list must not wait on a slow name server.
constexpr std::chrono::milliseconds lookupWait = 2s;
constexpr int lookupsAtOnce = 8;
constexpr qsizetype namesKept = 256;
constexpr std::chrono::milliseconds fileClockLag = 1s;

// What became of a job that the app ended with, as far as is known.
QString endedWithTheApp(JobState state)
{
    switch (state) {
    case JobState::Receiving:
        return QStringLiteral("the app ended while it was being received");
    case JobState::Waiting:
        return QStringLiteral("the app ended before it was handed to the print queue");
    case JobState::HandingOver:
        return QStringLiteral("lpr still had it when the app ended: it may have printed, it is not sent again");
    case JobState::Kept:
        return QStringLiteral("no longer in the kept folder");
    default:
        break;
    }
    return {};
}

JobState stateOf(printers::CupsJobState state)
{
    switch (state) {
    case printers::CupsJobState::Pending:
        return JobState::Queued;
    case printers::CupsJobState::Held:
        return JobState::Held;
    case printers::CupsJobState::Processing:
        return JobState::Printing;
    case printers::CupsJobState::Stopped:
        return JobState::Stopped;
    case printers::CupsJobState::Cancelled:
        return JobState::Cancelled;
    case printers::CupsJobState::Aborted:
        return JobState::Aborted;
    case printers::CupsJobState::Completed:
        return JobState::Printed;
    }
    return JobState::HandedOver;
}

// The scheduler's reasons where they say why a job waits or ended badly; a finished job's are often stale.
QString reasonOf(const printers::CupsJob& job)
{
    const JobState state = stateOf(job.state);
    if (state != JobState::Held && state != JobState::Stopped && state != JobState::Aborted)
        return {};
    return job.reasons.join(QLatin1String(", "));
}

} // namespace

RecentJobs::RecentJobs(QString file, std::function<void(const QString&)> diagnostic, QObject* parent)
    : QAbstractListModel(parent), m_file(std::move(file)),
      m_diagnostic(platform::orStandardOutput(std::move(diagnostic))), m_writeTimer(new QTimer(this)),
      m_lookup(new net::ReverseLookup(this))
{
    m_writeTimer->setSingleShot(true);
    connect(m_writeTimer, &QTimer::timeout, this, &RecentJobs::flush);
    connect(m_lookup, &net::ReverseLookup::found, this, &RecentJobs::nameFound);
}

RecentJobs::~RecentJobs()
{
    flush();
}

void RecentJobs::load()
{
    if (m_file.isEmpty())
        return;
    const auto unreadable = [this](const QString& why) {
        write(platform::diagnosticLine({QStringLiteral("recent jobs not read from"), m_file + QLatin1Char(':'), why,
                                        QStringLiteral("- the list starts empty")}));
    };
    // Only a regular file of ours, read to its limit: a symlink to a device or a FIFO in its place must neither
    // fill the memory nor hold up the start. Whatever it is, the next write replaces it.
    const platform::Outcome<QByteArray> read = platform::readRegularFile(m_file, largestFile);
    if (!read.succeeded()) {
        const platform::Failure failure = read.error.value_or(platform::Failure{});
        if (failure.number != ENOENT)
            unreadable(failure.message.value_or(QStringLiteral("cannot be read")));
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(*read.value, &error);
    if (error.error != QJsonParseError::NoError) {
        unreadable(QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset));
        return;
    }
    const QJsonObject root = document.object();
    const int version = root.value(QLatin1String("version")).toInt();
    if (!document.isObject() || (version != fileVersion && version != formerVersion) ||
        !root.value(QLatin1String("jobs")).isArray()) {
        unreadable(QStringLiteral("not a list of jobs of version %1").arg(fileVersion));
        return;
    }

    std::vector<Entry> entries;
    int skipped = 0;
    const QJsonArray listed = root.value(QLatin1String("jobs")).toArray();
    for (const auto& value : listed) {
        const QJsonObject job = value.toObject();
        const std::optional<JobState> state = jobStateFromWord(job.value(QLatin1String("state")).toString());
        Entry entry;
        entry.time = QDateTime::fromString(job.value(QLatin1String("time")).toString(), Qt::ISODateWithMs);
        if (!state || !entry.time.isValid()) {
            ++skipped;
            continue;
        }
        entry.state = *state;
        entry.address = job.value(QLatin1String("address")).toString();
        entry.hostName = job.value(QLatin1String("hostName")).toString();
        entry.bytes = std::max<qint64>(0, job.value(QLatin1String("bytes")).toInteger());
        entry.reason = job.value(QLatin1String("reason")).toString();
        entry.queue = job.value(QLatin1String("queue")).toString();
        entry.keptFile = job.value(QLatin1String("keptFile")).toString();
        if (const int printJobId = job.value(QLatin1String("printJobId")).toInt(); printJobId > 0)
            entry.printJobId = printJobId;
        entries.push_back(std::move(entry));
    }
    if (skipped > 0)
        write(QStringLiteral("%1 entries of %2 not read: no state or time").arg(skipped).arg(m_file));
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    if (entries.size() > size_t(capacity))
        entries.resize(size_t(capacity));
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
}

void RecentJobs::follow(printers::PrintSystemWatch& watch)
{
    connect(&watch, &printers::PrintSystemWatch::jobChanged, this, &RecentJobs::printJobChanged);
    for (const PrintJob& job : unfinishedPrintJobs())
        watch.follow(job.queue, job.id);
}

void RecentJobs::attach(PrintService& service)
{
    // Numbers are the service's own: those of an earlier one mean nothing to this one.
    for (Entry& entry : m_entries)
        entry.id.reset();
    const std::vector<JobEvent> held = service.jobs();
    std::vector<JobEvent> incomplete;
    for (const JobEvent& job : held) {
        if (job.state == JobState::Kept && KeptJobs::isIncomplete(job.keptFile) && rowOf(job) < 0)
            incomplete.push_back(job);
    }
    pairIncomplete(std::move(incomplete));
    for (const JobEvent& job : held)
        apply(job);
    for (int row = 0; row < int(m_entries.size()); ++row) {
        Entry& entry = m_entries[size_t(row)];
        // The print system has it, or had it: the list follows what it says.
        if (entry.id || isFinal(entry.state) || isInPrintSystem(entry.state) || entry.state == JobState::HandedOver)
            continue;
        entry.reason = endedWithTheApp(entry.state);
        entry.state = entry.state == JobState::HandingOver ? JobState::HandedOver : JobState::Dropped;
        entry.keptFile.clear();
        changed(row);
        scheduleWrite();
    }
    connect(&service, &PrintService::jobChanged, this, &RecentJobs::apply, Qt::UniqueConnection);
    connect(&service.submissions(), &Submissions::nextKeptTryChanged, this, &RecentJobs::nextTryChanged,
            Qt::UniqueConnection);
    nextTryChanged(service.submissions().nextKeptTry());
}

bool RecentJobs::triedNext(const Entry& entry)
{
    return entry.state == JobState::Kept && !KeptJobs::isIncomplete(entry.keptFile);
}

void RecentJobs::nextTryChanged(const QDateTime& at)
{
    m_nextTry = at;
    for (int row = 0; row < int(m_entries.size()); ++row) {
        if (triedNext(m_entries[size_t(row)]))
            changed(row);
    }
}

void RecentJobs::pairIncomplete(std::vector<JobEvent> incomplete)
{
    // Its file was made after its connection was accepted, and the last byte came later still: the oldest of those
    // rows that began before the last byte is its row. File times come from a coarser clock, a few milliseconds
    // behind.
    std::sort(incomplete.begin(), incomplete.end(),
              [](const JobEvent& a, const JobEvent& b) { return a.time < b.time; });
    for (const JobEvent& job : incomplete) {
        const auto paired = std::find_if(m_entries.rbegin(), m_entries.rend(), [&](const Entry& entry) {
            return !entry.id && entry.state == JobState::Receiving && entry.keptFile.isEmpty() &&
                   entry.time <= job.time.addMSecs(fileClockLag.count());
        });
        if (paired != m_entries.rend())
            paired->keptFile = job.keptFile;
    }
}

int RecentJobs::rowOf(const JobEvent& event) const
{
    const auto byId = std::find_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry& entry) { return entry.id && *entry.id == event.id; });
    if (byId != m_entries.end())
        return int(byId - m_entries.begin());
    // A kept job from before this run is known by its file.
    if (event.keptFile.isEmpty())
        return -1;
    const auto byFile = std::find_if(m_entries.begin(), m_entries.end(),
                                     [&](const Entry& entry) { return !entry.id && entry.keptFile == event.keptFile; });
    return byFile != m_entries.end() ? int(byFile - m_entries.begin()) : -1;
}

void RecentJobs::apply(const JobEvent& event)
{
    const int row = rowOf(event);
    if (row < 0) {
        Entry entry;
        entry.id = event.id;
        entry.time = event.time.isValid() ? event.time : QDateTime::currentDateTime();
        entry.address = event.host;
        entry.bytes = event.bytes;
        entry.state = event.state;
        entry.reason = event.reason;
        entry.queue = event.queue;
        entry.keptFile = event.keptFile;
        entry.printJobId = event.printJobId;
        entry.printerGone = event.printerGone;
        // Names are asked for the clients that print, not for every address that is turned down.
        if (event.state != JobState::Refused) {
            entry.hostName = m_names.value(event.host);
            lookUp(event.host);
        }
        insert(std::move(entry));
        scheduleWrite();
        return;
    }
    Entry& entry = m_entries[size_t(row)];
    entry.id = event.id;
    if (entry.address.isEmpty())
        entry.address = event.host;
    if (event.bytes > 0)
        entry.bytes = event.bytes;
    if (!event.queue.isEmpty())
        entry.queue = event.queue;
    // A kept job from before is told of without the reason it was kept for, which the list still has.
    if (event.state != JobState::Kept || !event.reason.isEmpty())
        entry.reason = event.reason;
    entry.state = event.state;
    entry.keptFile = event.keptFile;
    entry.printerGone = event.printerGone;
    if (event.printJobId)
        entry.printJobId = event.printJobId;
    changed(row);
    scheduleWrite();
}

void RecentJobs::printJobChanged(const printers::CupsJob& job)
{
    for (int row = 0; row < int(m_entries.size()); ++row) {
        Entry& entry = m_entries[size_t(row)];
        if (entry.printJobId != job.id || entry.queue != job.queue)
            continue;
        const JobState state = stateOf(job.state);
        const QString reason = reasonOf(job);
        if (entry.state == state && entry.reason == reason)
            return;
        entry.state = state;
        entry.reason = reason;
        changed(row);
        scheduleWrite();
        return;
    }
}

QList<RecentJobs::PrintJob> RecentJobs::unfinishedPrintJobs() const
{
    QList<PrintJob> unfinished;
    for (const Entry& entry : m_entries) {
        if (entry.printJobId && isInPrintSystem(entry.state))
            unfinished.append({entry.queue, *entry.printJobId});
    }
    return unfinished;
}

void RecentJobs::insert(Entry entry)
{
    const auto at =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& other) { return other.time <= entry.time; });
    const int row = int(at - m_entries.begin());
    const bool refused = entry.state == JobState::Refused;
    beginInsertRows(QModelIndex(), row, row);
    m_entries.insert(at, std::move(entry));
    endInsertRows();

    const auto oldest = [this](const std::function<bool(const Entry&)>& which) {
        for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
            if (which(m_entries[size_t(i)]))
                return i;
        }
        return -1;
    };
    if (refused) {
        const auto count = std::count_if(m_entries.begin(), m_entries.end(),
                                         [](const Entry& e) { return e.state == JobState::Refused; });
        if (count > refusedCapacity)
            removeRow(oldest([](const Entry& e) { return e.state == JobState::Refused; }));
    }
    while (int(m_entries.size()) > capacity) {
        // A job still under way stays while there is a finished one to let go.
        const int finished = oldest([](const Entry& e) { return isFinal(e.state); });
        removeRow(finished >= 0 ? finished : int(m_entries.size()) - 1);
    }
}

void RecentJobs::removeRow(int row)
{
    if (row < 0 || row >= int(m_entries.size()))
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
}

void RecentJobs::changed(int row)
{
    const QModelIndex at = index(row);
    emit dataChanged(at, at);
}

void RecentJobs::scheduleWrite()
{
    m_dirty = true;
    if (!m_file.isEmpty() && !m_writeTimer->isActive())
        m_writeTimer->start(writeDelay);
}

namespace {

// Writes the list's file; why it could not, or empty.
QString writeList(const QString& file, const QByteArray& content)
{
    // A list the next start would not read is not written over one it would.
    if (content.size() > largestFile)
        return QStringLiteral("larger than %1 bytes").arg(largestFile);
    // Client addresses are nobody else's business: the folder is this user's alone, made again should it be gone.
    const platform::Outcome<QString> folder = platform::makePrivateFolder(QFileInfo(file).absolutePath(), true);
    if (!folder.succeeded())
        return folder.error.value_or(platform::Failure{}).message.value_or(QStringLiteral("no private folder"));
    // Not QSaveFile: it writes through a symlink at the list's name, to wherever it points.
    const platform::Outcome<bool> written = platform::replacePrivateFile(file, content);
    if (!written.succeeded())
        return written.error.value_or(platform::Failure{}).message.value_or(QStringLiteral("cannot be written"));
    return {};
}

} // namespace

void RecentJobs::flush()
{
    m_writeTimer->stop();
    if (!m_dirty || m_file.isEmpty())
        return;
    m_dirty = false;
    QJsonArray jobs;
    for (const Entry& entry : m_entries) {
        QJsonObject job;
        job.insert(QLatin1String("time"), entry.time.toUTC().toString(Qt::ISODateWithMs));
        job.insert(QLatin1String("state"), jobStateWord(entry.state));
        job.insert(QLatin1String("address"), entry.address);
        if (!entry.hostName.isEmpty())
            job.insert(QLatin1String("hostName"), entry.hostName);
        job.insert(QLatin1String("bytes"), entry.bytes);
        if (!entry.reason.isEmpty())
            job.insert(QLatin1String("reason"), entry.reason);
        if (!entry.queue.isEmpty())
            job.insert(QLatin1String("queue"), entry.queue);
        if (!entry.keptFile.isEmpty())
            job.insert(QLatin1String("keptFile"), entry.keptFile);
        if (entry.printJobId)
            job.insert(QLatin1String("printJobId"), *entry.printJobId);
        jobs.append(job);
    }
    const QJsonObject root{{QLatin1String("version"), fileVersion}, {QLatin1String("jobs"), jobs}};

    const QString error = writeList(m_file, QJsonDocument(root).toJson(QJsonDocument::Indented));
    if (error.isEmpty()) {
        m_lastWriteError.clear();
        return;
    }
    if (error != m_lastWriteError)
        write(
            platform::diagnosticLine({QStringLiteral("recent jobs not written to"), m_file + QLatin1Char(':'), error}));
    m_lastWriteError = error;
}

void RecentJobs::lookUp(const QString& address)
{
    if (address.isEmpty() || m_names.contains(address) || m_lookups.size() >= lookupsAtOnce)
        return;
    if (m_names.size() >= namesKept)
        m_names.clear();
    // Asked once per address: an empty name stands for none, also while the answer is on its way.
    m_names.insert(address, QString());
    const int id = m_lookup->lookUp(address);
    // A timer of its own, gone with the answer: none is left running once the names are in.
    auto* giveUp = new QTimer(this);
    giveUp->setSingleShot(true);
    connect(giveUp, &QTimer::timeout, this, [this, id, giveUp] {
        m_lookups.remove(id);
        giveUp->deleteLater();
        m_lookup->abort(id);
    });
    giveUp->start(lookupWait);
    m_lookups.insert(id, giveUp);
}

void RecentJobs::nameFound(int id, const QString& address, QString name)
{
    QTimer* giveUp = m_lookups.take(id);
    if (giveUp == nullptr)
        return;
    delete giveUp;
    if (name == address)
        name.clear();
    if (name.isEmpty())
        return;
    m_names.insert(address, name);
    for (int row = 0; row < int(m_entries.size()); ++row) {
        Entry& entry = m_entries[size_t(row)];
        if (entry.address == address && entry.hostName.isEmpty() && entry.state != JobState::Refused) {
            entry.hostName = name;
            changed(row);
            scheduleWrite();
        }
    }
}

int RecentJobs::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant RecentJobs::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_entries.size()))
        return {};
    const Entry& entry = m_entries[size_t(index.row())];
    const auto client = [&] {
        if (entry.address.isEmpty())
            return QCoreApplication::translate("RecentJobs", "unknown client");
        if (entry.hostName.isEmpty())
            return entry.address;
        return QStringLiteral("%1 (%2)").arg(entry.hostName, entry.address);
    };
    const auto size = [&] {
        // Nothing is known of a job's size until it is complete.
        if (entry.bytes == 0 && (entry.state == JobState::Receiving || entry.state == JobState::Refused))
            return QString();
        return sizeText(entry.bytes);
    };
    const QDateTime nextTry = triedNext(entry) ? m_nextTry : QDateTime();
    const auto state = [&] {
        QString text = jobStateText(entry.state, entry.reason);
        if (!nextTry.isValid())
            return text;
        //: After a kept job's state in the job list: when it is sent to the printer again.
        return text + QStringLiteral(" \u00b7 ") +
               QCoreApplication::translate("RecentJobs", "next try at %1").arg(timeText(nextTry));
    };
    switch (role) {
    case Qt::DisplayRole:
        return QStringList{timeText(entry.time), client(), size(), state()}.join(QLatin1String("  "));
    case TimeRole:
        return entry.time;
    case AddressRole:
        return entry.address;
    case HostNameRole:
        return entry.hostName;
    case ClientRole:
        return client();
    case BytesRole:
        return entry.bytes;
    case SizeTextRole:
        return size();
    case StateRole:
        return int(entry.state);
    case StateTextRole:
        return state();
    case ReasonRole:
        return entry.reason;
    case QueueRole:
        return entry.queue;
    case NextTryRole:
        return nextTry;
    case PrintJobIdRole:
        return entry.printJobId ? QVariant(*entry.printJobId) : QVariant();
    case KeptFileRole:
        return entry.state == JobState::Kept ? entry.keptFile : QString();
    case IncompleteRole:
        return entry.state == JobState::Kept && KeptJobs::isIncomplete(entry.keptFile);
    case PrinterGoneRole:
        return entry.state == JobState::Kept && entry.printerGone;
    default:
        return {};
    }
}

void RecentJobs::write(const QString& line) const
{
    m_diagnostic(line);
}

} // namespace jobs
