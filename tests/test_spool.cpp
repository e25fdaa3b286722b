// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "jobs/HandOverCheck.h"
#include "jobs/JobFiles.h"
#include "jobs/KeptJobs.h"
#include "jobs/PrintService.h"
#include "jobs/Spool.h"
#include "jobs/SpoolSpace.h"
#include "platform/PrivateTempDir.h"
#include "platform/TerminationSignals.h"
#include "support/Await.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/ServiceHarness.h"
#include "support/Sizes.h"

#include <QDir>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Exercises the print spool end to end against real folders, lock files, mounts, signals and local
// sockets, with lpr replaced by a fake runner wherever a print service takes part. Helpers in the
// anonymous namespace prepare files and read back what the code under test left on disk; SpoolTest
// holds the cases. initTestCase has to run first, because it enters the private namespaces in
// which later cases mount small tmpfs file systems; without them those cases skip. The mounts live
// under one shared temporary folder and are detached in cleanupTestCase, while each case otherwise
// builds its own folders and service.
Q_DECLARE_METATYPE(jobs::HandOver)
Q_DECLARE_METATYPE(std::optional<QList<printers::CupsJob>>)
Q_DECLARE_METATYPE(jobs::HandOverFinding::Verdict)

namespace {

using namespace std::chrono_literals;

// The fake runner's canned answers, held programs and recorded calls are all looked up by this
// exact string, so it must equal the program path the service starts.
const QString lpr = QStringLiteral("/usr/bin/lpr");
// Someone else: nobody.
constexpr uid_t otherUser = 65534;

// Replaces whatever the file held before. A short write counts as failure, so a caller's QVERIFY
// stops the test before it goes on with half a file.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened yields a marker text and not an empty array, so a missing file
// can't pass for an empty one in a comparison.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// Qt sets a file time only through an open file. ReadWrite is used because WriteOnly alone would
// truncate the content whose age is being set.
bool setTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

// Hidden entries are included so that names such as .handed or .job-a1B2c3 show up. The list comes
// sorted by name, which the comparisons with whole lists depend on. A folder that does not exist
// gives an empty list too.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Puts what the data row names where the private folder would be.
bool plant(const QString& what, const QString& path, const QString& elsewhere)
{
    // The target is a real folder, so the link resolves and would be usable; a refusal therefore
    // has to come from it being a link.
    if (what == QLatin1String("symlink"))
        return QDir().mkpath(elsewhere) && QFile::link(elsewhere, path);
    // The mode is set to the 0700 a private folder should have, which leaves the owner as the one
    // thing wrong with it. Changing the owner needs root, so callers skip this row otherwise.
    if (what == QLatin1String("foreign owner")) {
        return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0700) == 0 &&
               ::chown(QFile::encodeName(path).constData(), otherUser, otherUser) == 0;
    }
    // An explicit chmod, because the mode mkpath gives is cut down by the umask and might not come
    // out open to others.
    if (what == QLatin1String("open to others"))
        return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), 0777) == 0;
    // Reached by any other word, which is how the "file" rows get a plain file standing where a
    // folder is wanted.
    return writeFile(path, "not a folder");
}

// Returns -1 on failure, a value no working file system gives.
qint64 freeBytes(const QString& dir)
{
    struct statvfs st
    {};
    // f_bavail counts blocks open to unprivileged users, in units of f_frsize: 16384 blocks of
    // 4096 bytes make 64 MiB. Both are widened before the product so it cannot overflow a narrower
    // type.
    return ::statvfs(QFile::encodeName(dir).constData(), &st) == 0 ? qint64(st.f_bavail) * qint64(st.f_frsize) : -1;
}

// Meant for comparing two readings: a second count above the first means a descriptor was left
// open in between.
int openDescriptors()
{
    // Less the one that lists the folder.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size()) - 1;
}

// lstat looks at the name itself, so a symlink does not pass with its target's mode. The mask
// drops the file type but keeps the setuid, setgid and sticky bits, so an unexpected one fails the
// comparison with 0700. A path that cannot be read gives 0, which fails it as well.
mode_t modeOf(const QString& path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(0);
}

} // namespace

// What the spool is made of and who owns it: the private folders, the lock, the clearing up after an earlier run,
// the floor of free space, and the signals that end the app.
class SpoolTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the slots by name: this one runs before the first case and cleanupTestCase
    // after the last. A slot ending in _data supplies the rows for the case of the same name and
    // is not a case itself, so the two names must be changed together.
    void initTestCase();
    void cleanupTestCase();

    void spoolFallsBackToTheRuntimeFolder_data();
    void spoolFallsBackToTheRuntimeFolder();
    void noSpoolWhenBothFoldersAreRefused();
    void relativeFoldersAreNeverUsed();
    void keptFolderIsMadeWithItsParents();
    void keptFolderIsRefusedWhenPlanted_data();
    void keptFolderIsRefusedWhenPlanted();

    void oneLockOwnerAtATime();
    void lockOfAProcessThatIsGoneIsTaken();
    void recoverySweepsAnEarlierRun();
    void keepingAcrossFileSystemsCopiesWholeWithItsTime();
    void keepingOntoAFullFileSystemLeavesTheJobWhereItWas();
    void printedJobWhoseFileCannotBeRemovedIsNeverSubmittedAgain();
    void aHandOverIsJudgedByWhatThePrintSystemMadeOfIt_data();
    void aHandOverIsJudgedByWhatThePrintSystemMadeOfIt();
    void aMarkOfTheFormerKindStillReads();
    void jobsThatCannotBeKeptWaitInTheSpoolInTheirOrder_data();
    void jobsThatCannotBeKeptWaitInTheSpoolInTheirOrder();
    void aBurstOfJobsFindsItsNamesWithOneCheckEach();

    void spaceIsAskedNowAndThenNotPerChunk();
    void floorIsTheSmallerOfItsTwoParts();
    void jobLargerThanTheSpoolIsResetAndTheServiceGoesOn();
    void largeJobsGiveTheirSpaceBackOnceGone_data();
    void largeJobsGiveTheirSpaceBackOnceGone();

    void terminationSignalsArriveThroughTheEventLoop_data();
    void terminationSignalsArriveThroughTheEventLoop();
    void programsStartedMeanwhileGetTheSignalsUnblocked();

private:
    // A tmpfs of `size` at a new folder, in this test's own mount namespace.
    QString smallFileSystem(const QString& size);
    // A file of its own bind-mounted over `path`, which makes the name impossible to remove until unpin().
    bool pin(const QString& path);
    // Uncovers the file that was there before; it has to be called before anything is expected to
    // remove that name.
    static bool unpin(const QString& path);

    // False makes the cases that mount something skip instead of fail, with m_noNamespaces as the
    // reason shown.
    bool m_namespaces = false;
    QString m_noNamespaces;
    // Parent of the mount points and of the file that pin() mounts. Its destructor deletes the
    // folder tree, so the mounts have to be gone by then.
    QTemporaryDir m_mounts;
};

// A failure here is only recorded, not raised: the cases that need no mount can still run on a
// system that refuses namespaces.
void SpoolTest::initTestCase()
{
    // Before any thread: the namespaces are the process's.
    m_namespaces = enterPrivateNamespaces(&m_noNamespaces);
}

