// SPDX-License-Identifier: GPL-3.0-or-later
#include "exec/CommandRunner.h"
#include "platform/ComputerName.h"
#include "platform/LocalSockets.h"
#include "platform/PrivateFile.h"
#include "platform/PrivateTempDir.h"
#include "platform/RegularFile.h"
#include "support/Await.h"
#include "support/Files.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// Checks the private folders, careful file access, computer name, command runner and socket lookup
// against real files, processes and sockets. Table tests take their rows from the method of the
// same name ending in _data; many rows name an object that plant() sets up before the call, and
// modeOf(), contentOf() and entriesIn() then show what the call left behind. Runner tests mostly
// go through runToEnd(), which turns the callback into a returned result. The object holds no
// state, but LC_ALL and the host-name namespace, once changed, stay so for later tests in the
// process.
class PlatformTest : public QObject
{
    Q_OBJECT

private slots:
    void privateTempDirIsMadeForTheUserAlone();
    void privateTempDirRefusesWhatOthersCouldPlant_data();
    void privateTempDirRefusesWhatOthersCouldPlant();
    void stateFolderRefusesWhatOthersCouldPlant_data();
    void stateFolderRefusesWhatOthersCouldPlant();
    void stateFolderMakesEveryFolderItAddsPrivate();
    void onlyARegularFileOfTheUsersIsRead_data();
    void onlyARegularFileOfTheUsersIsRead();
    void aReplacedFileIsNeverWrittenThroughWhatStoodThere_data();
    void aReplacedFileIsNeverWrittenThroughWhatStoodThere();
    void aFileIsNeverReplacedInAFolderThatIsASymlink();
    void prettyHostName_data();
    void prettyHostName();
    void nameWatchSeesTheMachineInfoFileMadeEditedAndRemoved();
    void nameWatchSeesTheKernelHostNameSet();
    void runnerTellsAbsentFromEmptyOutput();
    void runnerKeepsEachArgumentWhole();
    void runnerKeepsExitStatusAndErrorAndRunsInTheCLocale();
    void runnerAnswersFromTheEventLoopAndOnlyALiveCaller();
    void runnerStopsACommandAtItsTimeLimit();
    void childrenGetTheUsualOpenFileLimitBack();
    void onlyASocketListenedOnCountsAsListened_data();
    void onlyASocketListenedOnCountsAsListened();
};

void PlatformTest::privateTempDirIsMadeForTheUserAlone()
{
    // The folder's parent is a fresh one, so the first call has to create the folder itself.
    QTemporaryDir base;
    const auto dir = platform::privateTempDir(base.path());
    QVERIFY(dir);
    // The user's number is part of the name, so two users sharing one parent folder do not
    // collide, and the path ends in a slash.
    QCOMPARE(*dir, base.path() + QStringLiteral("/tarnova-%1/").arg(::getuid()));
    struct stat st
    {};
    QCOMPARE(::lstat(QFile::encodeName(*dir).constData(), &st), 0);
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits, so an extra one of those would fail too.
    QCOMPARE(st.st_mode & 07777, mode_t(0700));
    // A second call finds the folder already there and has to accept it, since it is the user's
    // own and closed to others.
    QCOMPARE(platform::privateTempDir(base.path()), dir);
}

void PlatformTest::privateTempDirRefusesWhatOthersCouldPlant_data()
{
    QTest::addColumn<QString>("planted");
    QTest::newRow("symlink to a folder") << "symlink";
    QTest::newRow("a file") << "file";
    QTest::newRow("folder open to others") << "open";
}

