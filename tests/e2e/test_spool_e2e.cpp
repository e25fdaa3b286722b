// SPDX-License-Identifier: GPL-3.0-or-later
#include "jobs/KeptJobs.h"
#include "support/AppProcess.h"
#include "support/CupsFixture.h"
#include "support/Files.h"
#include "support/Harness.h"
#include "support/JobClient.h"
#include "support/Namespaces.h"
#include "support/Sizes.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

#include <csignal>
#include <optional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Someone without root's right to ignore permissions: nobody, and the group nogroup.
constexpr uid_t unprivileged = 65534;

// Entered in main(), before any thread runs; the reason when that failed.
QString noNamespaces;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

QStringList jobFilesIn(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("tmpPrint*"), QStringLiteral(".job-*"), QStringLiteral("job-*"),
                                QStringLiteral("incomplete-*")},
                               QDir::Files | QDir::Hidden | QDir::System);
}

bool chownTree(const QString& path, uid_t user)
{
    if (::lchown(QFile::encodeName(path).constData(), user, user) != 0)
        return false;
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return true;
    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return std::all_of(names.begin(), names.end(),
                       [&](const QString& name) { return chownTree(QDir(path).filePath(name), user); });
}

} // namespace

// The built app's spool across a kill and restarts, against a private cupsd inside private network and mount
// namespaces: a job whose bytes had all come when the app was killed, a printed job whose file could not be removed,
// and jobs that could not be kept because the state folder was full. Every test has folders of its own.
class SpoolEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void jobWhoseBytesHadAllComeWhenTheAppWasKilledPrintsOnPrintAnyway();
    void printedJobWhoseFileCouldNotBeRemovedIsNotPrintedAgain();
    void jobsThatCouldNotBeKeptPrintOnceInOrderOnceThereIsRoom();

private:
    // The spool of the user the app runs as.
    QString spoolDir() const { return m_app->tempDir() + QStringLiteral("/tarnova-%1/").arg(m_user); }
    QString keptDir() const { return m_app->keptDir(); }
    QString stateDir() const { return m_app->home() + QStringLiteral("/.local/state"); }
    QString listFile() const { return stateDir() + QStringLiteral("/Tarnova/recent-jobs.json"); }
    // The list of recent jobs as the app last wrote it.
    QJsonArray listedJobs() const;
    void sendJob(const QByteArray& job);

    CupsFixture m_cups;
    std::optional<AppProcess> m_app;
    std::unique_ptr<QTemporaryDir> m_places;
    pid_t m_heldScheduler = 0;
    QString m_mounted;
    uid_t m_user = ::getuid();
};

void SpoolEndToEndTest::initTestCase()
{
    if (!noNamespaces.isEmpty())
        QSKIP(qPrintable(noNamespaces));
    QString why;
    QVERIFY2(attachCapturePrinter(m_cups, &why), qPrintable(why));
}

void SpoolEndToEndTest::init()
{
    m_places = std::make_unique<QTemporaryDir>();
    QVERIFY(m_places->isValid());
    AppProcess& app = m_app.emplace();
    QVERIFY(app.isValid());
    app.setWorkingDirectory(m_places->path());
    writeFinishedSetup(app.settingsFile(), QStringLiteral("Capture Printer"), QStringLiteral("capture:/"),
                       QStringLiteral("CaptureTar"));
}

void SpoolEndToEndTest::cleanup()
{
    if (const pid_t scheduler = std::exchange(m_heldScheduler, 0); scheduler > 0)
        ::kill(scheduler, SIGCONT);
    if (m_app) {
        m_app->stop();
        ::chmod(QFile::encodeName(spoolDir()).constData(), 0700);
    }
    if (runTool(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("not running")))
        QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    for (const QString& name : QDir(m_cups.captureDir()).entryList(QDir::Files))
        QFile::remove(QDir(m_cups.captureDir()).filePath(name));
    if (!m_mounted.isEmpty())
        ::umount2(QFile::encodeName(std::exchange(m_mounted, QString())).constData(), MNT_DETACH);
    m_app.reset();
    m_places.reset();
    m_user = ::getuid();
}

QJsonArray SpoolEndToEndTest::listedJobs() const
{
    return QJsonDocument::fromJson(readFile(listFile())).object().value(QLatin1String("jobs")).toArray();
}

void SpoolEndToEndTest::sendJob(const QByteArray& job)
{
    JobClient client(6632, job);
    client.start();
    client.join();
    QVERIFY(client.sent());
}

