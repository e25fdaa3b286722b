// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ComputerName.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// Hidden entries, FIFOs and broken symlinks are listed too, so that any stray file shows up in a
// comparison. A folder that does not exist gives an empty list, just like an empty one.
QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QStringList keptJobs(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("job-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

// Follows symlinks, and gives the same empty result for a missing file, an unreadable one and an
// empty one. Callers therefore compare with content that is not empty, or parse it and count the
// entries.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Uses lstat, so a symlink is reported as itself and not as what it points to. The 0 of a failed
// call equals neither S_IFREG nor S_IFLNK, so a missing path fails the comparisons too.
mode_t typeOf(const QString& path)
{
    struct stat st
    {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : mode_t(0);
}

} // namespace

// The built app with its state folder (recent-jobs.json, the kept jobs) planted with what is no file of its own,
// against a private cupsd inside private namespaces. Every test has folders of its own: the app's home, temporary,
// runtime and state folders, and those the plants point into.
class StateFolderEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void aListThatIsNoRegularFileNeitherHoldsUpTheStartNorIsWrittenThrough_data();
    void aListThatIsNoRegularFileNeitherHoldsUpTheStartNorIsWrittenThrough();
    void aStateFolderThatIsASymlinkIsNotFollowed();

private:
    QString stateDir() const { return m_app->home() + QStringLiteral("/.local/state/Tarnova"); }
    QString listFile() const { return stateDir() + QStringLiteral("/recent-jobs.json"); }
    QByteArray expectedReply() const;
    // Sends `job` and waits until the capture queue has it.
    void print(const QByteArray& job);

    // Shared by all tests, while init() replaces the app and the places before each one.
    CupsFixture m_cups;
    std::optional<AppProcess> m_app;
    std::unique_ptr<QTemporaryDir> m_places;
};

// The namespaces come before cupsd, as processes inherit those of the process that starts them. A
// skip here skips every test.
void StateFolderEndToEndTest::initTestCase()
{
    QString why;
    if (!enterPrivateNamespaces(&why))
        QSKIP(qPrintable(why));
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
}

// The setup is written before any test starts the app. Plants are left to the tests, as they must
// be there before start() too.
void StateFolderEndToEndTest::init()
{
    m_places = std::make_unique<QTemporaryDir>();
    QVERIFY(m_places->isValid());
    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

// Runs after a failed test as well, so it assumes little: init() may have failed early, and a test
// may have ended between stopping the scheduler and starting it again. Old captures are deleted
// because a later test may count from zero, as the symlink test does when it expects 2.
void StateFolderEndToEndTest::cleanup()
{
    if (m_app)
        m_app->stop();
    m_app.reset();
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
}

// The name is computed, not fixed, so the test runs on any computer: on one called "desk" the
// reply is "tarnova:Capture Printer@desk|CaptureTar;".
QByteArray StateFolderEndToEndTest::expectedReply() const
{
    return QStringLiteral("tarnova:Capture Printer@%1|CaptureTar;")
        .arg(platform::computerName(QStringLiteral("/etc/machine-info")))
        .toUtf8();
}

void StateFolderEndToEndTest::print(const QByteArray& job)
{
    // Counted before sending, since the job may be captured as soon as it is sent.
    const qsizetype printed = m_cups.capturedJobs().size();
    const ProcessResult sent = sendJob(job);
    QVERIFY(sent.finished);
    QCOMPARE(sent.exitCode, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), printed + 1, 30000);
    QVERIFY(m_cups.capturedJobs().last() == job);
}

// "planted" selects what the test creates, so its strings must match the comparisons there; "why"
// is the reason expected in the app's output.
void StateFolderEndToEndTest::aListThatIsNoRegularFileNeitherHoldsUpTheStartNorIsWrittenThrough_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("why");

    // Read to the end, it never ends.
    QTest::newRow("symlink to /dev/zero") << "symlink to /dev/zero"
                                          << "a symlink, not followed";
    // Opened for reading, it waits for a writer.
    QTest::newRow("FIFO") << "FIFO"
                          << "not a regular file";
    // The row in which writing through the link would do harm: the target holds notes that must
    // survive.
    QTest::newRow("symlink to a file") << "symlink to a file"
                                       << "a symlink, not followed";
}

