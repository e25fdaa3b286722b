// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QComboBox;
class QEvent;
class QKeyEvent;
class QPushButton;
class QTimer;

namespace Ui {
class IntroWindow;
} // namespace Ui

namespace ui {

// The first-run setup wizard: a welcome, the printer to share, what sharing it means, and what the other computers
// need. It goes from page to page when told, so a page can wait for what its button set off.
class SetupWizard : public QWidget
{
    Q_OBJECT

public:
    enum Page {
        Welcome,
        Choice,
        Shared,
        Clients,
    };
    Q_ENUM(Page)

    explicit SetupWizard(QWidget* parent = nullptr);
    ~SetupWizard() override;

    QComboBox* printersPopup() const;

    // The opening: coloured buttons, the window centred in front, the first page.
    void open();
    // Never opened yet, it opens as at start-up; otherwise it comes back as it was left.
    void bringBack();
    void setVisible(bool visible) override;
    void showPage(Page page);
    // Not opened yet: still on the first page, and not shown.
    bool unopened() const;
    // On a first run nothing is selected yet, which would leave the list blank and make the page's button share
    // nothing; the first printer is offered instead, as the one the button will share.
    void offerFirstPrinter();
    // While the chosen printer is installed, the choice page's button waits.
    void setChoiceEnabled(bool enabled);
    // The third page says whether a printer is shared now.
    void setShared(bool shared);
    void setClientInstructions(const QString& text);
    void setStartAtLogin(bool on);
    // The window stands in for a missing tray, saying so, with a Quit button.
    void standInForTray(const QString& why);

signals:
    // The button of a page before the last: Get Started, then the two Next buttons.
    void pageConfirmed(ui::SetupWizard::Page page);
    void finished();
    void refreshPrintersRequested();
    void startAtLoginToggled(bool on);
    void quitRequested();

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* page(Page page) const;
    QPushButton* pageButton(Page page) const;
    Page shownPage() const;
    // Only while the choice page is in sight is the printer list looked at again.
    void updateRelisting();
    void enlargeTitles();
    void fitText();

    std::unique_ptr<Ui::IntroWindow> m_ui;
    // The third page's text for when a printer is shared.
    QString m_sharedText;
    QTimer* m_relist = nullptr;
};

} // namespace ui
