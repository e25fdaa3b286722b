// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/CupsJobs.h"

#include <QFile>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cups/cups.h>
#include <memory>

namespace printers {

namespace {

// Debian's scheduler listens here whether or not a client.conf names it.
constexpr const char* systemSocket = "/run/cups/cups.sock";
// A scheduler that does not answer within this is taken for one that cannot.
constexpr int connectLimitMs = 5000;
// A stopped scheduler's socket still takes connections: the answer is waited for this long at most.
constexpr double answerLimitSeconds = 10.0;

// libcups calls this when a connection's time limit runs out; returning 0 makes it give up instead
// of waiting for another period.
int giveUp(http_t*, void*)
{
    return 0;
}

// Returns a connection the caller must close, or null. `server` may be a socket's path or a host
// name, and the 1 asks for a blocking connection.
http_t* connectTo(const QString& server)
{
    const QByteArray host = QFile::encodeName(server);
    http_t* http =
        httpConnect2(host.constData(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, connectLimitMs, nullptr);
    // connectLimitMs covers only the connecting; this limit covers the waiting for data
    // afterwards.
    if (http)
        httpSetTimeout(http, answerLimitSeconds, giveUp, nullptr);
    return http;
}

// Lets a unique_ptr close the connection on every return path; unique_ptr does not call it for
// null.
struct HttpClose
{
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete
{
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};

// libcups gives null for a missing string, which becomes a null QString here.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// The queue's name from a job-printer-uri such as ipp://localhost/printers/Q.
QString queueOf(const char* printerUri)
{
    const QString path = QUrl(text(printerUri)).path();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // In /printers/Q the last slash is at index 9, so the text from index 10 on, "Q", is the name.
    return slash < 0 ? path : path.mid(slash + 1);
}

// httpAssembleURIf() escapes characters of the name that a URI cannot hold, and port 0 leaves the
// port out. The host is localhost whatever the server, since the connection already chooses who is
// asked.
QByteArray printerUriOf(const QString& queue)
{
    std::array<char, HTTP_MAX_URI> uri{};
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri.data(), int(uri.size()), "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.toUtf8().constData());
    return {uri.data()};
}

// IPP sends the single keyword "none" for no reasons; leaving it out makes that an empty list.
QStringList keywords(ipp_attribute_t* attribute)
{
    QStringList words;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        const QString word = text(ippGetString(attribute, i, nullptr));
        if (word != QLatin1String("none"))
            words.append(word);
    }
    return words;
}

} // namespace

// Stopped is not final: such a job can still go on, as can a pending, held or processing one.
bool isFinal(CupsJobState state)
{
    return state == CupsJobState::Completed || state == CupsJobState::Cancelled || state == CupsJobState::Aborted;
}

// Each listed job is first dropped if its title or user contradicts the hand-over, then if it is
// too old, and what remains is either surely ours or only possibly so. The highest number among
// the sure ones wins.
HandedJobMatch findHandedJob(const QList<CupsJob>& listed, const HandedJob& handed)
{
    // To the second, as the scheduler keeps the time.
    const QDateTime since = QDateTime::fromSecsSinceEpoch(handed.began.toSecsSinceEpoch());
    // The scheduler's signals come in the order of its numbers: a job numbered below one told of, and not told of
    // itself, was queued before the hand-over began, even within its second.
    const int lastTold = handed.told.isEmpty() ? 0 : *std::max_element(handed.told.begin(), handed.told.end());
    HandedJobMatch match;
    for (const CupsJob& job : listed) {
        const bool told = handed.told.contains(job.id);
        const bool titled = !job.title.isEmpty();
        const bool dated = job.created.isValid();
        const bool named = !job.user.isEmpty();
        // Only a title or user that is present can contradict; a missing one leaves the job in, to
        // be weighed below.
        if ((titled && job.title != handed.title) || (named && job.user != handed.user))
            continue;
        // A job the scheduler told of skips both age tests. With 41 and 43 told, an untold 42 is
        // dropped, while an untold 44 stays unless its date is too early.
        if (!told && ((dated && job.created < since) || job.id < lastTold))
            continue;
        // A titled job also needs its user, and either a signal or a creation time. An untitled
        // one needs to be the single job told of: job 42 is ours when only 42 was told, but merely
        // possible when 42 and 43 were.
        const bool ours = titled ? named && (told || dated) : told && handed.told.size() == 1;
        if (!ours) {
            match.unsure = true;
            continue;
        }
        if (!match.job || job.id > match.job->id)
            match.job = job;
    }
    // A sure match outweighs the doubtful jobs met along the way.
    if (match.job)
        match.unsure = false;
    return match;
}

std::optional<int> handedJobId(const std::optional<QList<CupsJob>>& listed, const HandedJob& handed)
{
    // A listing has the last word even when nothing in it matches; the told numbers are not used
    // as a substitute then.
    if (listed) {
        const std::optional<CupsJob> job = findHandedJob(*listed, handed).job;
        return job ? std::optional(job->id) : std::nullopt;
    }
    // With several numbers told, nothing says which one is the hand-over's.
    if (handed.told.size() == 1)
        return handed.told.first();
    return std::nullopt;
}

QString defaultCupsServer()
{
    // The environment variable goes before the configuration, and its value is taken as it stands.
    const QByteArray named = qgetenv("CUPS_SERVER");
    if (!named.isEmpty())
        return QFile::decodeName(named);
    // cupsServer() also reads client.conf; asked here, on the thread that builds the watch, it is asked once.
    QString server = text(cupsServer());
    // The socket's path replaces "localhost" only when the socket exists; otherwise the host name
    // is kept and the connection goes over the network.
    if (server == QLatin1String("localhost") && QFile::exists(QString::fromLatin1(systemSocket)))
        return QString::fromLatin1(systemSocket);
    return server;
}

// Unlike defaultCupsServer(), this does not look whether the socket exists. A path comes back
// unchanged, "localhost" gives the system socket, and another host name gives an empty string.
QString cupsSocketPath(const QString& server)
{
    if (server.startsWith(QLatin1Char('/')))
        return server;
    if (server == QLatin1String("localhost"))
        return QString::fromLatin1(systemSocket);
    return {};
}

// Sends one Get-Jobs request and folds the flat run of attributes in the answer into one CupsJob
// per job. An empty list means the scheduler answered and had no jobs; an absent one means there
// was no usable answer.
std::optional<QList<CupsJob>> readCupsJobs(const QString& server, const QString& queue, CupsJobDetail detail)
{
    const std::unique_ptr<http_t, HttpClose> http(connectTo(server));
    if (!http)
        return std::nullopt;
    // cupsDoRequest() frees the request, so it gets no owner here; a second ippDelete() would free
    // it twice.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOBS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUriOf(queue).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                 detail == CupsJobDetail::Unfinished ? "not-completed" : "all");
    // The printer's message, last, is left out of a brief listing.
    static const std::array<const char*, 9> wanted = {"job-id",
                                                      "job-name",
                                                      "job-originating-user-name",
                                                      "job-state",
                                                      "job-state-reasons",
                                                      "job-printer-uri",
                                                      "time-at-creation",
                                                      "number-of-documents",
                                                      "job-printer-state-message"};
    // An unfinished listing asks for all 9 names and a brief one for 9 - 1 = 8, which cuts off the
    // last, so the message has to stay at the end of the array.
    if (detail == CupsJobDetail::Whole)
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "all");
    else
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(wanted.size()) - (detail == CupsJobDetail::Brief ? 1 : 0), nullptr, wanted.data());
    const std::unique_ptr<ipp_t, IppDelete> response(cupsDoRequest(http.get(), request, "/"));
    // IPP's success codes end at this one; anything above it is an error, such as an unknown
    // queue.
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return std::nullopt;