// Runs before m_mounts deletes its tree. MNT_DETACH takes a mount away even while something still
// holds it open, and results are ignored because a folder whose mount failed has nothing to
// detach.
void SpoolTest::cleanupTestCase()
{
    for (const QString& name : QDir(m_mounts.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ::umount2(QFile::encodeName(m_mounts.filePath(name)).constData(), MNT_DETACH);
}

// An empty string means the folder or the mount failed, and callers check for it. The path comes
// without a trailing slash, which callers add where a folder prefix is needed.
QString SpoolTest::smallFileSystem(const QString& size)
{
    // Static, so the number goes on across cases and data rows: each call gets fs1, fs2 and so on,
    // and no mount is stacked on an earlier one.
    static int count = 0;
    QString dir = m_mounts.filePath(QStringLiteral("fs%1").arg(++count));
    if (!QDir().mkpath(dir))
        return {};
    // The mounted root hides the folder below it along with its mode, and tmpfs would otherwise
    // make that root writable for everyone. 0700 makes it a private folder from the start.
    const QByteArray options = QStringLiteral("size=%1,mode=0700").arg(size).toLatin1();
    if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, options.constData()) != 0)
        return {};
    return dir;
}

// The kernel refuses to unlink a name that is a mount point in this namespace, which gives the
// "Device or resource busy" the test expects. While pinned, the path reads as "pin" and not as the
// file beneath. A file can only be mounted over a file, so `path` must already exist.
bool SpoolTest::pin(const QString& path)
{
    const QString pinned = m_mounts.filePath(QStringLiteral("pin"));
    return writeFile(pinned, "pin") && ::mount(QFile::encodeName(pinned).constData(),
                                               QFile::encodeName(path).constData(), nullptr, MS_BIND, nullptr) == 0;
}

bool SpoolTest::unpin(const QString& path)
{
    return ::umount2(QFile::encodeName(path).constData(), MNT_DETACH) == 0;
}

// The rows also serve the kept-folder case, so a row added here is tried against both kinds of
// folder.
void SpoolTest::spoolFallsBackToTheRuntimeFolder_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("symlink") << "symlink";
    QTest::newRow("foreign owner") << "foreign owner";
    QTest::newRow("open to others") << "open to others";
    QTest::newRow("a file") << "file";
}

void SpoolTest::spoolFallsBackToTheRuntimeFolder()
{
    QFETCH(QString, planted);
    // Only root may change a file's owner to another user, so for anyone else plant() would fail
    // and the row would look like a defect.
    if (planted == QLatin1String("foreign owner") && ::geteuid() != 0)
        QSKIP("needs root to give a folder away");
    QTemporaryDir tmp;
    QTemporaryDir runtime;
    // The name, with the user id in it, has to be the one privateSpoolDir() picks; planted under
    // another name, nothing would stand in its way and the first folder would be accepted.
    const QString refused = tmp.filePath(QStringLiteral("tarnova-%1").arg(::getuid()));
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    QVERIFY(plant(planted, refused, elsewhere));

    const auto spool = platform::privateSpoolDir(tmp.path(), runtime.path());
    // The trailing slash is part of the result, as file names are appended to such folders
    // directly.
    QCOMPARE(spool, std::optional<QString>(runtime.path() + QStringLiteral("/tarnova/")));
    QCOMPARE(modeOf(*spool), mode_t(0700));
    // Shows for the symlink row that nothing was created through the link. In the other rows the
    // folder does not exist and the list is empty anyway.
    QCOMPARE(filesIn(elsewhere), QStringList());
}

// The two places are spoiled in different ways, and the answer has to be no folder at all, not the
// less bad of the two. The runtime candidate carries no user id in its name, unlike the one in the
// temporary folder.
void SpoolTest::noSpoolWhenBothFoldersAreRefused()
{
    QTemporaryDir tmp;
    QTemporaryDir runtime;
    QVERIFY(plant(QStringLiteral("symlink"), tmp.filePath(QStringLiteral("tarnova-%1").arg(::getuid())),
                  tmp.filePath(QStringLiteral("elsewhere"))));
    QVERIFY(plant(QStringLiteral("open to others"), runtime.filePath(QStringLiteral("tarnova")), QString()));
    QCOMPARE(platform::privateSpoolDir(tmp.path(), runtime.path()), std::nullopt);
    QCOMPARE(filesIn(tmp.filePath(QStringLiteral("elsewhere"))), QStringList());
}

void SpoolTest::relativeFoldersAreNeverUsed()
{
    QTemporaryDir tmp;
    const QString started = QDir::currentPath();
    // The working folder and the environment belong to the whole process, and a failing QVERIFY
    // returns early, so only a guard restores them on every path. Declared after `tmp`, it runs
    // first, and the folder is no longer the current one when it is deleted.
    const auto restore = qScopeGuard([&] {
        QDir::setCurrent(started);
        qunsetenv("XDG_RUNTIME_DIR");
    });
    QVERIFY(QDir::setCurrent(tmp.path()));
    QCOMPARE(platform::privateTempDir(QStringLiteral("relative")), std::nullopt);
    QCOMPARE(platform::privateFolder(QStringLiteral("relative/tarnova")), std::nullopt);
    QCOMPARE(platform::privateKeptDir(QStringLiteral("state")), std::nullopt);
    qputenv("XDG_RUNTIME_DIR", "runtime");
    // A plain file blocks the absolute candidate, so an answer could come only from the runtime
    // folder, which is relative both in the environment and in the argument below.
    QVERIFY(plant(QStringLiteral("file"), tmp.filePath(QStringLiteral("tarnova-%1").arg(::getuid())), QString()));
    QCOMPARE(platform::privateSpoolDir(tmp.path()), std::nullopt);
    QCOMPARE(platform::privateSpoolDir(tmp.path(), QStringLiteral("runtime")), std::nullopt);
    // The current folder is `tmp`, so a relative path that had been created, even for a moment and
    // not removed, would be listed here beside the planted file.
    QCOMPARE(filesIn(tmp.path()), QStringList{QStringLiteral("tarnova-%1").arg(::getuid())});
}

void SpoolTest::keptFolderIsMadeWithItsParents()
{
    QTemporaryDir home;
    const QString state = home.filePath(QStringLiteral("deep/state"));
    // Neither `deep` nor `state` exists yet, so the call has to create each level above the kept
    // folder too.
    const auto kept = platform::privateKeptDir(state);
    QCOMPARE(kept, std::optional<QString>(state + QStringLiteral("/Tarnova/kept/")));
    QCOMPARE(modeOf(*kept), mode_t(0700));
    QCOMPARE(modeOf(state + QStringLiteral("/Tarnova")), mode_t(0700));
    // A second call finds the folder already there and has to accept it, as happens at each later
    // start.
    QCOMPARE(platform::privateKeptDir(state), kept);

    // Without an argument the state folder comes from this variable, whose change would leak into
    // later cases if the guard below did not unset it.
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("xdg"))));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_STATE_HOME"); });
    QCOMPARE(platform::privateKeptDir(),
             std::optional<QString>(home.filePath(QStringLiteral("xdg")) + QStringLiteral("/Tarnova/kept/")));
}