void PlatformTest::privateTempDirRefusesWhatOthersCouldPlant()
{
    QFETCH(QString, planted);
    QTemporaryDir base;
    // The very name privateTempDir would use, so the planted object stands in its way.
    const QString path = base.filePath(QStringLiteral("tarnova-%1").arg(::getuid()));
    if (planted == QLatin1String("symlink")) {
        QDir(base.path()).mkdir(QStringLiteral("elsewhere"));
        QVERIFY(QFile::link(base.filePath(QStringLiteral("elsewhere")), path));
    } else if (planted == QLatin1String("file")) {
        QVERIFY(writeFile(path, {}));
    } else {
        // The chmod after it is needed because the umask takes bits away from the mode a new
        // folder gets.
        QVERIFY(QDir(base.path()).mkdir(QStringLiteral("tarnova-%1").arg(::getuid())));
        ::chmod(QFile::encodeName(path).constData(), 0777);
    }
    // All three cases give an empty result: the folder is refused, not repaired or replaced by
    // another.
    QCOMPARE(platform::privateTempDir(base.path()), std::nullopt);
}

namespace {

// Somebody else: a file or folder given to this user is one the app did not make.
constexpr uid_t otherUser = 65534;

// The System flag is needed to list FIFOs and dangling symlinks, which QDir otherwise leaves out.
// A folder that does not exist gives an empty list, so a check for no entries also holds where
// nothing was made.
QStringList entriesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the type bits together with the permissions, or 0 when nothing is there. lstat looks at a
// symlink itself, so a link to a proper file does not pass for that file.
mode_t modeOf(const QString& path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : mode_t(0);
}

// A missing file and an empty one both read as empty. Tests that must tell them apart also compare
// entriesIn().
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Puts at `path` what a data row names; a symlink points at `elsewhere`.
bool plant(const QString& what, const QString& path, const QString& elsewhere)
{
    const QByteArray native = QFile::encodeName(path);
    // The target folder is made as well, so that a test can look into it for anything written
    // through the link.
    if (what == QLatin1String("symlink to a folder"))
        return QDir().mkpath(elsewhere) && QFile::link(elsewhere, path);
    if (what == QLatin1String("symlink to a file"))
        return writeFile(elsewhere, "someone else's file") && QFile::link(elsewhere, path);
    if (what == QLatin1String("symlink to /dev/zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    // The target is deliberately not made: a write that followed the link would create it.
    if (what == QLatin1String("dangling symlink"))
        return QFile::link(elsewhere, path);
    if (what == QLatin1String("FIFO"))
        return ::mkfifo(native.constData(), 0600) == 0;
    if (what == QLatin1String("folder"))
        return ::mkdir(native.constData(), 0700) == 0;
    // The chmod sets exactly 0755 whatever the umask, which the expected message "(mode 0755)"
    // relies on.
    if (what == QLatin1String("folder open to others"))
        return ::mkdir(native.constData(), 0700) == 0 && ::chmod(native.constData(), 0755) == 0;
    // Giving a folder away takes root, so tests ask needsRoot() first and skip if they must.
    if (what == QLatin1String("folder of another user"))
        return ::mkdir(native.constData(), 0700) == 0 && ::chown(native.constData(), otherUser, otherUser) == 0;
    if (what == QLatin1String("file of another user"))
        return writeFile(path, "theirs") && ::chown(native.constData(), otherUser, otherUser) == 0;
    if (what == QLatin1String("file"))
        return writeFile(path, "a file");
    // "nothing" succeeds without touching the disk, while an unknown name returns false, so a
    // misspelt row fails at once instead of testing an empty place.
    return what == QLatin1String("nothing");
}

// Goes by the wording of the row: a new row that needs chown has to contain "another user" to be
// skipped for a normal user.
bool needsRoot(const QString& planted)
{
    return planted.contains(QLatin1String("another user")) && ::geteuid() != 0;
}

} // namespace

void PlatformTest::stateFolderRefusesWhatOthersCouldPlant_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("why");

    // The second column is the end of the message; the test puts the folder's path and a blank in
    // front of it.
    QTest::newRow("symlink to a folder") << "symlink to a folder"
                                         << "is a symlink, not followed";
    QTest::newRow("a file") << "file"
                            << "is not a folder";
    QTest::newRow("folder open to others") << "folder open to others"
                                           << "is open to others (mode 0755)";
    QTest::newRow("folder of another user") << "folder of another user"
                                            << "belongs to another user";
}

void PlatformTest::stateFolderRefusesWhatOthersCouldPlant()
{
    QFETCH(QString, planted);
    QFETCH(QString, why);
    if (needsRoot(planted))
        QSKIP("needs root to give a folder away");
    QTemporaryDir state;
    const QString folder = state.filePath(QStringLiteral("Tarnova"));
    const QString elsewhere = state.filePath(QStringLiteral("elsewhere"));
    // The object stands where the app's own folder would go, directly inside the state folder.
    QVERIFY(plant(planted, folder, elsewhere));

    const platform::Outcome<QString> refused = platform::privateStateDir(state.path());
    // Beyond the missing value, the error must name the folder and the exact reason, so that one
    // refusal cannot pass for another.
    QCOMPARE(refused.value, std::nullopt);
    QVERIFY(refused.error);
    QCOMPARE(refused.error->message, std::optional<QString>(folder + QLatin1Char(' ') + why));
    // Nor is the kept folder made in there, nor beyond the link.
    QCOMPARE(platform::privateKeptDir(state.path()), std::nullopt);
    // Only the symlink row makes this folder. In the others it does not exist and the list is
    // empty anyway.
    QCOMPARE(entriesIn(elsewhere), QStringList());
    // Holds for the two rows that plant a real folder: it must be as empty as before.
    if (planted.startsWith(QLatin1String("folder")))
        QCOMPARE(entriesIn(folder), QStringList());
}

void PlatformTest::stateFolderMakesEveryFolderItAddsPrivate()
{
    QTemporaryDir base;
    // Set to 0755 so that the check further down can show that a folder already there keeps its
    // mode.
    QVERIFY(::chmod(QFile::encodeName(base.path()).constData(), 0755) == 0);
    // Folders above the app's own are the user's: one of them a symlink, as to another disk, is fine.
    QVERIFY(QDir(base.path()).mkdir(QStringLiteral("disk")));
    QVERIFY(QFile::link(base.filePath(QStringLiteral("disk")), base.filePath(QStringLiteral("home"))));
    // home is a link to disk, so what is made under home/local/state is found under
    // disk/local/state, where the modes are checked.
    const QString state = base.filePath(QStringLiteral("home/local/state"));

    const platform::Outcome<QString> made = platform::privateStateDir(state);
    QCOMPARE(made.value, std::optional<QString>(state + QStringLiteral("/Tarnova/")));
    // The loop covers the three folders that did not exist before. disk is left out because the
    // test made it itself.
    for (const QString& added :
         {QStringLiteral("disk/local"), QStringLiteral("disk/local/state"), QStringLiteral("disk/local/state/Tarnova")})
        QCOMPARE(modeOf(base.filePath(added)), mode_t(S_IFDIR | 0700));
    QCOMPARE(modeOf(base.path()), mode_t(S_IFDIR | 0755));
    QCOMPARE(platform::privateKeptDir(state), std::optional<QString>(state + QStringLiteral("/Tarnova/kept/")));
    QCOMPARE(modeOf(state + QStringLiteral("/Tarnova/kept")), mode_t(S_IFDIR | 0700));
    // Asking again with every folder in place gives the same path.
    QCOMPARE(platform::privateStateDir(state).value, made.value);
}

void PlatformTest::onlyARegularFileOfTheUsersIsRead_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("error"); // 0: read

