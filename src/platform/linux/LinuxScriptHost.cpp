/*
 * Takes a whole script as text, recognises it by exact match and carries out its Linux
 * counterpart: a shell line run by /bin/sh, or the listing, writing or removal of desktop files in
 * the autostart folder. execute() tries the four forms in turn and hands the match to one private
 * method, with literalBetween() pulling out the part that varies. Every path ends in a
 * ScriptOutcome that holds either a descriptor or an error. The object keeps nothing between calls
 * but its settings, and each call blocks until its work is done.
 */
#include "platform/linux/LinuxScriptHost.h"

#include "platform/DesktopEntry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSaveFile>

namespace platform {

namespace {

// These texts are compared character by character, so one changed space or letter on the sending
// side makes execute() refuse the script.
const QString administratorPrefix = QStringLiteral("do shell script \"");
const QString administratorSuffix = QStringLiteral("\" with administrator privileges");
const QString listScript = QStringLiteral("tell application \"System Events\" to get the name of every login item");
const QString makePrefix = QStringLiteral(
    "tell application \"System Events\" to make login item at end with properties {name: \"Tarnova\",path:\"");
const QString makeSuffix = QStringLiteral("\", hidden:true}");
const QString deleteScript = QStringLiteral("tell application \"System Events\" to delete login item \"Tarnova\"");
const QString itemName = QStringLiteral("Tarnova");

// pkexec's status when the user dismissed the password dialog.
constexpr int pkexecDismissed = 126;
constexpr int userCanceled = -128;

exec::ScriptOutcome failure(std::optional<int> number, const QString& message)
{
    return {std::nullopt, exec::ScriptError{number, message}};
}

exec::ScriptOutcome success(const QString& text)
{
    return {exec::ScriptDescriptor{text, std::nullopt}, std::nullopt};
}

// The text of a script literal between `prefix` and `suffix`, its escapes undone; absent unless the whole source is
// exactly that one literal.
std::optional<QString> literalBetween(const QString& source, const QString& prefix, const QString& suffix)
{
    // The length check stops one quote from serving as both the end of the prefix and the start of
    // the suffix. For the administrator form these are 17 and 31 characters, so a source of 47
    // that shares the quote is turned down.
    if (!source.startsWith(prefix) || !source.endsWith(suffix) || source.size() < prefix.size() + suffix.size())
        return std::nullopt;
    const QString inner = source.mid(prefix.size(), source.size() - prefix.size() - suffix.size());
    QString text;
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const QChar c = inner.at(i);
        // A bare quote would end the literal early, which means the source holds more than one
        // literal, so it is refused rather than run in part.
        if (c == QLatin1Char('"'))
            return std::nullopt;
        if (c == QLatin1Char('\\')) {
            // A backslash at the very end would escape the closing quote that belongs to the
            // suffix.
            if (i + 1 == inner.size())
                return std::nullopt;
            const QChar next = inner.at(++i);
            if (next != QLatin1Char('\\') && next != QLatin1Char('"'))
                return std::nullopt;
            text += next;
            continue;
        }
        text += c;
    }
    return text;
}

QStringList desktopFiles(const QDir& dir)
{
    return dir.entryList({QStringLiteral("*.desktop")}, QDir::Files | QDir::Hidden, QDir::Name);
}

DesktopEntry readEntry(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseDesktopEntry(QString::fromUtf8(file.readAll()));
}

} // namespace

LinuxScriptHost::LinuxScriptHost(ScriptHostSettings settings) : m_settings(std::move(settings)) {}

exec::ScriptOutcome LinuxScriptHost::execute(const QString& source)
{
    if (const auto line = literalBetween(source, administratorPrefix, administratorSuffix))
        return runShellLine(*line);
    if (source == listScript)
        return listLoginItems();
    if (const auto path = literalBetween(source, makePrefix, makeSuffix))
        return makeLoginItem(*path);
    if (source == deleteScript)
        return deleteLoginItem();
    return failure(std::nullopt, QStringLiteral("This script is not understood here."));
}