void SpoolTest::keptFolderIsRefusedWhenPlanted_data()
{
    spoolFallsBackToTheRuntimeFolder_data();
}

void SpoolTest::keptFolderIsRefusedWhenPlanted()
{
    QFETCH(QString, planted);
    if (planted == QLatin1String("foreign owner") && ::geteuid() != 0)
        QSKIP("needs root to give a folder away");
    QTemporaryDir state;
    // The parent is made first because plant() creates neither a link nor a file in a folder that
    // is missing.
    QVERIFY(QDir().mkpath(state.filePath(QStringLiteral("Tarnova"))));
    const QString elsewhere = state.filePath(QStringLiteral("elsewhere"));
    QVERIFY(plant(planted, state.filePath(QStringLiteral("Tarnova/kept")), elsewhere));
    QCOMPARE(platform::privateKeptDir(state.path()), std::nullopt);
    // Nor does keeping a job write through it.
    const QString job = state.filePath(QStringLiteral("job"));
    QVERIFY(writeFile(job, "job"));
    // KeptJobs gets the path directly, without privateKeptDir() having approved it, so the refusal
    // has to come from keep() itself, and the job must still be where it was.
    QVERIFY(!jobs::KeptJobs(state.filePath(QStringLiteral("Tarnova/kept/"))).keep(job, 1).succeeded());
    QVERIFY(QFile::exists(job));
    QCOMPARE(filesIn(elsewhere), QStringList());
}

void SpoolTest::oneLockOwnerAtATime()
{
    QTemporaryDir spool;
    QTemporaryDir kept;
    // Held by pointer because destroying the object is what releases its folders; the steps below
    // depend on choosing that moment.
    auto first = std::make_unique<jobs::SpoolLock>();
    QCOMPARE(first->take({spool.path(), kept.path()}).state, jobs::SpoolLock::State::Taken);
    QVERIFY(QFile::exists(spool.filePath(jobs::SpoolLock::fileName())));

    jobs::SpoolLock second;
    const jobs::SpoolLock::Result refused = second.take({spool.path(), kept.path()});
    QCOMPARE(refused.state, jobs::SpoolLock::State::HeldByOther);
    // The result names the folder that blocked and the process holding it. Both locks live in this
    // test, so the holder's pid is our own.
    QCOMPARE(refused.folder, spool.path());
    QCOMPARE(refused.pid, qint64(::getpid()));

    // All or none: the folder it could lock is given back.
    auto keptOnly = std::make_unique<jobs::SpoolLock>();
    first.reset();
    QCOMPARE(keptOnly->take({kept.path()}).state, jobs::SpoolLock::State::Taken);
    // The spool folder is free again and the kept folder is held, so this attempt gets the first
    // and fails on the second. The next lock can take the spool folder only if this one let go of
    // it.
    QCOMPARE(second.take({spool.path(), kept.path()}).folder, kept.path());
    jobs::SpoolLock third;
    QCOMPARE(third.take({spool.path()}).state, jobs::SpoolLock::State::Taken);

    keptOnly.reset();
    jobs::SpoolLock fourth;
    // An empty name beside a real folder does not stop the lock from being taken. The spool folder
    // is left out since `third` still holds it.
    QCOMPARE(fourth.take({kept.path(), QString()}).state, jobs::SpoolLock::State::Taken);
}

// Writes the lock file by hand, as a crashed run would leave it, with the pid of a process that
// has already ended.
void SpoolTest::lockOfAProcessThatIsGoneIsTaken()
{
    QTemporaryDir spool;
    QProcess gone;
    gone.start(QStringLiteral("true"), {});
    QVERIFY(gone.waitForStarted(10000));
    // Has to be read before the wait: once the process has finished, QProcess no longer reports
    // its id. The wait also reaps the child, so the pid stops naming a process.
    const qint64 pid = gone.processId();
    QVERIFY(gone.waitForFinished(10000));
    QVERIFY(writeFile(spool.filePath(jobs::SpoolLock::fileName()),
                      QStringLiteral("%1\n%2\n%3\n")
                          .arg(pid)
                          .arg(QCoreApplication::applicationName(), QSysInfo::machineHostName())
                          .toUtf8()));
    jobs::SpoolLock lock;
    QCOMPARE(lock.take({spool.path()}).state, jobs::SpoolLock::State::Taken);
}

// Lays out one file of each kind an earlier run can leave, then checks the report, both folders
// and the contents after one recovery. A second recovery over the result has to be silent.
void SpoolTest::recoverySweepsAnEarlierRun()
{
    QTemporaryDir root;
    const QString spool = root.filePath(QStringLiteral("spool/"));
    const QString kept = root.filePath(QStringLiteral("kept/"));
    QVERIFY(QDir().mkpath(spool));
    QVERIFY(platform::privateFolder(kept));
    const QDateTime now = QDateTime::currentDateTime();
    QVERIFY(writeFile(spool + QStringLiteral(".job-a1B2c3"), "partial"));
    QVERIFY(writeFile(spool + QStringLiteral("tmpPrint.txt"), "newer"));
    // The times run against the names: tmpPrint2.txt is ten seconds older than tmpPrint.txt, so an
    // order taken from the names would number the two the wrong way round.
    QVERIFY(setTime(spool + QStringLiteral("tmpPrint.txt"), now.addSecs(-10)));
    QVERIFY(writeFile(spool + QStringLiteral("tmpPrint2.txt"), "older"));
    QVERIFY(setTime(spool + QStringLiteral("tmpPrint2.txt"), now.addSecs(-20)));
    QVERIFY(writeFile(spool + QStringLiteral("tmpPrint1.txt"), "handed"));
    jobs::markHandedOver(spool + QStringLiteral("tmpPrint1.txt"));
    // A name that isn't a job's has to stay, and without a line in the report.
    QVERIFY(writeFile(spool + QStringLiteral("notes.txt"), "not ours"));
    // Number 5 is in use, so the sweep has to go on with 6, 7 and 8 and must not start again at 1.
    QVERIFY(writeFile(kept + jobs::KeptJobs::fileName(5), "kept before"));

    QStringList lines;
    jobs::recoverSpool(spool, kept, [&](const QString& line) { lines.append(line); });
    // The order counts: first the job already handed over, which is removed, then whole jobs from
    // oldest to newest, and the partial one last. Its 7 bytes are the length of "partial".
    QCOMPARE(lines, (QStringList{
                        QStringLiteral("job removed, handed to lpr before the app last ended: ") + spool +
                            QStringLiteral("tmpPrint1.txt"),
                        QStringLiteral("job left by an earlier run kept: ") + kept + jobs::KeptJobs::fileName(6),
                        QStringLiteral("job left by an earlier run kept: ") + kept + jobs::KeptJobs::fileName(7),
                        QStringLiteral("partial job left by an earlier run kept as incomplete: ") + kept +
                            jobs::KeptJobs::incompleteFileName(8) + QStringLiteral(" (7 bytes)"),
                    }));
    // The folder of marks itself stays, but the mark of the removed job is gone with it; a mark
    // left behind could be taken for that of a later job given the same name.
    QCOMPARE(filesIn(spool), (QStringList{QStringLiteral(".handed"), QStringLiteral("notes.txt")}));
    QCOMPARE(filesIn(spool + QStringLiteral(".handed")), QStringList());
    QCOMPARE(filesIn(kept), (QStringList{jobs::KeptJobs::incompleteFileName(8), jobs::KeptJobs::fileName(5),
                                         jobs::KeptJobs::fileName(6), jobs::KeptJobs::fileName(7)}));
    QCOMPARE(readFile(kept + jobs::KeptJobs::fileName(6)), QByteArray("older"));
    QCOMPARE(readFile(kept + jobs::KeptJobs::fileName(7)), QByteArray("newer"));
    QCOMPARE(readFile(kept + jobs::KeptJobs::incompleteFileName(8)), QByteArray("partial"));

    // Nothing is left for a second run to do.
    lines.clear();
    jobs::recoverSpool(spool, kept, [&](const QString& line) { lines.append(line); });
    QCOMPARE(lines, QStringList());
}