void SpoolEndToEndTest::jobWhoseBytesHadAllComeWhenTheAppWasKilledPrintsOnPrintAnyway()
{
    QVERIFY(m_app->startAndAwait());
    const QByteArray job = testPattern(300000, 11);
    // Everything sent, the end of the stream not yet: the kill comes between the two.
    JobClient client(6632, job);
    client.holdOpen();
    client.start();
    QVERIFY(m_app->waitForPartialJob(job.size()));
    QTRY_VERIFY(readFile(listFile()).contains("\"receiving\""));
    QVERIFY(m_app->sendSignal(SIGKILL));
    QVERIFY(m_app->waitForFinished());
    QCOMPARE(m_app->exitStatus(), QProcess::CrashExit);
    client.release();
    client.join();

    // The next start keeps the bytes as an incomplete job, in the row the job had.
    QVERIFY(m_app->startAndAwait());
    const QString incomplete = keptDir() + jobs::KeptJobs::incompleteFileName(1);
    QTRY_VERIFY2(m_app->output().contains(QStringLiteral("partial job left by an earlier run kept as incomplete: %1 "
                                                         "(300000 bytes)\n")
                                              .arg(incomplete)),
                 qPrintable(m_app->output()));
    QCOMPARE(m_app->partialJobs(), QStringList());
    QVERIFY(readFile(incomplete) == job);
    QTRY_VERIFY2(listedJobs().size() == 1 &&
                     listedJobs().at(0).toObject().value(QLatin1String("state")).toString() == QLatin1String("kept"),
                 readFile(listFile()).constData());
    const QJsonObject listed = listedJobs().at(0).toObject();
    QCOMPARE(listed.value(QLatin1String("reason")).toString(),
             QStringLiteral("the app ended while it was being received"));
    QCOMPARE(listed.value(QLatin1String("bytes")).toInteger(), qint64(job.size()));
    QCOMPARE(listed.value(QLatin1String("address")).toString(), QStringLiteral("127.0.0.1"));
    QCOMPARE(listed.value(QLatin1String("keptFile")).toString(), incomplete);

    // It never prints by itself: a job sent now prints, alone.
    const QByteArray other = testPattern(5000, 12);
    sendJob(other);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == other);
    QCOMPARE(m_app->end().count(QStringLiteral("kept job")), 0);
    QCOMPARE(m_app->exitCode(), 0);

    // Nor after a further restart, where it is incomplete still.
    QVERIFY(m_app->startAndAwait());
    QTRY_VERIFY(m_app->output().contains(
        QStringLiteral("1 incomplete jobs from before wait in %1 until printed anyway or deleted\n").arg(keptDir())));
    const QByteArray third = testPattern(7000, 13);
    sendJob(third);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    m_app->end();
    QVERIFY(m_cups.capturedJobs() == (QList<QByteArray>{other, third}));
    QVERIFY(readFile(incomplete) == job);

    // "Print anyway" in the app's own window, started in this process over the same folders.
    Harness h;
    h.useRealCommands();
    platform::Paths& paths = h.services.paths;
    paths.tempDir = spoolDir();
    paths.keptDir = keptDir();
    paths.recentJobsFile = listFile();
    paths.settingsFile = m_app->settingsFile();
    paths.vendorBackend = QStringLiteral("/opt/velmora/backend/vusb");
    paths.installedBackend = QStringLiteral("/usr/lib/cups/backend/vusb");
    paths.carriedBackend = QFileInfo(QStringLiteral(TARNOVA_BINARY)).dir().filePath(QStringLiteral("vusb"));
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.awakeFromNib();
    QVERIFY(h.settle());
    app.statusItemClicked();
    QWidget* window = h.find(QStringLiteral("window"));
    QTRY_VERIFY(window && window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* list = h.find<QTreeView>(QStringLiteral("recentJobsList"));
    auto* retry = h.find<QPushButton>(QStringLiteral("retryJobButton"));
    auto* printAnyway = h.find<QPushButton>(QStringLiteral("printAnywayJobButton"));
    QVERIFY(list && retry && printAnyway);
    int row = -1;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        if (list->model()->index(i, 3).data().toString() ==
            QLatin1String("kept: the app ended while it was being received"))
            row = i;
    }
    QVERIFY(row >= 0);
    QCOMPARE(list->model()->rowCount(), 3);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
    QVERIFY(printAnyway->isVisible() && printAnyway->isEnabled() && !retry->isVisible());
    QTest::mouseClick(printAnyway, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 3, 30000);
    QVERIFY(m_cups.capturedJobs().last() == job);
    QTRY_COMPARE(list->model()->index(row, 3).data().toString(), QStringLiteral("printed"));
    QTRY_COMPARE(jobFilesIn(keptDir()), QStringList());
}