    QTest::newRow("regular file") << "file" << QByteArray("a file") << qint64(1024) << 0;
    QTest::newRow("empty file") << "file" << QByteArray("") << qint64(1024) << 0;
    // The limit is inclusive: 16 bytes pass with a limit of 16, and 17 are refused.
    QTest::newRow("as large as the limit") << "file" << QByteArray(16, 'x') << qint64(16) << 0;
    QTest::newRow("too large") << "file" << QByteArray(17, 'x') << qint64(16) << EFBIG;
    // Its size says 0: only the read itself finds out.
    QTest::newRow("holds more than its size says") << "/proc/self/status" << QByteArray() << qint64(16) << EFBIG;
    // ELOOP is the answer for a link in the last place of the path, even though its target is an
    // ordinary file.
    QTest::newRow("symlink to a file") << "symlink to a file" << QByteArray() << qint64(1024) << ELOOP;
    QTest::newRow("symlink to /dev/zero") << "symlink to /dev/zero" << QByteArray() << qint64(1024) << ELOOP;
    // A value that starts with a slash is not planted but used as the path itself.
    QTest::newRow("device") << "/dev/zero" << QByteArray() << qint64(1024) << EINVAL;
    // Opening a FIFO for reading normally blocks until a writer comes, and there is none here, so
    // a plain open would hang the test.
    QTest::newRow("FIFO") << "FIFO" << QByteArray() << qint64(1024) << EINVAL;
    QTest::newRow("folder") << "folder" << QByteArray() << qint64(1024) << EINVAL;
    QTest::newRow("missing") << "nothing" << QByteArray() << qint64(1024) << ENOENT;
    // EPERM, and not a failed open: the test runs this row as root, who could read the file.
    QTest::newRow("file of another user") << "file of another user" << QByteArray() << qint64(1024) << EPERM;
}

