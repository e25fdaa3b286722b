// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QTranslator>

namespace platform {

// Installs, for as long as it lives, the app's catalogue and Qt's own for the first of the locale's languages that
// the app is shipped in, unless English comes first: English is the source and needs neither.
class Translations
{
public:
    explicit Translations(const QLocale& locale = QLocale::system());
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

private:
    QTranslator m_app;
    QTranslator m_qt;
};

} // namespace platform
