// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace platform {

Translations::Translations(const QLocale& locale)
{
    // The languages come in the user's order; one with no catalogue of ours falls through to the next, but English,
    // the source, ends the search: a user who puts it before German reads English.
    for (const QString& name : locale.uiLanguages()) {
        const QLocale language(name);
        if (language.language() == QLocale::English || language.language() == QLocale::C)
            return;
        if (!m_app.load(QStringLiteral("tarnova_") + language.name(), QStringLiteral(":/i18n"), QStringLiteral("_")))
            continue;
        QCoreApplication::installTranslator(&m_app);
        // Qt's own texts (the buttons of a message box, a list's context menu) in the same language.
        if (m_qt.load(QStringLiteral("qtbase_") + language.name(), QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                      QStringLiteral("_")))
            QCoreApplication::installTranslator(&m_qt);
        return;
    }
}

Translations::~Translations()
{
    QCoreApplication::removeTranslator(&m_qt);
    QCoreApplication::removeTranslator(&m_app);
}

} // namespace platform