void PlatformTest::onlyARegularFileOfTheUsersIsRead()
{
    QFETCH(QString, planted);
    QFETCH(QByteArray, content);
    QFETCH(qint64, limit);
    QFETCH(int, error);
    if (needsRoot(planted))
        QSKIP("needs root to give a file away");
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("recent-jobs.json"));
    if (planted.startsWith(QLatin1Char('/')))
        path = planted;
    else if (planted == QLatin1String("file"))
        QVERIFY(writeFile(path, content));
    else
        QVERIFY(plant(planted, path, dir.filePath(QStringLiteral("elsewhere"))));

    // Opened and read in separate calls, because the size limit matters only to the second and
    // their results differ for EFBIG.
    const platform::Outcome<int> opened = platform::openRegularFile(path);
    const platform::Outcome<QByteArray> read = platform::readRegularFile(path, limit);
    // The descriptor belongs to the caller, so the test closes it before the checks that may
    // return early.
    if (opened.value) {
        // Handed back blocking, as any other descriptor of ours.
        QCOMPARE(::fcntl(*opened.value, F_GETFL) & O_NONBLOCK, 0);
        ::close(*opened.value);
    }
    if (error == 0) {
        QVERIFY(opened.succeeded());
        QVERIFY(read.succeeded());
        QCOMPARE(*read.value, content);
        return;
    }
    QCOMPARE(read.value, std::nullopt);
    QVERIFY(read.error);
    QCOMPARE(read.error->number, std::optional<int>(error));
    QVERIFY(read.error->message && !read.error->message->isEmpty());
    // Opening alone turns away all but the size.
    QCOMPARE(opened.succeeded(), error == EFBIG);
    if (error != EFBIG)
        QCOMPARE(opened.error->number, std::optional<int>(error));
}

void PlatformTest::aReplacedFileIsNeverWrittenThroughWhatStoodThere_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<int>("error"); // 0: replaced

    // Apart from the folder, everything in the way gives way to a new file. For a link that means
    // the link itself, not its target.
    QTest::newRow("nothing") << "nothing" << 0;
    QTest::newRow("regular file") << "file" << 0;
    QTest::newRow("file of another user") << "file of another user" << 0;
    QTest::newRow("symlink to a file") << "symlink to a file" << 0;
    QTest::newRow("symlink to /dev/zero") << "symlink to /dev/zero" << 0;
    QTest::newRow("dangling symlink") << "dangling symlink" << 0;
    QTest::newRow("FIFO") << "FIFO" << 0;
    // A folder is the one thing not replaced, and the call reports EISDIR.
    QTest::newRow("folder") << "folder" << EISDIR;
}

