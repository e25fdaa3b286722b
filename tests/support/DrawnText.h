// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QStringList>

class QWidget;

// The contrast of text as drawn: each row's fill is the colour most of that row shows, as a gradient changes it from
// row to row; the text is the pixel that stands out from it the most.
double drawnContrast(const QImage& shot, const QRect& area);

// The buttons and labels of `top` whose text, as drawn, reads below the contrast text needs, each as "NAME R:1";
// `measured` counts the texts looked at.
QStringList faintTexts(QWidget* top, int* measured = nullptr);

// The area a widget's text is drawn in, shrunk to the widget's own bounds and clear of a button's frame.
QRect textArea(const QWidget* widget);
