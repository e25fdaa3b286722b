// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/SetupWizard.h"

#include "ui/FocusFrame.h"
#include "ui/NoTray.h"
#include "ui/PageTransition.h"
#include "ui/TextColor.h"
#include "ui/ToggleSwitch.h"
#include "ui/WindowPlacement.h"
#include "ui_IntroWindow.h"

#include <QAbstractItemView>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace ui {

namespace {

// A printer plugged in while the choice page is open shows up within this, without the listing running all the time.
constexpr int relistInterval = 4000;

const QColor wizardButtonColor = QColor::fromRgbF(0.49411765f, 0.28627451f, 0.76470588f, 1.0f);

// Larger than `base`, the window's own font: a font set on a widget no longer follows the application's.
void enlarge(QWidget* label, const QFont& base, qreal factor, bool bold)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * factor);
    font.setBold(bold);
    label->setFont(font);
}

} // namespace

SetupWizard::SetupWizard(QWidget* parent) : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::IntroWindow>())
{
    m_ui->setupUi(this);
    m_sharedText = m_ui->sharedText->text();
    enlargeTitles();
    if (QGuiApplication::windowIcon().isNull())
        m_ui->welcomeIcon->hide();

    // Pages are shown one at a time and only on the way forward.
    m_ui->TarnovaIntroBaseView->setCurrentWidget(m_ui->TarnovaIntroView0);

    useFocusFrame(this);
    keepGrownToText(this);
    m_ui->startButton->setAccessibleDescription(tr("Go on to choosing the printer to share"));
    m_ui->NextBtn1->setAccessibleDescription(tr("Create a print queue for the chosen printer and share it"));
    m_ui->NextBtn2->setAccessibleDescription(tr("See what to enter on the other computers"));
    m_ui->okBtn->setAccessibleDescription(tr("Finish the setup; Tarnova stays in the tray"));
    m_ui->TarnovaIntroLaunchSwitch->setAccessibleDescription(tr("Start Tarnova when you log in"));
    m_ui->printersPopup2->setAccessibleDescription(tr("The USB printers attached to this computer"));

    m_relist = new QTimer(this);
    m_relist->setInterval(relistInterval);
    connect(m_relist, &QTimer::timeout, this, [this] {
        // Not under an open list, nor while the chosen printer is being installed.
        if (!m_ui->printersPopup2->view()->isVisible() && m_ui->NextBtn1->isEnabled())
            emit refreshPrintersRequested();
    });

    connect(m_ui->startButton, &QPushButton::clicked, this, [this] { emit pageConfirmed(Welcome); });
    connect(m_ui->NextBtn1, &QPushButton::clicked, this, [this] { emit pageConfirmed(Choice); });
    connect(m_ui->NextBtn2, &QPushButton::clicked, this, [this] { emit pageConfirmed(Shared); });
    connect(m_ui->okBtn, &QPushButton::clicked, this, &SetupWizard::finished);
    connect(m_ui->refreshIntroPrintersButton, &QPushButton::clicked, this, &SetupWizard::refreshPrintersRequested);
    connect(m_ui->TarnovaIntroLaunchSwitch, &ToggleSwitch::clicked, this,
            [this] { emit startAtLoginToggled(m_ui->TarnovaIntroLaunchSwitch->isChecked()); });
}

SetupWizard::~SetupWizard() = default;

QComboBox* SetupWizard::printersPopup() const
{
    return m_ui->printersPopup2;
}

void SetupWizard::open()
{
    // On a dark palette the colour itself reads poorly; a lighter tint of it stands in.
    for (QPushButton* button : {m_ui->startButton, m_ui->NextBtn1, m_ui->NextBtn2, m_ui->okBtn})
        setReadableTextColor(button, wizardButtonColor);
    showCentredInFront(this);
    showPage(Welcome);
}

void SetupWizard::bringBack()
{
    if (unopened())
        open();
    else
        bringToFront(this);
}

void SetupWizard::showPage(Page shown)
{
    ui::showPage(m_ui->TarnovaIntroBaseView, page(shown));
    // The page's own control takes the keyboard: left to Qt, the focus of the page just hidden moves on to the next
    // control in the chain, the login switch, where a Space meant for the button would turn it on.
    QWidget* focus = shown == Choice ? static_cast<QWidget*>(m_ui->printersPopup2) : pageButton(shown);
    if (!focus->isEnabled())
        focus = pageButton(shown);
    focus->setFocus(Qt::OtherFocusReason);
    updateRelisting();
    fitText();
}