void PlatformTest::aReplacedFileIsNeverWrittenThroughWhatStoodThere()
{
    QFETCH(QString, planted);
    QFETCH(int, error);
    if (needsRoot(planted))
        QSKIP("needs root to give a file away");
    QTemporaryDir dir;
    // The link target lives in a second folder, so that leftovers beside the file and changes
    // behind the link are checked apart.
    QTemporaryDir other;
    const QString path = dir.filePath(QStringLiteral("recent-jobs.json"));
    const QString elsewhere = other.filePath(QStringLiteral("target"));
    QVERIFY(plant(planted, path, elsewhere));
    // Taken before the call, to be compared after it. Behind a dangling link the content reads as
    // empty both times, so the list of entries is what shows that no target was created.
    const QByteArray before = contentOf(elsewhere);
    const QStringList otherBefore = entriesIn(other.path());

    // Any mode the umask leaves, the file gets 0600.
    const mode_t umask = ::umask(0);
    // The umask is 0 here, so a file created with a wider mode would keep it and fail the check
    // for 0600. The old mask is put back directly after the call, before a check can return.
    const platform::Outcome<bool> replaced = platform::replacePrivateFile(path, R"({"version": 1})");
    ::umask(umask);

    QCOMPARE(contentOf(elsewhere), before);
    QCOMPARE(entriesIn(other.path()), otherBefore);
    // No unfinished file stays behind, whichever way it went.
    QCOMPARE(entriesIn(dir.path()), QStringList{QStringLiteral("recent-jobs.json")});
    if (error != 0) {
        QCOMPARE(replaced.value, std::nullopt);
        QCOMPARE(replaced.error->number, std::optional<int>(error));
        return;
    }
    QVERIFY(replaced.succeeded());
    // The type bits matter as much as 0600: they show a regular file where a link or a FIFO stood.
    QCOMPARE(modeOf(path), mode_t(S_IFREG | 0600));
    QCOMPARE(contentOf(path), QByteArray(R"({"version": 1})"));
    struct stat st
    {};
    QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
    // Counts for the row with another user's file: writing into the old file would have left its
    // owner in place.
    QCOMPARE(st.st_uid, ::getuid());
}

void PlatformTest::aFileIsNeverReplacedInAFolderThatIsASymlink()
{
    QTemporaryDir base;
    const QString elsewhere = base.filePath(QStringLiteral("elsewhere"));
    // Here the link is the folder above the file, not the file, and its target is a real folder
    // that could be written to.
    QVERIFY(plant(QStringLiteral("symlink to a folder"), base.filePath(QStringLiteral("Tarnova")), elsewhere));
    const platform::Outcome<bool> replaced =
        platform::replacePrivateFile(base.filePath(QStringLiteral("Tarnova/recent-jobs.json")), "[]");
    QCOMPARE(replaced.value, std::nullopt);
    QCOMPARE(replaced.error->number, std::optional<int>(ELOOP));
    // Neither the file nor an unfinished copy of it got through the link.
    QCOMPARE(entriesIn(elsewhere), QStringList());
}

void PlatformTest::prettyHostName_data()
{
    QTest::addColumn<QString>("machineInfo");
    QTest::addColumn<QString>("name");
    // The quotes belong to the file's syntax and not to the name, and the line after it is not
    // taken in.
    QTest::newRow("quoted") << "PRETTY_HOSTNAME=\"Office Mac\"\nCHASSIS=desktop\n"
                            << "Office Mac";
    // The key need not come first, and its value may stand without quotes.
    QTest::newRow("bare") << "CHASSIS=laptop\nPRETTY_HOSTNAME=Kitchen\n"
                          << "Kitchen";
    // A backslash inside the quotes is dropped and the character after it kept, so \' gives ' and
    // \" gives a quote that does not end the value.
    QTest::newRow("escaped quote") << R"(PRETTY_HOSTNAME="Anna\'s \"PC\"")"
                                   << "Anna's \"PC\"";
    // No entry gives an empty name rather than an error, the same as an empty file.
    QTest::newRow("absent") << "CHASSIS=laptop\n"
                            << "";
    QTest::newRow("empty file") << ""
                                << "";
}

