// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/AppProcess.h"
#include "support/TestProcess.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Everything under `dir`, folders too.
QStringList everythingIn(const QString& dir)
{
    QStringList found;
    // Hidden takes in dot folders such as .config, and System takes in sockets, pipes and broken
    // links. Without these flags, such leftovers would not show up in the list.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next());
    // QDirIterator promises no order, and the caller compares the result with a fixed list.
    found.sort();
    return found;
}

} // namespace

// The built app's command line, run as a user runs it from a terminal with no display: what it prints, its exit
// status, and that it started nothing (no display reached, no folder or settings made).
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs this with the slot below by the _data suffix and runs that slot once for each
    // row added here.
    void answersAndStartsNothing_data();
    void answersAndStartsNothing();
};

void CommandLineTest::answersAndStartsNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("language"); // LANG, with no LC_ALL, LC_MESSAGES or LANGUAGE
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    // With no multiline option set, ^ and $ stand for the ends of the whole text, so the two
    // options must close the help. \S* accepts whatever path the program was called by.
    const QString help = QStringLiteral("^Usage: \\S*tarnova \\[options\\]\\n(.*\\n)*Options:\\n"
                                        "  -h, --help +Show this help and exit\\.\\n"
                                        "  -v, --version +Show the version and exit\\.\\n$");
    const QString version = QStringLiteral("^Tarnova \\d+\\.\\d+\\.\\d+\\n$");
    // The anchors matter: an empty pattern would be found in any output.
    const QString none = QStringLiteral("^$");
    // The pattern for a refusal in English: the reason, then the usage line. The reason is escaped
    // because it is plain text; the full stop in "Unknown option 'bogus'." would otherwise match
    // any character.
    auto refused = [](const QString& why) {
        return QStringLiteral("^tarnova: %1\\nUsage: \\S*tarnova \\[options\\]\\n$")
            .arg(QRegularExpression::escape(why));
    };

    // Values go in the order of the columns: arguments, LANG, exit status, then the patterns for
    // standard output and standard error.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << QStringLiteral("C") << 0 << help << none;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << QStringLiteral("C") << 0 << help << none;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << QStringLiteral("C") << 0 << version
                               << none;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << QStringLiteral("C") << 0 << version << none;
    // Neither -platform nor its value may be refused as an unknown option or a stray argument.
    QTest::newRow("with an option of Qt's")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--version")}
        << QStringLiteral("C") << 0 << version << none;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << QStringLiteral("C") << 2 << none
                                    << refused(QStringLiteral("Unknown option 'bogus'."));
    // The bad option wins over --help: status 2, the complaint on standard error and no help on
    // standard output.
    QTest::newRow("unknown option beside --help")
        << QStringList{QStringLiteral("--help"), QStringLiteral("-x")} << QStringLiteral("C") << 2 << none
        << refused(QStringLiteral("Unknown option 'x'."));
    QTest::newRow("an argument") << QStringList{QStringLiteral("printer")} << QStringLiteral("C") << 2 << none
                                 << refused(QStringLiteral("Unexpected argument 'printer'."));
    QTest::newRow("option of Qt's without its value")
        << QStringList{QStringLiteral("-platform")} << QStringLiteral("C") << 2 << none
        << refused(QStringLiteral("Missing value after '-platform'."));
    // In the user's language: the app's texts and Qt's own.
    const QString germanHelp = QStringLiteral("^Aufruf: \\S*tarnova \\[Optionen\\]\\n"
                                              "Gibt einen USB-Drucker vom Infobereich aus .*\\n(.*\\n)*Optionen:\\n"
                                              "  -h, --help +Diese Hilfe anzeigen und beenden\\.\\n"
                                              "  -v, --version +Die Version anzeigen und beenden\\.\\n$");
    QTest::newRow("--help in German") << QStringList{QStringLiteral("--help")} << QStringLiteral("de_DE.UTF-8") << 0
                                      << germanHelp << none;
    // Written out in full, as refused() holds the English usage line.
    QTest::newRow("an argument in French")
        << QStringList{QStringLiteral("printer")} << QStringLiteral("fr_FR.UTF-8") << 2 << none
        << QStringLiteral("^tarnova: Argument inattendu « printer »\\.\\nUtilisation : \\S*tarnova \\[options\\]\\n$");
    QTest::newRow("unknown option in Spanish")
        << QStringList{QStringLiteral("--bogus")} << QStringLiteral("es_ES.UTF-8") << 2 << none
        << QStringLiteral("^tarnova: Opción desconocida «bogus»\\.\\nUso: \\S*tarnova \\[opciones\\]\\n$");
    QTest::newRow("the version in German")
        << QStringList{QStringLiteral("--version")} << QStringLiteral("de_DE.UTF-8") << 0 << version << none;
}

void CommandLineTest::answersAndStartsNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, language);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);

    AppProcess app;
    QVERIFY(app.isValid());
    // Where the app to reach for a display, it would end at once with Qt's complaint about it.
    QProcessEnvironment environment = app.environment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // These three take precedence over LANG for messages, so a value inherited from the caller's
    // session could decide the language instead of the row.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LANG"), language);
    const ProcessResult result =
        runProcess(QStringLiteral(TARNOVA_BINARY), arguments, ProcessOptions().environment(environment).timeout(30000));
    // Checked first, since a run cut off at the 30 seconds would leave output and an exit status
    // that mean nothing.
    QVERIFY(result.finished);
    // The texts are compared before the exit status so that a failure shows what the app printed.
    QVERIFY2(QRegularExpression(output).match(result.output()).hasMatch(), qPrintable(result.output()));
    QVERIFY2(QRegularExpression(errors).match(result.errors()).hasMatch(), qPrintable(result.errors()));
    QCOMPARE(result.exitCode, exitCode);
    // No settings, spool, kept folder or socket: nothing was started.
    const QString base = QFileInfo(app.home()).absolutePath();
    // The list is exact and in sorted order: the three folders must be there and empty. A new
    // home/.config, for example, would be a fourth entry and fail the row.
    QCOMPARE(everythingIn(base), (QStringList{base + QStringLiteral("/home"), base + QStringLiteral("/run"),
                                              base + QStringLiteral("/tmp")}));
}

// The guiless main makes a QCoreApplication, so the test itself needs no display either.
QTEST_GUILESS_MAIN(CommandLineTest)

#include "test_commandline.moc"
