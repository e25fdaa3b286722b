// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QTranslator>

// The app's catalogue and Qt's own for the first of the locale's languages that is English or has a catalogue of
// ours, installed for as long as this lives. English is the source: it needs neither.
class Translations
{
public:
    explicit Translations(const QLocale& locale = QLocale::system());
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The language shown, as a locale name ("de_DE"); empty for English.
    QString language() const { return m_language; }

private:
    QTranslator m_app;
    QTranslator m_qt;
    QString m_language;
};