// The spool is a tmpfs and the kept folder is not, so a plain rename between them is impossible
// and keep() has to copy and then remove the source.
void SpoolTest::keepingAcrossFileSystemsCopiesWholeWithItsTime()
{
    if (!m_namespaces)
        QSKIP(qPrintable(m_noNamespaces));
    const QString spool = smallFileSystem(QStringLiteral("4m"));
    QVERIFY(!spool.isEmpty());
    QTemporaryDir kept;
    const QString job = spool + QStringLiteral("/tmpPrint.txt");
    // The three odd bytes leave a tail after the last full block, which a copy loop that handles
    // only whole blocks would lose.
    const QByteArray bytes = testPattern(MiB + 3, 1);
    QVERIFY(writeFile(job, bytes));
    // An hour back, so that a copy stamped with the time it was made cannot match by chance. The
    // comparison below is in whole seconds, since file systems differ in how finely they store
    // times.
    const QDateTime received = QDateTime::currentDateTime().addSecs(-3600);
    QVERIFY(setTime(job, received));

    const jobs::KeptJobs keptJobs(kept.path() + QLatin1Char('/'));
    const platform::Outcome<jobs::KeptJob> moved = keptJobs.keep(job, 3);
    QVERIFY(moved.succeeded());
    QCOMPARE(moved.value->path, kept.path() + QLatin1Char('/') + jobs::KeptJobs::fileName(3));
    QCOMPARE(moved.value->bytes, qint64(bytes.size()));
    QVERIFY(readFile(moved.value->path) == bytes);
    QCOMPARE(QFileInfo(moved.value->path).lastModified().toSecsSinceEpoch(), received.toSecsSinceEpoch());
    QVERIFY(!QFile::exists(job));
    // Exactly one entry: no temporary copy is left beside the finished file.
    QCOMPARE(filesIn(kept.path()), QStringList{jobs::KeptJobs::fileName(3)});
    QCOMPARE(keptJobs.load([](const QString&) {}).size(), size_t(1));
}

// 512 KiB cannot fit into 64 KiB, so the copy fails partway through. The source must then be
// whole, the reason passed on, and the half-written copy gone from the kept folder.
void SpoolTest::keepingOntoAFullFileSystemLeavesTheJobWhereItWas()
{
    if (!m_namespaces)
        QSKIP(qPrintable(m_noNamespaces));
    const QString kept = smallFileSystem(QStringLiteral("64k"));
    QVERIFY(!kept.isEmpty());
    QTemporaryDir spool;
    const QString job = spool.filePath(QStringLiteral("tmpPrint.txt"));
    const QByteArray bytes = testPattern(512 * KiB, 2);
    QVERIFY(writeFile(job, bytes));

    const platform::Outcome<jobs::KeptJob> moved = jobs::KeptJobs(kept + QLatin1Char('/')).keep(job, 1);
    QVERIFY(!moved.succeeded());
    QVERIFY(moved.error);
    QCOMPARE(moved.error->message, std::optional<QString>(QStringLiteral("No space left on device")));
    QVERIFY(readFile(job) == bytes);
    QCOMPARE(filesIn(kept), QStringList());
}

// Follows one job through printing, two starts that cannot remove its file, a new job in between,
// and a last start that can. What prevents a second print is the mark beside the file, so the mark
// has to last as long as the file does.
void SpoolTest::printedJobWhoseFileCannotBeRemovedIsNeverSubmittedAgain()
{
    if (!m_namespaces)
        QSKIP(qPrintable(m_noNamespaces));
    ServiceHarness h;
    const QString printed = h.spoolDir + QStringLiteral("tmpPrint.txt");
    // A canned answer with empty output makes lpr succeed, so the job counts as submitted.
    h.runner.canned.insert(lpr, FakeRunner::output(QString()));
    // lpr takes the job, and then its file cannot be removed.
    h.runner.beforeRun = [&](const QString&, const QStringList& arguments) {
        // lpr gets the file as its last argument. Pinning happens at this point because the name
        // has to exist already but must not have been removed yet.
        if (arguments.last() == printed)
            QVERIFY(pin(printed));
    };
    jobs::PrintService& service = h.start();
    QSignalSpy submitted(&service.submissions(), &jobs::Submissions::jobSubmitted);
    JobClient client(service.port(), "JOB-ONE");
    client.start();
    client.join();
    QTRY_COMPARE(submitted.size(), 1);
    QCOMPARE(h.diagnostics.last(), QStringLiteral("Device or resource busy"));
    QVERIFY(jobs::isMarkedHandedOver(printed));
    // Ends the service first, since recoverSpool() stands for the next start of the app.
    h.service.reset();

    // A start cannot remove it either: it says so once, and the file never becomes a job again, though the print
    // system no longer knows of it.
    QVERIFY(jobs::readHandOver(printed)->lprSucceeded);
    // Answers, but with an empty list. For a numbered mark that alone would mean sending the job
    // again, as the row "unknown to the print system" shows; the recorded success of lpr has to
    // outweigh it.
    jobs::PrintSystemLookup forgetful;
    forgetful.jobs = [](const QString&) { return std::optional(QList<printers::CupsJob>()); };
    const auto recover = [&] {
        QStringList lines;
        jobs::recoverSpool(
            h.spoolDir, h.keptDir, [&](const QString& line) { lines.append(line); }, forgetful);
        return lines;
    };
    QCOMPARE(recover(), QStringList{QStringLiteral("job handed to lpr before the app last ended cannot be removed: ") +
                                    printed + QStringLiteral(": Device or resource busy - it is not printed again")});
    // The second start stays quiet because the mark remembers that the failure was told.
    QCOMPARE(recover(), QStringList());
    QVERIFY(jobs::isMarkedHandedOver(printed));
    QCOMPARE(filesIn(h.keptDir), QStringList());
    // Forgets the first service's run of lpr, so the count of one further down covers the second
    // service alone.
    h.runner.calls.clear();
    jobs::PrintService& next = h.start();
    QSignalSpy nextSubmitted(&next.submissions(), &jobs::Submissions::jobSubmitted);
    JobClient second(next.port(), "JOB-TWO");
    second.start();
    second.join();
    QTRY_COMPARE(nextSubmitted.size(), 1);
    QCOMPARE(h.runner.callsOf(lpr).size(), 1);
    // tmpPrint.txt is still occupied by the pinned file, so the new job has to take the next name.
    QCOMPARE(h.runner.callsOf(lpr).first().arguments.last(), h.spoolDir + QStringLiteral("tmpPrint1.txt"));
    h.service.reset();

    // Once it can be removed, it is, with its mark.
    QVERIFY(unpin(printed));
    // Removing the mark together with the file matters as much as removing the file: the name is
    // free for new jobs from here on.
    QCOMPARE(recover(),
             QStringList{QStringLiteral("job removed, handed to lpr before the app last ended: ") + printed});
    QVERIFY(!QFile::exists(printed));
    QVERIFY(!jobs::isMarkedHandedOver(printed));
    QCOMPARE(recover(), QStringList());
}