    QList<CupsJob> jobs;
    std::optional<CupsJob> job;
    // Ends the job being gathered. One without a positive number cannot be addressed later and is
    // dropped; with no job open this does nothing.
    const auto close = [&] {
        if (job && job->id > 0)
            jobs.append(*job);
        job.reset();
    };
    for (ipp_attribute_t* attribute = ippFirstAttribute(response.get()); attribute;
         attribute = ippNextAttribute(response.get())) {
        const char* name = ippGetName(attribute);
        // Jobs are parted by an attribute without a name, and other groups, such as the operation
        // attributes, come before them. Job 7's attributes, a separator, then job 8's make two
        // entries.
        if (!name || ippGetGroupTag(attribute) != IPP_TAG_JOB) {
            close();
            continue;
        }
        if (!job) {
            job.emplace();
            // The queue asked for stands until a job-printer-uri names the job's own.
            job->queue = queue;
        }
        const QLatin1String attributeName(name);
        if (attributeName == QLatin1String("job-id")) {
            job->id = ippGetInteger(attribute, 0);
        } else if (attributeName == QLatin1String("job-name")) {
            job->title = text(ippGetString(attribute, 0, nullptr));
        } else if (attributeName == QLatin1String("job-originating-user-name")) {
            job->user = text(ippGetString(attribute, 0, nullptr));
        } else if (attributeName == QLatin1String("job-state")) {
            job->state = CupsJobState(ippGetInteger(attribute, 0));
        } else if (attributeName == QLatin1String("job-printer-uri")) {
            job->queue = queueOf(ippGetString(attribute, 0, nullptr));
        } else if (attributeName == QLatin1String("time-at-creation")) {
            job->created = QDateTime::fromSecsSinceEpoch(ippGetInteger(attribute, 0));
        } else if (attributeName == QLatin1String("number-of-documents")) {
            job->documents = ippGetInteger(attribute, 0);
        } else if (attributeName == QLatin1String("job-printer-state-message") && detail != CupsJobDetail::Brief) {
            job->printerMessage = text(ippGetString(attribute, 0, nullptr));
        } else if (attributeName == QLatin1String("job-state-reasons")) {
            job->reasons = keywords(attribute);
        }
    }
    // No separator need follow the last job, so it is added here.
    close();
    return jobs;
}