void PlatformTest::prettyHostName()
{
    QFETCH(QString, machineInfo);
    QFETCH(QString, name);
    QCOMPARE(platform::prettyHostName(machineInfo), name);
}

void PlatformTest::nameWatchSeesTheMachineInfoFileMadeEditedAndRemoved()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("machine-info"));
    // The file does not exist yet, so the watch has to notice it appear and not only follow a file
    // it already knows.
    platform::ComputerNameWatch watch(file);
    QSignalSpy told(&watch, &platform::ComputerNameWatch::mayHaveChanged);

    // As hostnamectl writes it: a new file renamed over the place.
    const QString staged = dir.filePath(QStringLiteral(".machine-info.new"));
    // Staged in the same folder, so the rename stays on one file system and the finished file
    // appears in one step.
    QVERIFY(writeFile(staged, "PRETTY_HOSTNAME=\"Front Desk\"\n"));
    QVERIFY(QFile::rename(staged, file));
    // Asks for at least one signal, not exactly one, since a single change to a file may be
    // noticed more than once.
    QTRY_VERIFY(told.count() > 0);
    QCOMPARE(platform::computerName(file), QStringLiteral("Front Desk"));

    // As an editor may: the same file written again in place.
    told.clear();
    // Opening for writing empties the file but keeps it the same file, unlike the rename above, so
    // the watch has to see changes to the content too.
    QFile same(file);
    QVERIFY(same.open(QIODevice::WriteOnly));
    same.write("PRETTY_HOSTNAME=\"Back Office\"\n");
    same.close();
    QTRY_VERIFY(told.count() > 0);
    QCOMPARE(platform::computerName(file), QStringLiteral("Back Office"));

    // Cleared before each change, or a signal from the one before would satisfy the next wait.
    told.clear();
    QVERIFY(QFile::remove(file));
    QTRY_VERIFY(told.count() > 0);
    // With the file gone, the name falls back to the system's host name.
    QCOMPARE(platform::computerName(file), QSysInfo::machineHostName());
}

void PlatformTest::nameWatchSeesTheKernelHostNameSet()
{
    // In a host-name namespace of the test's own, so the machine keeps its name.
    if (::unshare(CLONE_NEWUTS) != 0)
        QSKIP(qPrintable(QStringLiteral("no host-name namespace: %1").arg(QString::fromLocal8Bit(strerror(errno)))));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The file is never made in this test, so only the kernel's host name can cause the signal and
    // supply the name.
    platform::ComputerNameWatch watch(dir.filePath(QStringLiteral("machine-info")));
    QSignalSpy told(&watch, &platform::ComputerNameWatch::mayHaveChanged);
    const QByteArray name = "tarnova-renamed";
    QCOMPARE(::sethostname(name.constData(), name.size()), 0);
    QTRY_VERIFY(told.count() > 0);
    QCOMPARE(platform::computerName(dir.filePath(QStringLiteral("machine-info"))), QString::fromLatin1(name));
}

namespace {

// Starts the command and waits for its callback. If none comes, the result says "no answer" with
// status -1 and is not marked as timed out, so it cannot be confused with a command stopped at its
// limit.
exec::CommandResult runToEnd(exec::CommandRunner& runner, const QString& program, const QStringList& arguments,
                             std::chrono::milliseconds timeLimit = std::chrono::milliseconds::zero())
{
    QObject context;
    return await<exec::CommandResult>([&](auto done) { runner.start(program, arguments, &context, done, timeLimit); })
        .value_or(exec::CommandResult{std::nullopt, QStringLiteral("no answer"), -1, false});
}

} // namespace