void StateFolderEndToEndTest::aListThatIsNoRegularFileNeitherHoldsUpTheStartNorIsWrittenThrough()
{
    QFETCH(QString, planted);
    QFETCH(QString, why);
    // As an earlier run left it.
    QVERIFY(QDir().mkpath(stateDir()));
    QVERIFY(QFile::setPermissions(stateDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString target = m_places->filePath(QStringLiteral("notes.txt"));
    const QByteArray notes = "the user's own notes\n";
    QVERIFY(writeFile(target, notes));
    // Any value other than the two compared here becomes a link to /dev/zero, so a new kind of
    // plant needs a branch of its own.
    if (planted == QLatin1String("FIFO"))
        QCOMPARE(::mkfifo(QFile::encodeName(listFile()).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(planted == QLatin1String("symlink to a file") ? target : QStringLiteral("/dev/zero"),
                            listFile()));

    QVERIFY(m_app->start());
    // An answer shows that the start got past the planted list and did not hang on it.
    QCOMPARE(m_app->askDiscovery(), expectedReply());
    const QString unread =
        QStringLiteral("recent jobs not read from %1: %2 - the list starts empty\n").arg(listFile(), why);
    QTRY_VERIFY2_WITH_TIMEOUT(m_app->output().contains(unread), qPrintable(m_app->output()), 10000);
    const QByteArray job = testPattern(4000, 7);
    print(job);
    // Written at the end at the latest.
    m_app->stop();

    QCOMPARE(contentOf(target), notes);
    // Nothing may appear beside the notes either, such as a temporary file made next to the link's
    // target.
    QCOMPARE(filesIn(m_places->path()), QStringList{QStringLiteral("notes.txt")});
    // The list took the plant's place, as a file of its own.
    QCOMPARE(typeOf(listFile()), mode_t(S_IFREG));
    // Read only after the type check: opening a FIFO left in place would block, and reading
    // /dev/zero would not end.
    const QJsonArray jobs =
        QJsonDocument::fromJson(contentOf(listFile())).object().value(QLatin1String("jobs")).toArray();
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs.first().toObject().value(QLatin1String("state")).toString(), QStringLiteral("printed"));
    QCOMPARE(jobs.first().toObject().value(QLatin1String("bytes")).toInteger(), job.size());
}

void StateFolderEndToEndTest::aStateFolderThatIsASymlinkIsNotFollowed()
{
    const QString elsewhere = m_places->filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    QVERIFY(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Only the parent is created, because the link itself must take the state folder's name.
    QVERIFY(QDir().mkpath(QFileInfo(stateDir()).absolutePath()));
    QVERIFY(QFile::link(elsewhere, stateDir()));

    QVERIFY(m_app->start());
    QCOMPARE(m_app->askDiscovery(), expectedReply());
    const QString spoolKept = m_app->spoolDir() + QStringLiteral("kept/");
    const QString inMemory = QStringLiteral("no private state folder: %1 is a symlink, not followed - the recent jobs "
                                            "are kept in memory only\n")
                                 .arg(stateDir());
    const QString inSpool = QStringLiteral("no private state folder: jobs that cannot be printed now are kept in %1 "
                                           "until the computer restarts\n")
                                .arg(spoolKept);
    QTRY_VERIFY2_WITH_TIMEOUT(m_app->output().contains(inMemory), qPrintable(m_app->output()), 10000);
    QVERIFY2(m_app->output().contains(inSpool), qPrintable(m_app->output()));

    print(testPattern(3000, 8));
    // A job the scheduler cannot take waits in the spool's folder.
    m_cups.stop();
    const QByteArray kept = testPattern(5000, 9);
    // Not print(), which would wait for a capture that cannot come while the scheduler is stopped.
    const ProcessResult sent = sendJob(kept);
    QVERIFY(sent.finished);
    QTRY_COMPARE_WITH_TIMEOUT(keptJobs(spoolKept).size(), 1, 20000);
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    // The 3000-byte job and the kept one make 2; nothing is sent again, so the app must hand over
    // the kept job by itself.
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 60000);
    QVERIFY(m_cups.capturedJobs().last() == kept);
    m_app->stop();

    // Checked after the app has stopped, so that anything it writes while ending counts too.
    // Unlike the planted list, the link must still stand.
    QCOMPARE(filesIn(elsewhere), QStringList());
    QCOMPARE(typeOf(stateDir()), mode_t(S_IFLNK));
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    StateFolderEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_statefolder_e2e.moc"