// Waits without a time limit, so the calling thread stands still while the password dialog is open
// and until the line has ended.
exec::ScriptOutcome LinuxScriptHost::runShellLine(const QString& line)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Keeps the messages of programs that follow the locale untranslated, as they end up in the
    // error record.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(env);
    // A command that reads its input gets end of file at once instead of waiting for input that
    // never comes.
    process.setStandardInputFile(QProcess::nullDevice());
    const QStringList shell = {QStringLiteral("/bin/sh"), QStringLiteral("-c"), line};
    const bool elevate = !m_settings.alreadyRoot;
    if (elevate)
        process.start(m_settings.pkexec, shell);
    else
        process.start(shell.first(), shell.mid(1));
    // Covers a program that cannot be started at all, such as a missing pkexec; there is no exit
    // status to report then.
    if (!process.waitForStarted(-1))
        return failure(std::nullopt, process.errorString());
    process.waitForFinished(-1);

    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString error = QString::fromUtf8(process.readAllStandardError()).trimmed();
    // Checked before the exit code, which means nothing after a crash or a kill.
    if (process.exitStatus() != QProcess::NormalExit)
        return failure(std::nullopt, error.isEmpty() ? QStringLiteral("The command was stopped.") : error);
    const int status = process.exitCode();
    if (status == 0)
        return success(output);
    // With pkexec, 126 is reported as -128. When already root, no dialog was shown, so 126 stays
    // the shell's own status and is reported as 126.
    if (elevate && status == pkexecDismissed)
        return failure(userCanceled, error.isEmpty() ? QStringLiteral("User canceled.") : error);
    return failure(status, error.isEmpty() ? QStringLiteral("The command exited with status %1.").arg(status) : error);
}

exec::ScriptOutcome LinuxScriptHost::listLoginItems()
{
    const QDir dir(m_settings.autostartDir);
    QStringList names;
    for (const QString& file : desktopFiles(dir)) {
        const DesktopEntry entry = readEntry(dir.filePath(file));
        if (entry.name && !entry.hidden)
            names.append(*entry.name);
    }
    // The names travel in the descriptor's list and its text stays empty. An empty or absent
    // folder gives an empty list, not an error.
    return {exec::ScriptDescriptor{QString(), names}, std::nullopt};
}

exec::ScriptOutcome LinuxScriptHost::makeLoginItem(const QString& path)
{
    if (!QDir().mkpath(m_settings.autostartDir))
        return failure(std::nullopt, QStringLiteral("Cannot create the folder %1.").arg(m_settings.autostartDir));
    const QString target = QDir(m_settings.autostartDir).filePath(itemName + QStringLiteral(".desktop"));
    const QString content =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n").arg(itemName, desktopExecValue(path));
    // A new file renamed into place, so a session that starts meanwhile never reads half an entry.
    QSaveFile file(target);
    // The steps stop at the first failure, and the target changes only in commit(), so an entry
    // from before survives a failed write.
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 || !file.commit())
        return failure(std::nullopt, QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()));
    return success(QString());
}

exec::ScriptOutcome LinuxScriptHost::deleteLoginItem()
{
    const QDir dir(m_settings.autostartDir);
    bool found = false;
    for (const QString& file : desktopFiles(dir)) {
        const QString path = dir.filePath(file);
        // Compares the Name= inside the file, so a renamed file is still found. The loop goes on
        // after a match and removes duplicates too.
        if (readEntry(path).name != itemName)
            continue;
        found = true;
        if (!QFile::remove(path))
            return failure(std::nullopt, QStringLiteral("Cannot remove %1.").arg(path));
    }
    // Nothing to delete is reported as an error, so the caller can tell it from a removal.
    if (!found)
        return failure(-1728, QStringLiteral("Can't get login item \"Tarnova\"."));
    return success(QString());
}

} // namespace platform
