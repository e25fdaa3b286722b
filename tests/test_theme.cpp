// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "support/DrawnText.h"
#include "support/Harness.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString qt6ctColours = QStringLiteral("/usr/share/qt6ct/colors");

// A high-contrast scheme in qt6ct's file format (its colour roles in Qt's order), as a user writes one: qt6ct ships
// none.
QByteArray highContrast()
{
    const auto colours = [](const QByteArray& text) {
        return text + ", #ff000000, #ff5a5a5a, #ff3c3c3c, #ff000000, #ff282828, " + text + ", #ffffffff, " + text +
               ", #ff000000, #ff000000, #ff000000, #ffffff00, #ff000000, #ff00ffff, #ffff00ff, #ff101010, #ff000000, "
               "#ff000000, #ffffffff, #ffc0c0c0\n";
    };
    return "[ColorScheme]\nactive_colors=" + colours("#ffffffff") + "inactive_colors=" + colours("#ffffffff") +
           "disabled_colors=" + colours("#ff9a9a9a");
}

// The scheme the test runs under: qt6ct's own by name (TARNOVA_TEST_QT6CT_SCHEME, "darker" unless set), or
// "high-contrast" written into `home`.
QString schemeFile(const QString& home)
{
    const QString name = qEnvironmentVariable("TARNOVA_TEST_QT6CT_SCHEME", QStringLiteral("darker"));
    if (name != QLatin1String("high-contrast"))
        return qt6ctColours + QLatin1Char('/') + name + QStringLiteral(".conf");
    QString path = home + QStringLiteral("/qt6ct/colors/high-contrast.conf");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(highContrast()) < 0)
        return {};
    return path;
}

// The window colour a scheme file gives: the eleventh of its active colours.
QColor schemeWindow(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("active_colors="))
            return {QString::fromLatin1(line.mid(14).split(',').value(10).trimmed())};
    }
    return {};
}

QString g_scheme;

// That scheme and a font larger than Qt's default, as a user picks them in qt6ct's window.
bool configureQt6ct(const QString& home)
{
    g_scheme = schemeFile(home);
    if (g_scheme.isEmpty() || !QDir().mkpath(home + QStringLiteral("/qt6ct")))
        return false;
    QFile conf(home + QStringLiteral("/qt6ct/qt6ct.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write("[Appearance]\n"
               "color_scheme_path=" +
               QFile::encodeName(g_scheme) +
               "\n"
               "custom_palette=true\n"
               "style=Fusion\n"
               "[Fonts]\n"
               "general=\"Sans Serif,14,-1,5,50,0,0,0,0,0\"\n"
               "fixed=\"Monospace,14,-1,5,50,0,0,0,0,0\"\n");
    return conf.error() == QFileDevice::NoError;
}

// Whether a wrapped text shows all its lines inside its window.
bool fullyShown(const QLabel* text)
{
    const QWidget* top = text->window();
    return text->height() >= text->heightForWidth(text->width()) &&
           text->mapTo(top, QPoint(0, text->height())).y() <= top->height();
}

QStringList cutTexts(const QWidget* top)
{
    QStringList cut;
    for (const QLabel* label : top->findChildren<QLabel*>()) {
        if (label->isVisible() && label->wordWrap() && !label->text().trimmed().isEmpty() && !fullyShown(label))
            cut << label->objectName();
    }
    return cut;
}

// The app as it starts with no printer attached, its settings as `setupComplete` leaves them.
std::unique_ptr<Harness> startApp(bool setupComplete)
{
    auto h = std::make_unique<Harness>();
    h->rememberSetupComplete(setupComplete);
    h->runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(QString());
    h->runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(QString());
    h->runner.canned[h->services.paths.vendorBackend] = FakeRunner::output(QStringLiteral("DEBUG: no USB printers\n"));
    AppDelegate& app = h->restart();
    app.loadInterface();
    app.awakeFromNib();
    return h;
}

// A window of the app shown, every text of it whole and readable.
void readsWhole(QWidget* top)
{
    QVERIFY(top && top->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(top));
    QTRY_VERIFY2(cutTexts(top).isEmpty(),
                 qPrintable(top->objectName() + QStringLiteral(": ") + cutTexts(top).join(',')));
    // A wizard page comes in sliding; read it once it stands.
    QTRY_VERIFY2(faintTexts(top).isEmpty(),
                 qPrintable(top->objectName() + QStringLiteral(": ") + faintTexts(top).join(QStringLiteral(", "))));
}

} // namespace

// The app on a desktop whose palette and font come from qt6ct, loaded by Qt itself as there: one of its dark schemes
// (or a high-contrast one) and a large font. Every text of the wizard's pages and of the main window reads at 4.5:1 as
// drawn, and none is cut.
class ThemeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wizardReadsWholeOnEveryPage();
    void mainWindowReadsWhole();
};

void ThemeTest::initTestCase()
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so")) ||
        !QFile::exists(g_scheme))
        QSKIP("qt6ct is not installed");
    // What the scheme file says the window's colour is: proof that the palette is qt6ct's, not Qt's own.
    QVERIFY(QApplication::platformName() == QLatin1String("offscreen"));
    const QColor window = schemeWindow(g_scheme);
    QVERIFY(window.isValid());
    QCOMPARE(QApplication::palette().color(QPalette::Window), window);
    QCOMPARE(QApplication::font().pointSize(), 14);
}

void ThemeTest::wizardReadsWholeOnEveryPage()
{
    const std::unique_ptr<Harness> h = startApp(false);
    QVERIFY(h->settle());
    for (const char* next : {"startButton", "NextBtn1", "NextBtn2", "okBtn"}) {
        readsWhole(h->find(QStringLiteral("IntroWindow")));
        if (QTest::currentTestFailed())
            QFAIL(next);
        auto* button = h->find<QPushButton>(QLatin1String(next));
        QVERIFY(button);
        button->click();
        QVERIFY(h->settle());
    }
}

void ThemeTest::mainWindowReadsWhole()
{
    const std::unique_ptr<Harness> h = startApp(true);
    QVERIFY(h->settle());
    h->delegate->showTarnova();
    QVERIFY(h->settle());
    readsWhole(h->find(QStringLiteral("window")));
    if (QTest::currentTestFailed())
        return;
    h->find<QPushButton>(QStringLiteral("settingsButton"))->click();
    readsWhole(h->find(QStringLiteral("popover")));
}

int main(int argc, char** argv)
{
    // Qt picks the palette tool before the application exists, from the environment a desktop session sets.
    static QTemporaryDir config;
    if (!config.isValid() || !configureQt6ct(config.path()))
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    qputenv("QT_QPA_PLATFORMTHEME", "qt6ct");
    QApplication app(argc, argv);
    ThemeTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_theme.moc"