// Works as readCupsJobs() does, but for a single printer, so the attributes can be looked up by
// name instead of walked through.
std::optional<CupsPrinter> readCupsPrinter(const QString& server, const QString& queue)
{
    const std::unique_ptr<http_t, HttpClose> http(connectTo(server));
    if (!http)
        return std::nullopt;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUriOf(queue).constData());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const std::array<const char*, 3> wanted = {"printer-state", "printer-state-reasons",
                                                      "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(wanted.size()), nullptr,
                  wanted.data());
    const std::unique_ptr<ipp_t, IppDelete> response(cupsDoRequest(http.get(), request, "/"));
    if (!response || ippGetStatusCode(response.get()) > IPP_STATUS_OK_CONFLICTING)
        return std::nullopt;
    CupsPrinter printer;
    // An attribute that is missing or of another type leaves its field at the default, so an
    // answer without a state reads as Idle.
    if (ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM))
        printer.state = CupsPrinterState(ippGetInteger(state, 0));
    if (ipp_attribute_t* reasons = ippFindAttribute(response.get(), "printer-state-reasons", IPP_TAG_KEYWORD))
        printer.reasons = keywords(reasons);
    if (ipp_attribute_t* message = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT))
        printer.message = text(ippGetString(message, 0, nullptr));
    return printer;
}

// The number alone names the job, so no queue is given, and the last 0 cancels without purging.
// `id` has to be a real job number, since libcups gives 0 and -1 meanings of their own.
bool cancelCupsJob(const QString& server, int id)
{
    const std::unique_ptr<http_t, HttpClose> http(connectTo(server));
    return http && cupsCancelJob2(http.get(), nullptr, id, 0) == IPP_STATUS_OK;
}

} // namespace printers
