// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/JobFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace jobs {

namespace {

// lstat() looks at the name itself, so a symbolic link that points nowhere still counts as taken.
// An error of any kind reads as not taken.
bool taken(const QString& path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The mark bears the job file's own name in a subfolder beside it: spool/tmpPrint3.txt has
// spool/.handed/tmpPrint3.txt. A job file that is moved or renamed therefore leaves its mark
// behind.
QString markerOf(const QString& file)
{
    const QFileInfo info(file);
    return handedOverFolder(info.path() + QLatin1Char('/')) + info.fileName();
}

QString failedMarkerOf(const QString& file)
{
    const QFileInfo info(file);
    return failedHandOverFolder(info.path() + QLatin1Char('/')) + info.fileName();
}

QString leftMarkerOf(const QString& file)
{
    const QFileInfo info(file);
    return leftInSpoolFolder(info.path() + QLatin1Char('/')) + info.fileName();
}

// Makes the subfolder on first use; mkdir() failing because it exists does no harm. An earlier
// mark is emptied and written anew. Nothing is reported to the caller when the mark cannot be
// made.
void makeMarker(const QString& marker, const QByteArray& content = {})
{
    ::mkdir(QFile::encodeName(QFileInfo(marker).path()).constData(), 0700);
    const int fd =
        ::open(QFile::encodeName(marker).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (!content.isEmpty())
        (void)!::write(fd, content.constData(), size_t(content.size()));
    ::close(fd);
}

// Adds one line to a mark that is there; a mark that is gone stays gone.
void addToMarker(const QString& file, const QByteArray& line)
{
    // Without O_CREAT the open fails when there is no mark, and O_APPEND keeps the lines already
    // there.
    const int fd = ::open(QFile::encodeName(markerOf(file)).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    const QByteArray text = line + '\n';
    (void)!::write(fd, text.constData(), size_t(text.size()));
    ::close(fd);
}

// A mark is a few short lines; anything longer is no mark of ours and tells nothing.
constexpr qsizetype markerLimit = 4096;

} // namespace

// Tries tmpPrint.txt, then tmpPrint1.txt, tmpPrint2.txt and so on. The name is only looked up, not
// reserved, so another process can take it before the caller does. `dir` must end with a slash.
QString nextJobFileName(const QString& dir)
{
    QString path = dir + QStringLiteral("tmpPrint.txt");
    for (int n = 1; taken(path); ++n)
        path = dir + QStringLiteral("tmpPrint%1.txt").arg(n);
    return path;
}

bool isJobFileName(const QString& name)
{
    const QLatin1String prefix("tmpPrint");
    const QLatin1String suffix(".txt");
    if (!name.startsWith(prefix) || !name.endsWith(suffix) || name.size() < prefix.size() + suffix.size())
        return false;
    // For tmpPrint12.txt, 14 - 8 - 4 leaves the two characters "12". tmpPrint.txt leaves nothing,
    // which onlyDigits() accepts.
    const QStringView number = QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
    return onlyDigits(number);
}

// The folder is listed once, here; afterwards the held numbers are kept in memory. If it cannot be
// listed, nothing is held at first, and moveInto() learns of existing files as it runs into them.
JobNames::JobNames(QString dir) : m_dir(std::move(dir))
{
    DIR* listing = ::opendir(QFile::encodeName(m_dir).constData());
    if (!listing)
        return;
    while (const dirent* entry = ::readdir(listing)) {
        const qint64 number = numberOf(m_dir + QFile::decodeName(entry->d_name));
        if (number >= 0)
            m_held.insert(number);
    }
    ::closedir(listing);
    // Brings m_free to the lowest number not held: with 0, 1 and 3 held, counting from 0 stops at
    // 2.
    while (m_held.count(m_free) != 0)
        ++m_free;
}

// Gives 0 for tmpPrint.txt, the number for a numbered name, and -1 for any path that is not a job
// file name directly in m_dir.
qint64 JobNames::numberOf(const QString& path) const
{
    if (!path.startsWith(m_dir))
        return -1;
    const QString name = path.sliced(m_dir.size());
    if (!isJobFileName(name))
        return -1;
    // 8 is the length of "tmpPrint", 12 that length plus the 4 of ".txt"; isJobFileName() has
    // checked both.
    const QStringView digits = QStringView(name).sliced(8, name.size() - 12);
    if (digits.isEmpty())
        return 0;
    // The names nextJobFileName() gives: tmpPrint0.txt and leading zeros are none of them.
    if (digits.startsWith(u'0'))
        return -1;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    // Digits too many for 64 bits fail to convert and count as no job file name.
    return ok && number > 0 ? number : -1;
}

QString JobNames::pathOf(qint64 number) const
{
    return number == 0 ? m_dir + QStringLiteral("tmpPrint.txt") : m_dir + QStringLiteral("tmpPrint%1.txt").arg(number);
}

QString JobNames::firstFree() const
{
    return pathOf(m_free);
}

// `path` is the wanted name on entry and, on success, the name the file really got. On failure
// `file` stays where it was and errno tells why; a `path` that numberOf() does not know ends in
// EINVAL without a try.
bool JobNames::moveInto(const QString& file, QString& path)
{
    const QByteArray from = QFile::encodeName(file);
    for (qint64 number = numberOf(path); number >= 0;) {
        const QByteArray to = QFile::encodeName(path);
        ++m_checks;
        // Check and rename are one step in the kernel, so a file that another process puts there
        // in the meantime is never overwritten.
        int result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
        if (result != 0 && errno == EINVAL) {
            // A file system that cannot rename without replacing: a hard link never replaces either.
            result = ::link(from.constData(), to.constData());
            // The link gave the file a second name; removing the first completes the move.
            if (result == 0)
                ::unlink(from.constData());
        }
        if (result == 0) {
            m_held.insert(number);
            while (m_held.count(m_free) != 0)
                ++m_free;
            return true;
        }
        // Only a name already in use is worth another try; other errors go back to the caller with
        // errno intact.
        if (errno != EEXIST)
            return false;
        // Someone else's, or left from before: held as if it were ours.
        m_held.insert(number);
        while (m_held.count(m_free) != 0)
            ++m_free;
        // If 2 turns out to be in use while 0 and 1 are held, m_free becomes 3 and tmpPrint3.txt
        // is tried next. Each round holds one more number, so no name is tried twice.
        path = firstFree();
        number = m_free;
    }
    errno = EINVAL;
    return false;
}

// Only forgets the number; the file itself is not touched. A number that was not held changes
// nothing.
void JobNames::release(const QString& path)
{
    const qint64 number = numberOf(path);
    if (number < 0 || m_held.erase(number) == 0)
        return;
    // Keeps m_free the lowest free number: releasing 2 while it is 5 makes it 2, and releasing 4
    // after that leaves it at 2.
    m_free = std::min(m_free, number);
}

// Answered from memory, without a look at the disk.
bool JobNames::holds(const QString& path) const
{
    const qint64 number = numberOf(path);
    return number >= 0 && m_held.count(number) != 0;
}

// True for empty text, which lets tmpPrint.txt through. Only ASCII digits count, not those of
// other scripts.
bool onlyDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A kept folder that is set wins; with neither folder set the result is empty.
QString keptFolderFor(const QString& spoolDir, const QString& keptDir)
{
    if (!keptDir.isEmpty() || spoolDir.isEmpty())
        return keptDir;
    return spoolDir + QStringLiteral("kept/");
}

QString handedOverFolder(const QString& dir)
{
    return dir + QStringLiteral(".handed/");
}

void markHandedOver(const QString& file, const QString& queue, const QDateTime& began)
{
    QByteArray content;
    // Queue and time are written together or not at all. Without them the mark is an empty file,
    // which still says that the job was handed over.
    if (!queue.isEmpty() && began.isValid())
        content = "queue " + queue.toUtf8() + "\nbegan " + QByteArray::number(began.toMSecsSinceEpoch()) + '\n';
    makeMarker(markerOf(file), content);
}

// Takes effect only after markHandedOver(), as a line is never added to a missing mark. Several
// calls leave several lines, read back in that order.
void addHandedOverJobId(const QString& file, int id)
{
    addToMarker(file, "job " + QByteArray::number(id));
}

void markLprSucceeded(const QString& file)
{
    addToMarker(file, "lpr succeeded");
}

void markCancelledByUs(const QString& file, int id)
{
    addToMarker(file, "cancelled " + QByteArray::number(id));
}

namespace {

// The mark's lines, absent without a mark; empty for a mark that tells nothing (one of the former kind, or too long).
std::optional<QByteArray> readMarker(const QString& marker)
{
    // O_NONBLOCK keeps the open from waiting if the name belongs to a pipe without a writer.
    const int fd = ::open(QFile::encodeName(marker).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    // One byte more than the limit is asked for, so that a read of 4097 bytes gives away a file
    // that is too long.
    QByteArray content(markerLimit + 1, Qt::Uninitialized);
    const ssize_t got = ::read(fd, content.data(), size_t(content.size()));
    ::close(fd);
    if (got <= 0 || got > markerLimit)
        return QByteArray();
    content.truncate(got);
    return content;
}

// Lines with an unknown key are skipped. A repeated queue line replaces the earlier one, while job
// and cancelled lines add up. The title is taken only when the caller asks for it.
HandOver parseHandOver(const QByteArray& content, QString* title = nullptr)
{
    HandOver handOver;
    QDateTime began;
    for (const QByteArray& line : content.split('\n')) {
        // Only the first blank divides, so "title My report" gives the key "title" and the value
        // "My report".
        const qsizetype blank = line.indexOf(' ');
        const QByteArray key = blank < 0 ? line : line.left(blank);
        const QByteArray value = blank < 0 ? QByteArray() : line.mid(blank + 1);
        bool ok = false;
        if (key == "!") {
            handOver.removalFailureTold = true;
        } else if (key == "queue") {
            handOver.queue = QString::fromUtf8(value);
        } else if (key == "began") {
            const qint64 ms = value.toLongLong(&ok);
            if (ok)
                began = QDateTime::fromMSecsSinceEpoch(ms);
        } else if (key == "job" || key == "cancelled") {
            const int id = value.toInt(&ok);
            if (ok && id > 0)
                (key == "job" ? handOver.printJobIds : handOver.cancelledByUs).append(id);
        } else if (line == "lpr succeeded") {
            handOver.lprSucceeded = true;
        } else if (key == "title" && title) {
            *title = QString::fromUtf8(value);
        }
    }
    // Decided after the loop so that the order of the lines does not matter: a time without a
    // queue is dropped.
    if (!handOver.queue.isEmpty())
        handOver.began = began;
    return handOver;
}

} // namespace

// No value means no mark; a HandOver with nothing filled in means a mark without details.
std::optional<HandOver> readHandOver(const QString& file)
{
    const std::optional<QByteArray> content = readMarker(markerOf(file));
    if (!content)
        return std::nullopt;
    return parseHandOver(*content);
}

QString failedHandOverFolder(const QString& dir)
{
    return dir + QStringLiteral(".tried/");
}

// Written in the lines parseHandOver() reads, replacing an earlier record for the same file.
// readFailedHandOver() accepts it only with a valid time, a queue and a title.
void markFailedHandOver(const QString& file, const FailedHandOver& failed)
{
    const HandOver& handOver = failed.handOver;
    QByteArray content = "queue " + handOver.queue.toUtf8() + "\nbegan " +
                         QByteArray::number(handOver.began.toMSecsSinceEpoch()) + "\ntitle " + failed.title.toUtf8() +
                         '\n';
    for (const int id : handOver.printJobIds)
        content += "job " + QByteArray::number(id) + '\n';
    for (const int id : handOver.cancelledByUs)
        content += "cancelled " + QByteArray::number(id) + '\n';
    makeMarker(failedMarkerOf(file), content);
}

void unmarkFailedHandOver(const QString& file)
{
    ::unlink(QFile::encodeName(failedMarkerOf(file)).constData());
}

std::optional<FailedHandOver> readFailedHandOver(const QString& file)
{
    const std::optional<QByteArray> content = readMarker(failedMarkerOf(file));
    if (!content)
        return std::nullopt;
    FailedHandOver failed;
    failed.handOver = parseHandOver(*content, &failed.title);
    // One that does not say where and when tells nothing to ask about.
    if (!failed.handOver.began.isValid() || failed.title.isEmpty())
        return std::nullopt;
    return failed;
}

QString leftInSpoolFolder(const QString& dir)
{
    return dir + QStringLiteral(".waiting/");
}

// The mark is empty: that it exists is all it says.
void markLeftInSpool(const QString& file)
{
    makeMarker(leftMarkerOf(file));
}

void unmarkLeftInSpool(const QString& file)
{
    ::unlink(QFile::encodeName(leftMarkerOf(file)).constData());
}

bool isMarkedLeftInSpool(const QString& file)
{
    return taken(leftMarkerOf(file));
}

void unmarkHandedOver(const QString& file)
{
    ::unlink(QFile::encodeName(markerOf(file)).constData());
}

// Goes by the mark's existence alone, so one with unreadable content counts too.
bool isMarkedHandedOver(const QString& file)
{
    return taken(markerOf(file));
}

void markRemovalFailureTold(const QString& file)
{
    addToMarker(file, "!");
}

// False without a mark, and so also after unmarkHandedOver(), which removes this note along with
// the rest.
bool isRemovalFailureTold(const QString& file)
{
    const std::optional<HandOver> handOver = readHandOver(file);
    return handOver && handOver->removalFailureTold;
}

} // namespace jobs
