// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace ui {

// Centres a top-level window, frame included, on the available area of its screen.
void centreOnScreen(QWidget* window);

// Shows a window centred, in front and active, as when the app is asked to show it.
void showCentredInFront(QWidget* window);

// Brings a window to the front as it is, restored when minimised; a hidden one is shown centred in front.
void bringToFront(QWidget* window);

// Places a popup just below `anchor`, centred on it and kept on the anchor's screen.
void placeBelow(QWidget* popup, const QWidget* anchor);

// Grows a shown window to the height its wrapped text needs at the current font, up to its screen; never shrinks it.
// Only a shown window lays out its text, so a hidden one is left as it is.
void growToText(QWidget* window);

// Keeps a window grown to its wrapped text for its life: as it is shown, and while it is shown whenever its font, the
// application's font, its language or its style changes, or a text in it asks for more room. Once per window.
void keepGrownToText(QWidget* window);

} // namespace ui