// Each row pairs a mark with what the print system lists and gives the expected verdict. The
// helpers fill in a matching queue, title and user, so a row spells out only what makes it
// different.
void SpoolTest::aHandOverIsJudgedByWhatThePrintSystemMadeOfIt_data()
{
    using printers::CupsJob;
    using printers::CupsJobState;
    using Verdict = jobs::HandOverFinding::Verdict;
    QTest::addColumn<jobs::HandOver>("mark");
    QTest::addColumn<std::optional<QList<CupsJob>>>("listed");
    QTest::addColumn<Verdict>("verdict");
    // The id of the job the verdict is about, with 0 for none.
    QTest::addColumn<int>("job");

    // The 700 ms matter: listed jobs carry whole seconds. A job made right after 1800000000.700 is
    // listed at 1800000000 and seems to come before the hand-over, yet has to count as belonging
    // to it. One second less, 1799999999, is an older job.
    const QDateTime began = QDateTime::fromSecsSinceEpoch(1800000000).addMSecs(700);
    // Without a job number the match has to rest on title, user and time; with one, as in the next
    // mark, it goes by the number.
    const jobs::HandOver unnumbered{QStringLiteral("Q"), began, {}, {}, false, false};
    const jobs::HandOver numbered{QStringLiteral("Q"), began, {37}, {}, false, false};
    const auto job = [&](int id, CupsJobState state, int documents, QStringList reasons = {},
                         const QString& title = QStringLiteral("tmpPrint.txt"),
                         const QString& user = QStringLiteral("me"), qint64 secondsAfter = 0) {
        return CupsJob{id,
                       QStringLiteral("Q"),
                       title,
                       user,
                       state,
                       std::move(reasons),
                       QDateTime::fromSecsSinceEpoch(began.toSecsSinceEpoch() + secondsAfter),
                       documents,
                       {}};
    };
    const auto only = [](const CupsJob& one) { return std::optional(QList<CupsJob>{one}); };
    const QStringList incoming{QStringLiteral("job-incoming")};

    // No value means the print system did not answer, which is different from an empty list, an
    // answer that knows of no such job. Only the first leaves the verdict open.
    QTest::newRow("no answer") << numbered << std::optional<QList<CupsJob>>() << Verdict::NotKnown << 0;
    QTest::newRow("completed") << numbered << only(job(37, CupsJobState::Completed, 1)) << Verdict::Taken << 37;
    QTest::newRow("printing") << numbered << only(job(37, CupsJobState::Processing, 1)) << Verdict::Taken << 37;
    QTest::newRow("pending whole") << numbered << only(job(37, CupsJobState::Pending, 1)) << Verdict::Taken << 37;
    QTest::newRow("held whole") << numbered << only(job(37, CupsJobState::Held, 1)) << Verdict::Taken << 37;
    // The job is stuck without its document but still in the queue, so it has to be cancelled
    // before the file is sent again, or both would remain there.
    QTest::newRow("held as still incoming")
        << numbered << only(job(37, CupsJobState::Held, 0, incoming)) << Verdict::CancelAndSendAgain << 37;
    // After a restart the scheduler no longer says "incoming": the missing document does.
    QTest::newRow("held without its document after a restart")
        << numbered << only(job(37, CupsJobState::Held, 0)) << Verdict::CancelAndSendAgain << 37;
    // Already ended, so there is nothing to cancel, and without a document nothing can have been
    // printed.
    QTest::newRow("aborted without its document")
        << numbered << only(job(37, CupsJobState::Aborted, 0)) << Verdict::SendAgain << 37;
    // Some pages may be on paper already, so it counts as taken: a second print is avoided at the
    // price of a possibly incomplete one.
    QTest::newRow("aborted with its document, maybe printed in part")
        << numbered << only(job(37, CupsJobState::Aborted, 1)) << Verdict::Taken << 37;
    QTest::newRow("cancelled by someone")
        << numbered << only(job(37, CupsJobState::Cancelled, 1)) << Verdict::Taken << 37;
    // Differs from the row before in who cancelled. Someone else's cancelling is respected and the
    // job is not sent again; the app's own was a step towards sending it again.
    jobs::HandOver cancelledByUs = numbered;
    cancelledByUs.cancelledByUs = {37};
    QTest::newRow("cancelled by the app as still incoming")
        << cancelledByUs << only(job(37, CupsJobState::Cancelled, 0)) << Verdict::SendAgain << 37;
    // The list holds job 36, not 37, so it has to be passed over even though its title, user and
    // queue match.
    QTest::newRow("unknown to the print system")
        << numbered << only(job(36, CupsJobState::Completed, 1)) << Verdict::SendAgain << 0;
    // Two numbers turned up during the hand-over, and 37 belongs to another document. The title
    // decides for 38, and 37, which completed, must not settle the verdict.
    jobs::HandOver two = numbered;
    two.printJobIds = {37, 38};
    QTest::newRow("of two queued meanwhile, the one of its title")
        << two
        << std::optional(QList<CupsJob>{job(37, CupsJobState::Completed, 1, {}, QStringLiteral("letter.pdf")),
                                        job(38, CupsJobState::Held, 0, incoming)})
        << Verdict::CancelAndSendAgain << 38;
    QTest::newRow("no number, printed since the hand-over began")
        << unnumbered << only(job(40, CupsJobState::Completed, 1)) << Verdict::Taken << 40;
    // Listed at 1799999999, one second before the second in which the hand-over began. File names
    // are used again, so an equal title alone proves nothing.
    QTest::newRow("no number, only an older job of that name")
        << unnumbered
        << only(job(12, CupsJobState::Completed, 1, {}, QStringLiteral("tmpPrint.txt"), QStringLiteral("me"), -1))
        << Verdict::SendAgain << 0;
    // A job with no title might be this one, which is enough not to print again, but not enough to
    // name it, hence the 0.
    QTest::newRow("no number, a job listed without its title")
        << unnumbered << only(job(40, CupsJobState::Completed, 1, {}, QString(), QStringLiteral("me"), 0))
        << Verdict::Taken << 0;
    QTest::newRow("no number, that name from another user")
        << unnumbered
        << only(job(40, CupsJobState::Completed, 1, {}, QStringLiteral("tmpPrint.txt"), QStringLiteral("someone")))
        << Verdict::SendAgain << 0;
    QTest::newRow("no number, cut off in its upload")
        << unnumbered << only(job(40, CupsJobState::Held, 0, incoming)) << Verdict::CancelAndSendAgain << 40;
    // The same empty list would mean sending again if lpr had not been recorded as successful.
    jobs::HandOver succeeded = numbered;
    succeeded.lprSucceeded = true;
    QTest::newRow("lpr succeeded, the print system forgot it")
        << succeeded << std::optional(QList<CupsJob>()) << Verdict::Taken << 0;
    // An empty mark has neither queue, number nor time to go by, so the job counts as taken and is
    // not risked a second time.
    QTest::newRow("a mark of the former kind")
        << jobs::HandOver{} << std::optional(QList<CupsJob>()) << Verdict::Taken << 0;
}

