// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/DrawnText.h"
#include "support/Harness.h"
#include "ui/Contrast.h"
#include "ui/MainWindow.h"
#include "ui/ToggleSwitch.h"
#include "ui/TrayIcons.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QtTest>

namespace {

// Measures whether the app can be read on light and dark desktops, by contrast ratio and not by
// comparing with stored pictures. Data functions supply palettes or panel colours; each case sets
// one, waits until the widgets have taken it, and then checks either their palette colours or the
// pixels they draw. The application's palette is shared by all cases, so init() saves it and
// cleanup() puts it back. The wizard's titles are checked both ways, since a style may draw a
// button in other colours than its palette names.
const QColor wizardPurple(126, 73, 195);

// Light and dark palettes as desktops set them: the button and window colours, the rest as Qt derives them.
void addPalettes()
{
    // The columns are filled by position, so each row gives the palette first and then whether the
    // plain purple is expected on it.
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("light");
    // The factory hands over ownership of the style, and standardPalette() returns a copy that
    // outlives it.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    QTest::newRow("Fusion light") << fusion->standardPalette() << true;
    // The two colours are the button's and the window's, in that order.
    QTest::newRow("white") << QPalette(QColor(255, 255, 255), QColor(255, 255, 255)) << true;
    QTest::newRow("warm light") << QPalette(QColor(246, 245, 244), QColor(250, 250, 250)) << true;
    // Not light, though brighter than the purple: the purple reaches about 1.7:1 on this grey, and
    // even white only about 3.4:1, so a readable title has to be darker here.
    QTest::newRow("mid grey") << QPalette(QColor(140, 140, 140), QColor(150, 150, 150)) << false;
    QTest::newRow("dark grey") << QPalette(QColor(53, 53, 53), QColor(53, 53, 53)) << false;
    QTest::newRow("dark blue-grey") << QPalette(QColor(49, 54, 59), QColor(42, 46, 50)) << false;
    QTest::newRow("dark purple") << QPalette(QColor(42, 23, 64), QColor(36, 20, 54)) << false;
    QTest::newRow("black") << QPalette(QColor(0, 0, 0), QColor(0, 0, 0)) << false;
}

// Whole schemes as a desktop's palette tool hands them to the app: every role set, none derived by Qt.
void addSchemes()
{
    QTest::addColumn<QPalette>("palette");
    const auto scheme = [](QColor window, QColor text, QColor button, QColor base, QColor highlight,
                           QColor highlighted) {
        // setColor() without a group sets the active, inactive and disabled colours alike, so
        // disabled text is as strong as enabled text in these schemes.
        QPalette palette(button, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::ButtonText, text);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::AlternateBase, window);
        palette.setColor(QPalette::Highlight, highlight);
        palette.setColor(QPalette::HighlightedText, highlighted);
        palette.setColor(QPalette::Link, highlight.lighter(130));
        return palette;
    };
    QTest::newRow("dark") << scheme(QColor(49, 54, 59), QColor(239, 240, 241), QColor(59, 64, 69), QColor(35, 38, 41),
                                    QColor(61, 174, 233), QColor(252, 252, 252));
    QTest::newRow("darker") << scheme(QColor(38, 41, 44), QColor(211, 211, 211), QColor(52, 58, 62), QColor(27, 30, 32),
                                      QColor(110, 130, 150), QColor(255, 255, 255));
    // Button, window and base are the same black here, so text has to stand out without help from
    // a button's face.
    QTest::newRow("high contrast") << scheme(QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0), QColor(0, 0, 0),
                                             QColor(255, 255, 0), QColor(0, 0, 0));
}

// The icon as the tray draws it on a panel of that colour.
QImage onPanel(const QIcon& icon, const QColor& panel, int size)
{
    // The format has no alpha: the icon's transparent and soft edges are blended with the panel,
    // and a pixel read back is the colour seen.
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(panel);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

} // namespace