void SpoolEndToEndTest::printedJobWhoseFileCouldNotBeRemovedIsNotPrintedAgain()
{
    // The app runs as a user of its own, so that a folder without write permission stops it.
    const QString asUser = m_places->filePath(QStringLiteral("tarnova-unprivileged"));
    QVERIFY(writeFile(asUser,
                      QStringLiteral("#!/bin/sh\nexec setpriv --reuid=%1 --regid=%1 --clear-groups -- '%2' \"$@\"\n")
                          .arg(unprivileged)
                          .arg(QStringLiteral(TARNOVA_BINARY))
                          .toUtf8(),
                      programMode));
    const QString top = QFileInfo(m_app->home()).path();
    QVERIFY(::chmod(QFile::encodeName(top).constData(), 0711) == 0);
    for (const QString& dir : {m_app->home(), m_app->tempDir(), m_app->runtimeDir()})
        QVERIFY(chownTree(dir, unprivileged));
    m_user = unprivileged;
    const QString printed = spoolDir() + QStringLiteral("tmpPrint.txt");

    QVERIFY(m_app->startAndAwait(asUser));
    m_heldScheduler = pid_t(m_cups.processId());
    QVERIFY(m_heldScheduler > 0);
    QCOMPARE(::kill(m_heldScheduler, SIGSTOP), 0);
    const QByteArray job = testPattern(40000, 21);
    sendJob(job);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(spoolDir() + QStringLiteral(".handed/tmpPrint.txt")), 20000);
    // While lpr is held the spool folder becomes read-only: lpr takes the job, its file cannot be removed.
    QCOMPARE(::chmod(QFile::encodeName(spoolDir()).constData(), 0500), 0);
    QCOMPARE(::kill(std::exchange(m_heldScheduler, 0), SIGCONT), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 1, 30000);
    QVERIFY(m_cups.capturedJobs().first() == job);
    QTRY_VERIFY(m_app->output().contains(QStringLiteral("\nPermission denied\n")));
    QVERIFY(QFile::exists(printed));
    QVERIFY(QFile::exists(spoolDir() + QStringLiteral(".handed/tmpPrint.txt")));
    m_app->end();
    QCOMPARE(m_app->exitCode(), 0);

    // The next start removes it, as the job it was has printed; it is not printed again.
    QCOMPARE(::chmod(QFile::encodeName(spoolDir()).constData(), 0700), 0);
    QVERIFY(m_app->startAndAwait(asUser));
    QTRY_VERIFY2(m_app->output().contains(
                     QStringLiteral("job removed, handed to lpr before the app last ended: %1\n").arg(printed)),
                 qPrintable(m_app->output()));
    QVERIFY(!QFile::exists(printed));
    const QByteArray next = testPattern(30000, 22);
    sendJob(next);
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 2, 30000);
    const QString lines = m_app->end();
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY(m_cups.capturedJobs() == (QList<QByteArray>{job, next}));
    QVERIFY2(!lines.contains(QStringLiteral("kept")), qPrintable(lines));
    QCOMPARE(jobFilesIn(spoolDir()), QStringList());
}

void SpoolEndToEndTest::jobsThatCouldNotBeKeptPrintOnceInOrderOnceThereIsRoom()
{
    // The state folder is a small file system of its own, nearly full: no job fits into the kept folder.
    QVERIFY(QDir().mkpath(stateDir()));
    QVERIFY(::mount("tmpfs", QFile::encodeName(stateDir()).constData(), "tmpfs", 0, "size=1m,mode=0700") == 0);
    m_mounted = stateDir();
    QVERIFY(m_app->startAndAwait());
    const QString filler = stateDir() + QStringLiteral("/filler");
    QVERIFY(writeFile(filler, QByteArray(MiB - 160 * KiB, 'f')));

    m_cups.stop();
    QList<QByteArray> jobs;
    for (int i = 0; i < 3; ++i) {
        jobs.append(testPattern(300000 + i, quint32(31 + i)));
        sendJob(jobs.last());
        QTRY_COMPARE_WITH_TIMEOUT(m_app->output().count(QStringLiteral("job cannot be kept in ")), i + 1, 20000);
    }
    QCOMPARE(jobFilesIn(keptDir()), QStringList());
    QString lines = m_app->end();
    QCOMPARE(m_app->exitCode(), 0);
    QCOMPARE(jobFilesIn(spoolDir()).size(), 3);

    // A start while the folder is still full: they wait in the spool, and are tried.
    QVERIFY(m_app->startAndAwait());
    QTRY_VERIFY(m_app->output().contains(
        QStringLiteral("3 jobs from before that could not be kept wait in %1: tried again within 5 s\n")
            .arg(spoolDir())));
    QCOMPARE(m_app->output().count(QStringLiteral("job left by an earlier run cannot be kept in ")), 3);

    // Room comes back, then the scheduler: each prints once, in the order they came.
    QVERIFY(QFile::remove(filler));
    QTRY_COMPARE_WITH_TIMEOUT(jobFilesIn(keptDir()).size(), 3, 60000);
    QCOMPARE(jobFilesIn(spoolDir()), QStringList());
    QVERIFY2(m_cups.start(), qPrintable(m_cups.error()));
    QTRY_COMPARE_WITH_TIMEOUT(m_cups.capturedJobs().size(), 3, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(jobFilesIn(keptDir()), QStringList(), 20000);
    lines = m_app->end();
    QCOMPARE(m_app->exitCode(), 0);
    QVERIFY(m_cups.capturedJobs() == jobs);
    QCOMPARE(lines.count(QStringLiteral("kept job handed to CaptureTar: ")), 3);
}

int main(int argc, char* argv[])
{
    // Before any thread: the namespaces are the process's.
    if (!enterPrivateNamespaces(&noNamespaces) && noNamespaces.isEmpty())
        noNamespaces = QStringLiteral("no private namespaces");
    QApplication app(argc, argv);
    SpoolEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_spool_e2e.moc"