void SpoolTest::aHandOverIsJudgedByWhatThePrintSystemMadeOfIt()
{
    QFETCH(jobs::HandOver, mark);
    QFETCH(std::optional<QList<printers::CupsJob>>, listed);
    QFETCH(jobs::HandOverFinding::Verdict, verdict);
    QFETCH(int, job);
    const jobs::HandOverFinding found =
        jobs::judgeHandOver(mark, QStringLiteral("tmpPrint.txt"), QStringLiteral("me"), listed);
    QCOMPARE(found.verdict, verdict);
    // No job found compares as 0, which the data rows use for the same.
    QCOMPARE(found.job ? found.job->id : 0, job);
}

void SpoolTest::aMarkOfTheFormerKindStillReads()
{
    QTemporaryDir dir;
    const QString spool = dir.path() + QLatin1Char('/');
    const QString file = spool + QStringLiteral("tmpPrint.txt");
    QVERIFY(writeFile(file, "JOB"));
    QVERIFY(QDir().mkpath(jobs::handedOverFolder(spool)));
    // The old form: a file of the job's name in the folder of marks, holding a single character
    // and none of the later fields.
    QVERIFY(writeFile(jobs::handedOverFolder(spool) + QStringLiteral("tmpPrint.txt"), "!"));
    const std::optional<jobs::HandOver> former = jobs::readHandOver(file);
    QVERIFY(former);
    QVERIFY(former->removalFailureTold);
    // An invalid start time is how such a mark can be told from a new one.
    QVERIFY(!former->began.isValid());

    const QDateTime began = QDateTime::currentDateTimeUtc();
    // Marking again replaces the old content, so the flag for a failure already told is cleared at
    // the end. The two calls after it add to this mark and must keep what it says.
    jobs::markHandedOver(file, QStringLiteral("Q"), began);
    jobs::addHandedOverJobId(file, 37);
    jobs::markLprSucceeded(file);
    const std::optional<jobs::HandOver> now = jobs::readHandOver(file);
    QVERIFY(now);
    QCOMPARE(now->queue, QStringLiteral("Q"));
    // Compared to the millisecond, so the mark may not round the time when it is written.
    QCOMPARE(now->began, began);
    QCOMPARE(now->printJobIds, QList<int>{37});
    QVERIFY(now->lprSucceeded);
    QVERIFY(!now->removalFailureTold);
}

void SpoolTest::jobsThatCannotBeKeptWaitInTheSpoolInTheirOrder_data()
{
    QTest::addColumn<bool>("roomComesBack");
    QTest::newRow("the kept folder stays full") << false;
    QTest::newRow("room comes back") << true;
}

// Three jobs find the kept folder full at recovery and stay in the spool. The service then has to
// print them oldest first, either straight from there or by way of the kept folder once there is
// room.
void SpoolTest::jobsThatCannotBeKeptWaitInTheSpoolInTheirOrder()
{
    QFETCH(bool, roomComesBack);
    if (!m_namespaces)
        QSKIP(qPrintable(m_noNamespaces));
    jobs::JobLimits limits;
    // A short first retry keeps the waiting well within the timeout of the QTRY checks.
    limits.keptRetryFirst = 10ms;
    ServiceHarness h(limits);
    const QString state = smallFileSystem(QStringLiteral("64k"));
    QVERIFY(!state.isEmpty());
    // A folder below the mount's root, so the filler can take space on the same file system
    // without showing up among the kept jobs.
    h.keptDir = state + QStringLiteral("/kept/");
    QVERIFY(platform::privateFolder(h.keptDir));
    const QString filler = state + QStringLiteral("/filler");
    // Takes 48 of the 64 KiB; the remaining 16384 bytes are too few for even one job of 30000.
    QVERIFY(writeFile(filler, QByteArray(48 * KiB, 'f')));
    // Oldest first, whatever their names say.
    const QStringList names{QStringLiteral("tmpPrint1.txt"), QStringLiteral("tmpPrint.txt"),
                            QStringLiteral("tmpPrint2.txt")};
    QList<QByteArray> jobs;
    for (int i = 0; i < names.size(); ++i) {
        jobs.append(testPattern(30000, quint32(i + 1)));
        QVERIFY(writeFile(h.spoolDir + names.at(i), jobs.last()));
        // Sets ages of 30, 29 and 28 seconds, in the order of the list above, which is not the
        // order of the names.
        QVERIFY(setTime(h.spoolDir + names.at(i), QDateTime::currentDateTime().addSecs(-30 + i)));
    }
    QStringList lines;
    jobs::recoverSpool(h.spoolDir, h.keptDir, [&](const QString& line) { lines.append(line); });
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(lines.at(i), QStringLiteral("job left by an earlier run cannot be kept in %1: No space left on device "
                                             "- it stays in %2")
                                  .arg(h.keptDir, h.spoolDir + names.at(i)));
    }
    QCOMPARE(filesIn(h.keptDir), QStringList());

    // Even with the filler gone, 65536 bytes cannot hold all three jobs, 90000 bytes, at once, so
    // room for the last depends on an earlier one having left.
    if (roomComesBack)
        QVERIFY(QFile::remove(filler));
    h.runner.canned.insert(lpr, FakeRunner::output(QString()));
    QList<QByteArray> seen;
    // The content is read while lpr is running, because the file is removed once the job has been
    // taken.
    h.runner.beforeRun = [&](const QString&, const QStringList& arguments) { seen.append(readFile(arguments.last())); };
    jobs::PrintService& service = h.start();
    QTRY_COMPARE(h.runner.callsOf(lpr).size(), 3);
    QTRY_COMPARE(service.submissionsPending(), 0);
    // Compares contents, not paths, and so proves the order in both rows, whichever folder the
    // files came from.
    QVERIFY(seen == jobs);
    for (int i = 0; i < names.size(); ++i) {
        // With room the jobs go through the kept folder under the numbers 1 to 3; without it lpr
        // gets the spool file itself, under its old name.
        const QString from =
            roomComesBack ? h.keptDir + jobs::KeptJobs::fileName(quint64(i) + 1) : h.spoolDir + names.at(i);
        QCOMPARE(h.runner.callsOf(lpr).at(i).arguments.last(), from);
    }
    QCOMPARE(h.diagnostics.filter(QStringLiteral("job kept until the print system takes it")).size(),
             roomComesBack ? 3 : 0);
    QCOMPARE(service.keptJobs(), 0);
    QCOMPARE(h.spoolFiles(), QStringList());
    QCOMPARE(filesIn(h.spoolDir + QStringLiteral(".waiting")), QStringList());
    QCOMPARE(filesIn(h.keptDir).filter(QStringLiteral("job-")), QStringList());
}