// Lets the enum travel in a test data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(ui::TrayVariant)

// How the app looks on light and dark desktops: the wizard's button titles, the switches, the tray icons. Real
// widgets offscreen, under the palettes a desktop sets.
class AppearanceTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void contrastIsMeasuredAsTheEyeSeesIt();
    void wizardTitlesReadOnEveryPalette_data() { addPalettes(); }
    void wizardTitlesReadOnEveryPalette();
    void wizardTitlesReadAsDrawnOnDarkSchemes_data() { addSchemes(); }
    void wizardTitlesReadAsDrawnOnDarkSchemes();
    void mainWindowTextReadsAsDrawnOnDarkSchemes_data() { addSchemes(); }
    void mainWindowTextReadsAsDrawnOnDarkSchemes();
    void switchOffStateStandsOutOnEveryPalette_data() { addPalettes(); }
    void switchOffStateStandsOutOnEveryPalette();
    void trayIconsReadOnLightAndDarkPanels_data();
    void trayIconsReadOnLightAndDarkPanels();
    void trayVariantsLookApart();

private:
    std::unique_ptr<Harness> m_h;
    QPalette m_original;
};

void AppearanceTest::init()
{
    // Saved before the harness exists, so that it is the palette from before anything this case
    // does.
    m_original = QApplication::palette();
    m_h = std::make_unique<Harness>();
    m_h->delegate->loadInterface();
}

void AppearanceTest::cleanup()
{
    // The widgets go first, so that restoring the palette does not reach widgets of the finished
    // case.
    m_h.reset();
    QApplication::setPalette(m_original);
}

void AppearanceTest::contrastIsMeasuredAsTheEyeSeesIt()
{
    // The greatest ratio there is: (1 + 0.05) / (0 + 0.05) = 21. Equal colours give 1, the least.
    QCOMPARE(ui::contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(ui::contrastRatio(wizardPurple, wizardPurple), 1.0);
    // The order of the colours must not matter, as callers pass text and background either way
    // round.
    QCOMPARE(ui::contrastRatio(Qt::white, wizardPurple), ui::contrastRatio(wizardPurple, Qt::white));
    // The purple titles on a dark grey button, as they were: about 2:1.
    QVERIFY(qAbs(ui::contrastRatio(wizardPurple, QColor(53, 53, 53)) - 2.1) < 0.1);
    // The purple's luminance is about 0.13, so white gives 1.05 / 0.18, or about 5.8: enough for
    // text.
    QVERIFY(qAbs(ui::contrastRatio(wizardPurple, Qt::white) - 5.8) < 0.1);
}

void AppearanceTest::wizardTitlesReadOnEveryPalette()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, light);
    // The wizard opens on a light desktop, which then turns to this palette, and the wizard opens again.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // Starts from a known light palette, so that the titles have to change from the plain purple
    // and do not merely start out right.
    QApplication::setPalette(fusion->standardPalette());
    m_h->delegate->openSetupWizard();
    // The first round changes the palette under the open wizard, the second opens the wizard again
    // under it. Titles must be right by either way, and a second adjustment must not shift a
    // colour that was already adjusted.
    for (int opening = 0; opening < 2; ++opening) {
        if (opening == 0)
            QApplication::setPalette(palette);
        else
            m_h->delegate->openSetupWizard();
        for (const char* name : {"startButton", "NextBtn1", "NextBtn2", "okBtn"}) {
            const auto* button = m_h->find<QPushButton>(QLatin1String(name));
            // Qt hands a new palette on to the widgets from its event loop.
            QTRY_COMPARE(button->palette().color(QPalette::Button), palette.color(QPalette::Button));
            const QColor title = button->palette().color(QPalette::ButtonText);
            const QColor background = button->palette().color(QPalette::Button);
            // 4.5:1 is the usual least contrast for text of normal size.
            QVERIFY2(ui::contrastRatio(title, background) >= 4.5,
                     qPrintable(QStringLiteral("%1: %2 on %3").arg(name, title.name(), background.name())));
            // Where the purple can be read it must stay exactly as it is. The mid grey falls in
            // neither branch, being brighter than the purple, and has to meet the contrast alone.
            if (light) {
                QCOMPARE(title, wizardPurple);
            } else if (ui::relativeLuminance(background) < ui::relativeLuminance(wizardPurple)) {
                // A lighter tint of the same purple.
                QVERIFY(ui::relativeLuminance(title) > ui::relativeLuminance(wizardPurple));
                // The purple's hue is about 266, far from where the circle wraps round, so a plain
                // difference will do. A white or grey title has hue -1 and fails.
                QVERIFY2(qAbs(title.hsvHue() - wizardPurple.hsvHue()) <= 10, qPrintable(title.name()));
            }
        }
    }
}

