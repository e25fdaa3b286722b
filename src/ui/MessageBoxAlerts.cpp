// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBoxAlerts.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace ui {

// Puts the alert in an application-modal warning box; exec() runs its own event loop, so the call
// returns only once the user has dismissed it.
void MessageBoxAlerts::show(const QString& message, const QString& informativeText)
{
    QMessageBox box;
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QCoreApplication::translate("MessageBoxAlerts", "Tarnova"));
    box.setText(message);
    box.setInformativeText(informativeText);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

} // namespace ui