void SpoolTest::aBurstOfJobsFindsItsNamesWithOneCheckEach()
{
    ServiceHarness h;
    // Found at the start, and one that turns up after it: none is ever replaced.
    QVERIFY(writeFile(h.spoolDir + QStringLiteral("tmpPrint.txt"), "before"));
    QVERIFY(writeFile(h.spoolDir + QStringLiteral("tmpPrint2.txt"), "before"));
    // With lpr held no job finishes, so each file stays and its name remains occupied for the
    // whole burst.
    h.runner.held = {lpr};
    h.runner.canned.insert(lpr, FakeRunner::output(QString()));
    jobs::PrintService& service = h.start();
    // Written after the start, so the service can't have seen it when it first looked and has to
    // come upon it when it tries the name.
    QVERIFY(writeFile(h.spoolDir + QStringLiteral("tmpPrint3.txt"), "stranger"));
    QSignalSpy completed(&service, &jobs::PrintService::jobCompleted);
    constexpr int burst = 256;
    for (int i = 0; i < burst; ++i) {
        // Each client is joined before the next one starts, so jobs arrive one after another and
        // the expected names can be listed in order.
        JobClient client(service.port(), QByteArray::number(i));
        client.start();
        client.join();
    }
    QTRY_COMPARE_WITH_TIMEOUT(completed.size(), burst, 30000);
    QStringList expected{QStringLiteral("tmpPrint1.txt")};
    // The names 0, 2 and 3 would have are occupied by files from outside, so after tmpPrint1.txt
    // the list goes on from 4 and ends at 258, which makes 256 names.
    for (int n = 4; expected.size() < burst; ++n)
        expected.append(QStringLiteral("tmpPrint%1.txt").arg(n));
    QStringList chosen;
    for (const QList<QVariant>& job : completed)
        chosen.append(QFileInfo(job.first().toString()).fileName());
    QCOMPARE(chosen, expected);
    // One rename per job, and one more for the name the stranger's file stood at.
    QCOMPARE(service.jobNameChecks(), quint64(burst) + 1);
    QCOMPARE(readFile(h.spoolDir + QStringLiteral("tmpPrint3.txt")), QByteArray("stranger"));

    // Names come free as lpr takes their jobs: the next job takes the first of them.
    h.runner.held.clear();
    // The hold is lifted before the waiting run is released; the other way round, the runs that
    // follow would be held again.
    QVERIFY(h.runner.release(lpr));
    QTRY_COMPARE_WITH_TIMEOUT(service.submissionsPending(), 0, 30000);
    JobClient next(service.port(), "next");
    next.start();
    next.join();
    QTRY_COMPARE(completed.size(), burst + 1);
    // The files that were not jobs still stand, so the lowest name to come free is tmpPrint1.txt.
    QCOMPARE(completed.last().first().toString(), h.spoolDir + QStringLiteral("tmpPrint1.txt"));
}

void SpoolTest::spaceIsAskedNowAndThenNotPerChunk()
{
    QTemporaryDir dir;
    jobs::JobLimits limits;
    limits.spaceCheckBytes = MiB;
    // An hour rules out checks caused by elapsed time, and a floor of 0 keeps the machine's own
    // free space from deciding, so the count depends on bytes alone.
    limits.spaceCheckInterval = std::chrono::hours(1);
    limits.spoolFloorBytes = 0;
    jobs::SpoolSpace space(dir.path(), limits);
    constexpr int chunks = 1000;
    constexpr qint64 chunk = 64 * KiB;
    for (int i = 0; i < chunks; ++i)
        QVERIFY(space.allows(chunk));
    // Once at the start, then once a mebibyte.
    QVERIFY2(space.checks() <= 1 + chunks * chunk / limits.spaceCheckBytes,
             qPrintable(QString::number(space.checks())));
    // The lower bound catches the opposite mistake, asking once and then never again.
    QVERIFY(space.checks() >= 2);
}

void SpoolTest::floorIsTheSmallerOfItsTwoParts()
{
    if (!m_namespaces)
        QSKIP(qPrintable(m_noNamespaces));
    const QString small = smallFileSystem(QStringLiteral("8m"));
    QVERIFY(!small.isEmpty());
    jobs::JobLimits limits;
    jobs::SpoolSpace onSmall(small, limits);
    QVERIFY(onSmall.allows(MiB));
    // A hundredth of 8388608 bytes, rounded down to 83886. On a file system this small, that share
    // is below the fixed part of the default limits.
    QCOMPARE(onSmall.floor(), qint64(8 * 1024 * 1024 / 100));
    // Taking the full 8 MiB would leave nothing free, which is below the floor.
    QVERIFY(!onSmall.allows(8 * MiB));

    // Now the fixed part, 4096, is below the 83886 of the share and has to win.
    limits.spoolFloorBytes = 4096;
    jobs::SpoolSpace fixedFloor(small, limits);
    QVERIFY(fixedFloor.allows(1));
    QCOMPARE(fixedFloor.floor(), qint64(4096));
}

void SpoolTest::jobLargerThanTheSpoolIsResetAndTheServiceGoesOn()
{
    if (!m_namespaces)
        QSKIP(qPrintable(m_noNamespaces));
    ServiceHarness h;
    h.spoolDir = smallFileSystem(QStringLiteral("4m")) + QLatin1Char('/');
    // A failed mount gives an empty path, which the slash turns into a length of 1; without this
    // check the test would use the root folder as its spool.
    QVERIFY(h.spoolDir.size() > 1);
    h.runner.canned[lpr] = FakeRunner::output(QString());
    h.runner.held = {lpr};
    QByteArray seenByLpr;
    // Takes the content before lpr's answer, since the file is gone afterwards. The variable holds
    // the latest run only, so it is compared after each job.
    h.runner.beforeRun = [&](const QString& program, const QStringList& arguments) {
        if (program == lpr)
            seenByLpr = readFile(arguments.last());
    };
    jobs::PrintService& service = h.start();
    QVERIFY(service.port() != 0);

    // Another client's whole job, waiting for its lpr, is not touched.
    const QByteArray whole = testPattern(100000, 4);
    JobClient before(service.port(), whole);
    before.start();
    // Waiting until lpr is held makes sure the first job is complete in the spool before the flood
    // starts.
    QTRY_COMPARE(h.runner.heldCount(), 1);

    QTcpSocket flood;
    flood.connectToHost(QHostAddress::LocalHost, service.port());
    QVERIFY(flood.waitForConnected(5000));
    // Four times the size of the spool. The socket buffers it and sends while the event loop runs
    // in the wait below, so the service and its flood can share this thread.
    flood.write(testPattern(16 * MiB, 3));
    QTRY_VERIFY_WITH_TIMEOUT(flood.state() == QAbstractSocket::UnconnectedState, 30000);
    // Qt reports a connection reset by the peer with this error too.
    QCOMPARE(flood.error(), QAbstractSocket::RemoteHostClosedError);
    QTRY_COMPARE(service.connectionCount(), 0);
    const QStringList reset = h.diagnostics.filter(QStringLiteral("connection reset"));
    QCOMPARE(reset.size(), 1);
    QVERIFY2(reset.first().startsWith(
                 QStringLiteral("127.0.0.1: the spool's file system would have less than %1 bytes free: connection "
                                "reset, partial job of ")
                     .arg(4 * 1024 * 1024 / 100)),
             qPrintable(reset.first()));
    // The partial file is gone and the waiting job is the only one left.
    QCOMPARE(h.spoolFiles(), QStringList{QStringLiteral("tmpPrint.txt")});

    h.runner.held.clear();
    QVERIFY(h.runner.release(lpr));
    QTRY_COMPARE(service.submissionsPending(), 0);
    QVERIFY(seenByLpr == whole);

    // The service goes on.
    const QByteArray next = testPattern(200000, 5);
    JobClient after(service.port(), next);
    after.start();
    QTRY_COMPARE_WITH_TIMEOUT(h.runner.callsOf(lpr).size(), 2, 20000);
    QVERIFY(seenByLpr == next);
    QTRY_COMPARE(service.submissionsPending(), 0);
    QCOMPARE(h.spoolFiles(), QStringList());
}

