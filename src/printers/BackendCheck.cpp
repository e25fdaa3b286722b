// SPDX-License-Identifier: GPL-3.0-or-later
#include "printers/BackendCheck.h"

#include "exec/CommandRunner.h"
#include "exec/helper.h"
#include "platform/Diagnostics.h"
#include "platform/PlatformPaths.h"
#include "printers/BackendInstall.h"

#include <QFileInfo>

#include <utility>

namespace printers {

namespace {

// Compares an installed backend with the carried file and puts the carried one in its place when
// the two differ or none is installed. check() settles what it can from the files alone; only a
// differing target starts dpkg-query, whose answer decides later, in a callback, whether install()
// runs. install() gives the command built by backendInstallArguments() to the administrator shell
// and passes a described failure on to the caller.
void install(platform::AdministratorShell& shell, const QString& source, const QString& target, QObject* context,
             BackendCheck::Failed failed)
{
    helper::runProcessAsAdministrator(
        shell, QString::fromLatin1(platform::fixed::cp), backendInstallArguments(source, target), context,
        [failed = std::move(failed)](bool ok, const QString&, const std::optional<QString>& errorDescription) {
            // `failed` may be empty, and calling an empty std::function would throw.
            if (!ok && errorDescription && failed)
                failed(*errorDescription);
        });
}

} // namespace

BackendCheck::BackendCheck(exec::CommandRunner& runner, platform::AdministratorShell& shell,
                           std::function<void(const QString&)> diagnostic)
    : m_runner(runner), m_shell(shell), m_diagnostic(std::move(diagnostic))
{}

void BackendCheck::check(const QString& source, const QString& target, QObject* context, Failed failed)
{
    if (source.isEmpty() || !QFileInfo::exists(source))
        return;
    // A missing target has no content to compare and no package's file to spare, so it is
    // installed at once.
    if (!QFileInfo::exists(target)) {
        install(m_shell, source, target, context, std::move(failed));
        return;
    }
    // A copy cut short or left from an older version is replaced; one that cannot be read is left alone.
    if (sameContent(target, source).value_or(true))
        return;
    // A package's backend is the package manager's to keep current.
    const QString dpkgQuery = QString::fromLatin1(platform::fixed::dpkgQuery);
    // dpkg-query -S succeeds when a package owns the path, and then the file stays. The callback
    // holds the shell and copies of the other values rather than `this`, so it does not need the
    // BackendCheck to be alive.
    m_runner.start(
        dpkgQuery, {QStringLiteral("-S"), target}, context,
        [&shell = m_shell, diagnostic = m_diagnostic, dpkgQuery, source, target, context,
         failed = std::move(failed)](const exec::CommandResult& result) {
            // Silence is not taken for "no package owns it": installing then could overwrite a
            // package's file.
            if (result.timedOut) {
                if (diagnostic) {
                    diagnostic(platform::diagnosticLine({dpkgQuery, QStringLiteral("-S"), target,
                                                         QStringLiteral("gave no answer in time and was stopped")}));
                }
                return;
            }
            if (!result.succeeded())
                install(shell, source, target, context, failed);
        },
        exec::listingTimeLimit);
}

} // namespace printers