void PlatformTest::runnerTellsAbsentFromEmptyOutput()
{
    exec::ProcessRunner runner;
    // A program that could not be started has no output at all, which differs from having printed
    // nothing, and the error has to say something.
    const exec::CommandResult missing = runToEnd(runner, QStringLiteral("/nonexistent/program"), {});
    QVERIFY(!missing.output);
    QVERIFY(missing.error && !missing.error->isEmpty());
    QVERIFY(!missing.succeeded());

    const exec::CommandResult silent = runToEnd(runner, QStringLiteral("true"), {});
    // The optional holds a value here, and that value is an empty string.
    QCOMPARE(silent.output, std::optional<QString>(QString()));
    QCOMPARE(silent.exitStatus, 0);
    QVERIFY(silent.succeeded());
}

void PlatformTest::runnerKeepsEachArgumentWhole()
{
    exec::ProcessRunner runner;
    // Each entry would change under a shell or a careless split: a blank, two command
    // substitutions, separators, quotes with a backslash, something like an option, and an empty
    // argument.
    const QStringList hostile{QStringLiteral("a b"),     QStringLiteral("$(touch pwned)"),
                              QStringLiteral("`id`;|&"), QStringLiteral("\"'\\"),
                              QStringLiteral("-n"),      QString()};
    const exec::CommandResult result =
        runToEnd(runner, QStringLiteral("printf"), QStringList{QStringLiteral("[%s]\\n")} + hostile);
    // printf repeats its format for each argument, so six arguments give six bracketed lines. Had
    // "a b" been split, there would be [a] and [b], and a dropped empty argument would lose the
    // final [].
    QCOMPARE(result.output,
             std::optional<QString>(QStringLiteral("[a b]\n[$(touch pwned)]\n[`id`;|&]\n[\"'\\]\n[-n]\n[]\n")));
    // The file would exist in the working folder if a shell had carried out the $(touch pwned)
    // argument.
    QVERIFY(!QFileInfo::exists(QStringLiteral("pwned")));
}

void PlatformTest::runnerKeepsExitStatusAndErrorAndRunsInTheCLocale()
{
    // Set in the test's own environment, which a child would inherit, so the C printed below can
    // only come from the runner replacing it.
    qputenv("LC_ALL", "de_DE.UTF-8");
    exec::ProcessRunner runner;
    const exec::CommandResult result =
        runToEnd(runner, QStringLiteral("sh"),
                 {QStringLiteral("-c"), QStringLiteral("echo \"$LC_ALL\"; echo oops >&2; exit 3")});
    QCOMPARE(result.output, std::optional<QString>(QStringLiteral("C\n")));
    // The error text stays apart from the output and keeps its final newline.
    QCOMPARE(result.error, std::optional<QString>(QStringLiteral("oops\n")));
    QCOMPARE(result.exitStatus, 3);
    QVERIFY(!result.succeeded());
}

void PlatformTest::runnerAnswersFromTheEventLoopAndOnlyALiveCaller()
{
    exec::ProcessRunner processes;
    exec::CommandRunner& runner = processes;
    bool answered = false;
    QObject caller;
    runner.start(QStringLiteral("/nonexistent/program"), {}, &caller,
                 [&](const exec::CommandResult&) { answered = true; });
    QVERIFY(!answered); // a failed start too arrives later, never inside start()
    QTRY_VERIFY(answered);

    bool late = false;
    auto gone = std::make_unique<QObject>();
    // The receiver is destroyed straight after the start, before the event loop can deliver an
    // answer.
    runner.start(QStringLiteral("true"), {}, gone.get(), [&](const exec::CommandResult&) { late = true; });
    gone.reset();
    // Keeps the event loop running for 0.2 seconds, long enough for an answer from true to arrive
    // if it were still delivered. Without this wait the last check would prove nothing.
    const exec::CommandResult after = runToEnd(runner, QStringLiteral("sleep"), {QStringLiteral("0.2")});
    QVERIFY(after.succeeded());
    QVERIFY(!late);
}