void SpoolTest::largeJobsGiveTheirSpaceBackOnceGone_data()
{
    QTest::addColumn<bool>("printerSelected");
    QTest::addColumn<bool>("reset");
    QTest::newRow("handed to lpr") << true << false;
    QTest::newRow("no printer selected") << false << false;
    QTest::newRow("reset by the client") << true << true;
}

// Runs large jobs one after another through a small spool and compares free space and open
// descriptors with a reading taken after a first small job. A deleted file that is still open
// keeps its space, so the two are checked together.
void SpoolTest::largeJobsGiveTheirSpaceBackOnceGone()
{
    QFETCH(bool, printerSelected);
    QFETCH(bool, reset);
    if (!m_namespaces)
        QSKIP(qPrintable(m_noNamespaces));
    ServiceHarness h;
    h.spoolDir = smallFileSystem(QStringLiteral("64m")) + QLatin1Char('/');
    QVERIFY(h.spoolDir.size() > 1);
    h.runner.canned[lpr] = FakeRunner::output(QString());
    // Without a queue the service has no printer to send to, and lpr should not be called at all.
    if (!printerSelected)
        h.queue.reset();
    jobs::PrintService& service = h.start();
    QVERIFY(service.port() != 0);
    QSignalSpy ended(&service, &jobs::PrintService::connectionEnded);
    // A connection can be over while its job is still being submitted, and a submission can be
    // over before the file is gone, so idle needs all three.
    const auto idle = [&] {
        return service.connectionCount() == 0 && service.submissionsPending() == 0 && h.spoolFiles().isEmpty();
    };

    // Whatever the service opens or creates with its first job is in place before the readings are
    // taken, and so doesn't count as a leak.
    JobClient warmUp(service.port(), testPattern(1000, 1));
    warmUp.start();
    QTRY_COMPARE(ended.count(), 1);
    QTRY_VERIFY(idle());
    warmUp.join();
    const qint64 emptySpool = freeBytes(h.spoolDir);
    const int descriptors = openDescriptors();

    // Four of them fill the spool twice over: each has to give its space back before the next comes.
    for (int i = 0; i < 4; ++i) {
        // Two jobs of 24 MiB fit into the 64 MiB, but a third would need 72, so it can arrive only
        // if earlier space was returned. Each has its own pattern seed.
        JobClient client(service.port(), testPattern(24 * MiB, quint32(10 + i)), 256 * KiB, reset);
        client.start();
        // The warm-up job accounts for one ending, so after job i there are 2 + i.
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2 + i, 20000);
        QTRY_VERIFY(idle());
        client.join();
        QTRY_COMPARE(freeBytes(h.spoolDir), emptySpool);
        QTRY_COMPARE(openDescriptors(), descriptors);
    }
    // A job refused for lack of space would leave such a line, so an empty list shows that the
    // spool had room each time.
    QCOMPARE(h.diagnostics.filter(QStringLiteral("connection reset")), QStringList());
    // 5 is the warm-up and the four large jobs. When those are reset by the client only the
    // warm-up reaches lpr, which gives 1, and without a printer nothing does.
    QCOMPARE(h.runner.callsOf(lpr).size(), printerSelected && !reset ? 5 : printerSelected ? 1 : 0);
}

void SpoolTest::terminationSignalsArriveThroughTheEventLoop_data()
{
    // The column type has to match the QFETCH exactly, hence the int() around each signal number
    // in the rows.
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::newRow("SIGTERM") << int(SIGTERM) << "Terminated";
    QTest::newRow("SIGINT") << int(SIGINT) << "Interrupt";
    QTest::newRow("SIGHUP") << int(SIGHUP) << "Hangup";
}

void SpoolTest::terminationSignalsArriveThroughTheEventLoop()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    // Remembers how the signal was handled before, for the comparison at the end. The object under
    // test lives in the inner block, so its destructor has run by then.
    struct sigaction before
    {};
    QCOMPARE(::sigaction(signal, nullptr, &before), 0);
    {
        platform::TerminationSignals signals_;
        QVERIFY(signals_.isActive());
        QSignalSpy received(&signals_, &platform::TerminationSignals::received);
        // The signal goes to this very process; if the handler were not in place, the default
        // action would end the test run.
        QCOMPARE(::kill(::getpid(), signal), 0);
        // Not from inside the handler: only once the event loop runs.
        QCOMPARE(received.size(), 0);
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toInt(), signal);
        QCOMPARE(platform::TerminationSignals::name(signal), name);
    }
    struct sigaction now
    {};
    QCOMPARE(::sigaction(signal, nullptr, &now), 0);
    QVERIFY(now.sa_handler == before.sa_handler);
}

// Blocked and ignored signals are inherited by a started program, while handlers are not. A child
// that inherited either could not be ended with these signals, so it is made to report its own
// masks.
void SpoolTest::programsStartedMeanwhileGetTheSignalsUnblocked()
{
    platform::TerminationSignals signals_;
    QVERIFY(signals_.isActive());
    exec::ProcessRunner runner;
    QObject context;
    const auto result = await<exec::CommandResult>([&](auto done) {
        // In the child /proc/self is grep itself, so the lines show its state after it was
        // started, not this test's.
        runner.start(QStringLiteral("grep"),
                     {QStringLiteral("-E"), QStringLiteral("^Sig(Blk|Ign):"), QStringLiteral("/proc/self/status")},
                     &context, done, 10s);
    });
    QVERIFY(result && result->output);
    // Signal n is bit n - 1 in these masks: SIGTERM, 15, gives 0x4000, SIGINT, 2, gives 0x2 and
    // SIGHUP, 1, gives 0x1, together 0x4003.
    const quint64 ours = (1ull << (SIGTERM - 1)) | (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
    const QStringList lines = result->output->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line for blocked and one for ignored signals; fewer would mean the loop checked less
    // than it seems to.
    QCOMPARE(lines.size(), 2);
    for (const QString& line : lines) {
        bool ok = false;
        // The kernel prints the mask in hexadecimal without a prefix, so the base has to be given.
        const quint64 mask = line.section(QLatin1Char(':'), 1).trimmed().toULongLong(&ok, 16);
        QVERIFY(ok);
        QVERIFY2((mask & ours) == 0, qPrintable(line));
    }
}

// Creates a QCoreApplication before the cases run: sockets, processes and the QTRY waits need its
// event loop, but no display is required.
QTEST_GUILESS_MAIN(SpoolTest)
#include "test_spool.moc"