void SetupWizard::enlargeTitles()
{
    for (QWidget* title : {m_ui->welcomeTitle, m_ui->choiceTitle, m_ui->sharedTitle, m_ui->clientsTitle})
        enlarge(title, font(), 1.5, true);
    // Large enough to read off and copy onto another computer.
    enlarge(m_ui->TarnovaIntroOtherInstallLbl, font(), 1.15, false);
}

void SetupWizard::changeEvent(QEvent* event)
{
    // The application's font changed while the window is open (a new desktop setting): the larger texts follow.
    if (event->type() == QEvent::FontChange)
        enlargeTitles();
    QWidget::changeEvent(event);
}

void SetupWizard::fitText()
{
    // Wrapped text in a larger font needs more height than the form's minimum.
    growToText(this);
}

void SetupWizard::setVisible(bool visible)
{
    // Drawn as it is first shown, before its layout is, not at start-up: a hidden wizard draws nothing, and an image
    // this large is filled on threads of Qt's pool, which end a while later.
    if (visible && m_ui->welcomeIcon->pixmap().isNull() && !QGuiApplication::windowIcon().isNull())
        m_ui->welcomeIcon->setPixmap(QGuiApplication::windowIcon().pixmap(96, 96));
    QWidget::setVisible(visible);
}

void SetupWizard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateRelisting();
    fitText();
}

void SetupWizard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateRelisting();
}

void SetupWizard::updateRelisting()
{
    if (isVisible() && shownPage() == Choice)
        m_relist->start();
    else
        m_relist->stop();
}

bool SetupWizard::unopened() const
{
    return m_ui->TarnovaIntroBaseView->currentWidget() == m_ui->TarnovaIntroView0 && !isVisible();
}

void SetupWizard::offerFirstPrinter()
{
    QComboBox* list = m_ui->printersPopup2;
    if (list->isEnabled() && list->count() > 0 && list->currentIndex() < 0)
        list->setCurrentIndex(0);
}

void SetupWizard::setChoiceEnabled(bool enabled)
{
    // A disabled button hands its focus on down the chain, to the login switch; the list keeps it meanwhile.
    if (!enabled && m_ui->NextBtn1->hasFocus())
        m_ui->printersPopup2->setFocus(Qt::OtherFocusReason);
    m_ui->NextBtn1->setEnabled(enabled);
}

void SetupWizard::setShared(bool shared)
{
    // Without a printer nothing reaches one yet; the main window is where it is chosen later.
    const QString nothingShared = tr(
        "No printer is shared yet. Connect the printer to this computer by USB and turn it on; once setup is "
        "finished, click Tarnova's icon in the tray and choose the printer in the main window (Refresh Printers looks "
        "for it again).\n\nNext, each computer that should print here needs the shared printer added once.");
    m_ui->sharedText->setText(shared ? m_sharedText : nothingShared);
}

void SetupWizard::setClientInstructions(const QString& text)
{
    m_ui->TarnovaIntroOtherInstallLbl->setText(text);
    fitText();
}

void SetupWizard::setStartAtLogin(bool on)
{
    m_ui->TarnovaIntroLaunchSwitch->setChecked(on);
}

void SetupWizard::standInForTray(const QString& why)
{
    // The main window has Quit under Settings…; without this the wizard could only be finished or minimised.
    auto* quit = new QPushButton(tr("Quit Tarnova"), this);
    quit->setObjectName(QStringLiteral("noTrayQuitButton"));
    connect(quit, &QPushButton::clicked, this, &SetupWizard::quitRequested);
    ui::standInForTray(this, why, quit);
}

void SetupWizard::keyPressEvent(QKeyEvent* event)
{
    // Outside a dialog nothing presses the default button: Return in the list or on the switch comes here.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            QPushButton* button = pageButton(shownPage());
            if (button->isEnabled())
                button->click();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

SetupWizard::Page SetupWizard::shownPage() const
{
    for (Page shown : {Welcome, Choice, Shared})
        if (m_ui->TarnovaIntroBaseView->currentWidget() == page(shown))
            return shown;
    return Clients;
}

QPushButton* SetupWizard::pageButton(Page page) const
{
    switch (page) {
    case Welcome:
        return m_ui->startButton;
    case Choice:
        return m_ui->NextBtn1;
    case Shared:
        return m_ui->NextBtn2;
    case Clients:
        break;
    }
    return m_ui->okBtn;
}

QWidget* SetupWizard::page(Page page) const
{
    switch (page) {
    case Welcome:
        return m_ui->TarnovaIntroView0;
    case Choice:
        return m_ui->TarnovaIntroView1;
    case Shared:
        return m_ui->TarnovaIntroView2;
    case Clients:
        break;
    }
    return m_ui->TarnovaIntroView3;
}

} // namespace ui