void AppearanceTest::wizardTitlesReadAsDrawnOnDarkSchemes()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    m_h->delegate->openSetupWizard();
    for (const char* name : {"startButton", "NextBtn1", "NextBtn2", "okBtn"}) {
        auto* button = m_h->find<QPushButton>(QLatin1String(name));
        // The default button is the one a style may paint in a colour of its own, so the
        // measurement is worth making only on a button in that state.
        QVERIFY(button && button->isDefault());
        QTRY_COMPARE(button->palette().color(QPalette::Button), palette.color(QPalette::Button));
        // A page that has not been laid out may leave its button smaller than its title needs;
        // cut-off text would spoil the measurement.
        button->resize(button->size().expandedTo(button->sizeHint()));
        const QImage shot = button->grab().toImage();
        // Measured in the picture and only where the text goes, so the colour actually painted
        // behind the title counts, not the palette's.
        const double ratio = drawnContrast(shot, textArea(button));
        QVERIFY2(ratio >= ui::textContrast, qPrintable(QStringLiteral("%1: %2:1").arg(name).arg(ratio, 0, 'f', 2)));
    }
}

void AppearanceTest::mainWindowTextReadsAsDrawnOnDarkSchemes()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    // Created after the palette is set, and shown so that its contents are laid out before they
    // are measured.
    ui::MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(window.palette().color(QPalette::Window), palette.color(QPalette::Window));
    int measured = 0;
    const QStringList failing = faintTexts(&window, &measured);
    // Without this, a window in which no text was found would pass with an empty list of failures.
    QVERIFY(measured > 0);
    QVERIFY2(failing.isEmpty(), qPrintable(failing.join(QStringLiteral(", "))));
}

void AppearanceTest::switchOffStateStandsOutOnEveryPalette()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    // The settings' switch, off as the app leaves it when there is no login item.
    auto* launch = m_h->find<ui::ToggleSwitch>(QStringLiteral("launchSwitch"));
    QVERIFY(launch && !launch->isChecked());
    QTRY_COMPARE(launch->palette().color(QPalette::Window), palette.color(QPalette::Window));
    // The sample points below are fractions of the size, so the switch needs its natural
    // proportions.
    launch->resize(launch->sizeHint());
    const QImage shot = launch->grab().toImage();
    const QColor window = launch->palette().color(QPalette::Window);
    // The track right of the knob, and the knob in the track.
    const QColor track = shot.pixelColor(shot.width() * 3 / 4, shot.height() / 2);
    // Off, the knob sits at the left end, its centre half a height in: in a 40 by 20 picture the
    // knob is read at (10, 10) and the track at (30, 10).
    const QColor knob = shot.pixelColor(shot.height() / 2, shot.height() / 2);
    // Parts that are not text need less contrast than text does: 3:1, for the track on the window
    // and for the knob on the track.
    QVERIFY2(ui::contrastRatio(track, window) >= 3.0, qPrintable(track.name() + " on " + window.name()));
    QVERIFY2(ui::contrastRatio(knob, track) >= 3.0, qPrintable(knob.name() + " on " + track.name()));

    // On, the track takes the highlight colour: the two states look apart.
    launch->setChecked(true);
    const QImage on = launch->grab().toImage();
    // Read at a quarter of the width, as the knob has left that end and uncovered the track there.
    QVERIFY(on.pixelColor(on.width() / 4, on.height() / 2) != track);
}