void PlatformTest::runnerStopsACommandAtItsTimeLimit()
{
    exec::ProcessRunner runner;
    // The command would take 60 seconds and its limit is 200 milliseconds, so the result must come
    // from the limit.
    const exec::CommandResult hung =
        runToEnd(runner, QStringLiteral("sleep"), {QStringLiteral("60")}, std::chrono::milliseconds(200));
    QVERIFY(hung.timedOut);
    // A stopped command counts as having no output, not as having printed nothing.
    QVERIFY(!hung.output);
    QVERIFY(!hung.succeeded());

    // A limit that is not reached leaves no mark on the result.
    const exec::CommandResult quick = runToEnd(runner, QStringLiteral("true"), {}, std::chrono::milliseconds(10000));
    QVERIFY(!quick.timedOut);
    QVERIFY(quick.succeeded());
}

void PlatformTest::childrenGetTheUsualOpenFileLimitBack()
{
    rlimit usual{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &usual), 0);
    rlimit lower = usual;
    // A limit that differs from the test's own shows that the child was given it and did not
    // inherit it: with a usual limit of 1024 the child must print 200. Where the usual one is
    // already 200 or less, the two are equal.
    lower.rlim_cur = std::min<rlim_t>(usual.rlim_cur, 200);
    exec::ProcessRunner runner;
    runner.setChildOpenFileLimit(lower);
    const exec::CommandResult result =
        runToEnd(runner, QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -n")});
    QCOMPARE(result.output, std::optional<QString>(QString::number(lower.rlim_cur) + QLatin1Char('\n')));
}

namespace {

// A local socket bound to `path`, listened on or not; its descriptor, or -1.
int boundSocket(const QString& path, bool listening)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Also refuses a path that exactly fills the field, so that the zero byte after it, left from
    // the zeroed structure, still fits.
    if (native.size() >= qsizetype(sizeof(address.sun_path)))
        return -1;
    std::copy(native.cbegin(), native.cend(), address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // listen is tried only after a successful bind and only if asked for. On failure the
    // descriptor is closed here; on success it is the caller's to close.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        (listening && ::listen(fd, 1) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void PlatformTest::onlyASocketListenedOnCountsAsListened_data()
{
    QTest::addColumn<bool>("longerPath");
    QTest::addColumn<bool>("listening");
    QTest::addColumn<bool>("listened");
    // The name has two blanks in a row, so a lookup that splits lines at blanks or joins them
    // would miss it.
    QTest::newRow("listened on, blanks in its name") << false << true << true;
    QTest::newRow("bound, not listened on") << false << false << false;
    // Only the other socket is listened on, and the one asked about does not exist, so comparing
    // just the end of the path would give a wrong yes.
    QTest::newRow("another socket whose path ends in it") << true << true << false;
}

void PlatformTest::onlyASocketListenedOnCountsAsListened()
{
    QFETCH(bool, longerPath);
    QFETCH(bool, listening);
    QFETCH(bool, listened);
    QTemporaryDir dir;
    const QString asked = dir.filePath(QStringLiteral("print  service.sock"));
    // For a folder /tmp/x the longer path is /tmp/x/nest/tmp/x/print  service.sock, which ends in
    // the whole path asked about.
    const QString path = longerPath ? dir.filePath(QStringLiteral("nest")) + asked : asked;
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const int fd = boundSocket(path, listening);
    QVERIFY(fd >= 0);
    // Asks about the short path, even where the socket was bound to the longer one.
    QCOMPARE(platform::listenedOn(asked), listened);
    ::close(fd);
    // What a server that ended without removing it leaves behind.
    QVERIFY(QFileInfo::exists(path));
    // Closing the descriptor ends the listening but leaves the socket's file, so the file alone
    // must not count as a server.
    QVERIFY(!platform::listenedOn(path));
}

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
