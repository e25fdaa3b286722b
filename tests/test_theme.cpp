// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppDelegate.h"
#include "support/DrawnText.h"
#include "support/Harness.h"
#include "ui/Contrast.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString qt6ctColours = QStringLiteral("/usr/share/qt6ct/colors");

// qt6ct's own "darker" scheme and a font larger than Qt's default, as a user picks them in its window.
bool configureQt6ct(const QString& home)
{
    if (!QDir().mkpath(home + QStringLiteral("/qt6ct")))
        return false;
    QFile conf(home + QStringLiteral("/qt6ct/qt6ct.conf"));
    if (!conf.open(QIODevice::WriteOnly))
        return false;
    conf.write("[Appearance]\n"
               "color_scheme_path=" +
               QFile::encodeName(qt6ctColours) +
               "/darker.conf\n"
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

QStringList faintTexts(QWidget* top)
{
    const QImage shot = top->grab().toImage();
    QStringList faint;
    for (QWidget* widget : top->findChildren<QWidget*>()) {
        const auto* button = qobject_cast<QPushButton*>(widget);
        const auto* label = qobject_cast<QLabel*>(widget);
        if (!widget->isVisible() || !widget->isEnabled() || (!button && !label))
            continue;
        if ((button && button->text().isEmpty()) || (label && label->text().trimmed().isEmpty()))
            continue;
        const QRect area(widget->mapTo(top, textArea(widget).topLeft()), textArea(widget).size());
        if (area.isEmpty())
            continue;
        const double ratio = drawnContrast(shot, area.intersected(shot.rect()));
        if (ratio < ui::textContrast)
            faint << QStringLiteral("%1 %2:1").arg(widget->objectName()).arg(ratio, 0, 'f', 2);
    }
    return faint;
}

} // namespace

// The app on a desktop whose palette and font come from qt6ct, loaded by Qt itself as there: its "darker" scheme and
// a large font. Every text of the wizard's pages and of the main window reads at 4.5:1 as drawn, and none is cut.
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
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqt6ct.so")))
        QSKIP("qt6ct is not installed");
    // What the scheme file says the window's colour is: proof that the palette is qt6ct's, not Qt's own.
    QVERIFY(QApplication::platformName() == QLatin1String("offscreen"));
    QCOMPARE(QApplication::palette().color(QPalette::Window), QColor(0x22, 0x20, 0x20));
    QCOMPARE(QApplication::font().pointSize(), 14);
}

void ThemeTest::wizardReadsWholeOnEveryPage()
{
    Harness h;
    h.runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(QString());
    h.runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(QString());
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(QStringLiteral("DEBUG: no USB printers\n"));
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.awakeFromNib();
    QVERIFY(h.settle());
    for (const char* next : {"startButton", "NextBtn1", "NextBtn2", "okBtn"}) {
        QWidget* wizard = h.find(QStringLiteral("IntroWindow"));
        QVERIFY(wizard && wizard->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(wizard));
        QTRY_VERIFY2(cutTexts(wizard).isEmpty(), qPrintable(next + QStringLiteral(": ") + cutTexts(wizard).join(',')));
        // A page comes in sliding; read it once it stands.
        QTRY_VERIFY2(faintTexts(wizard).isEmpty(),
                     qPrintable(next + QStringLiteral(": ") + faintTexts(wizard).join(QStringLiteral(", "))));
        auto* button = h.find<QPushButton>(QLatin1String(next));
        QVERIFY(button);
        button->click();
        QVERIFY(h.settle());
    }
}

void ThemeTest::mainWindowReadsWhole()
{
    Harness h;
    h.rememberSetupComplete(true);
    h.runner.canned[QStringLiteral("lpstat")] = FakeRunner::output(QString());
    h.runner.canned[QStringLiteral("/usr/bin/lpstat")] = FakeRunner::output(QString());
    h.runner.canned[h.services.paths.vendorBackend] = FakeRunner::output(QStringLiteral("DEBUG: no USB printers\n"));
    AppDelegate& app = h.restart();
    app.loadInterface();
    app.awakeFromNib();
    QVERIFY(h.settle());
    app.showTarnova();
    QVERIFY(h.settle());
    QWidget* window = h.find(QStringLiteral("window"));
    QVERIFY(window && window->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY2(cutTexts(window).isEmpty(), qPrintable(cutTexts(window).join(',')));
    QStringList faint = faintTexts(window);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));

    h.find<QPushButton>(QStringLiteral("settingsButton"))->click();
    QWidget* popover = h.find(QStringLiteral("popover"));
    QVERIFY(popover && popover->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(popover));
    QTRY_VERIFY2(cutTexts(popover).isEmpty(), qPrintable(cutTexts(popover).join(',')));
    faint = faintTexts(popover);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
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