void AppearanceTest::trayIconsReadOnLightAndDarkPanels_data()
{
    QTest::addColumn<ui::TrayVariant>("variant");
    QTest::addColumn<QColor>("panel");
    const QList<std::pair<const char*, QColor>> panels{
        {"white", QColor(255, 255, 255)}, {"light grey", QColor(230, 230, 230)},
        {"dim grey", QColor(90, 90, 90)}, {"dark grey", QColor(45, 45, 45)},
        {"black", QColor(0, 0, 0)},       {"dark blue", QColor(30, 40, 70)}};
    const QList<std::pair<const char*, ui::TrayVariant>> variants{
        {"shared", ui::TrayVariant::Shared}, {"waiting", ui::TrayVariant::Waiting}, {"error", ui::TrayVariant::Error}};
    // Three variants on six panels make 18 rows, named such as "shared on dark blue".
    for (const auto& [variantName, variant] : variants) {
        for (const auto& [panelName, panel] : panels)
            QTest::addRow("%s on %s", variantName, panelName) << variant << panel;
    }
}

void AppearanceTest::trayIconsReadOnLightAndDarkPanels()
{
    QFETCH(ui::TrayVariant, variant);
    QFETCH(QColor, panel);
    const QIcon icon = ui::trayIcon(variant);
    QVERIFY(!icon.isNull());
    // Each size is painted anew, as an icon may have a different picture for each and thin strokes
    // fade when it is small.
    for (int size : {16, 22, 24}) {
        const QImage image = onPanel(icon, panel, size);
        // A good part of the icon stands out from the panel as clearly as text does.
        int clear = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                clear += ui::contrastRatio(image.pixelColor(x, y), panel) >= 4.5 ? 1 : 0;
        }
        // An eighth of the square, in whole numbers: 32 of 256 pixels at 16, 60 of 484 at 22, and
        // 72 of 576 at 24.
        QVERIFY2(clear >= size * size / 8,
                 qPrintable(QStringLiteral("%1 of %2 pixels at %3 px").arg(clear).arg(size * size).arg(size)));
    }
}

void AppearanceTest::trayVariantsLookApart()
{
    const QList<ui::TrayVariant> variants{ui::TrayVariant::Shared, ui::TrayVariant::Waiting, ui::TrayVariant::Error};
    for (const QColor& panel : {QColor(Qt::white), QColor(45, 45, 45)}) {
        for (qsizetype a = 0; a < variants.size(); ++a) {
            // Starting at a + 1 compares each pair once and no icon with itself: three pairs per
            // panel.
            for (qsizetype b = a + 1; b < variants.size(); ++b) {
                const QImage first = onPanel(ui::trayIcon(variants[a]), panel, 22);
                const QImage second = onPanel(ui::trayIcon(variants[b]), panel, 22);
                // Contrast sees brightness and not hue, so two icons that differ in colour alone
                // count as alike: the variants have to be told apart without colour vision.
                int differing = 0;
                for (int y = 0; y < 22; ++y) {
                    for (int x = 0; x < 22; ++x)
                        differing += ui::contrastRatio(first.pixelColor(x, y), second.pixelColor(x, y)) >= 1.5;
                }
                // About 4% of the 484 pixels, more than a few soft edge pixels would make.
                QVERIFY2(differing >= 20, qPrintable(QString::number(differing)));
            }
        }
    }
}

// Widgets need a QApplication, which this main() creates before the cases run.
QTEST_MAIN(AppearanceTest)
#include "test_appearance.moc"
