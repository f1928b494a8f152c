/*
 * Converts between QLocale and the application's Locale by way of locale names.
 */
#include "app/generated/qt/qt_locale.h"

namespace app {

std::optional<Locale> localeFromQLocale(const QLocale& locale)
{
    if (locale.language() == QLocale::C)
        return std::nullopt;
    return localeFromPosixName(locale.name().toStdString());
}

const S& loadTexts(const Locale& locale)
{
    const S& texts = S::load(locale);
    // Comes after the load, because defaultLocale answers the locale that load has just set.
    QLocale::setDefault(QLocale(QString::fromStdString(Localizations::global().defaultLocale())));
    return texts;
}

} // namespace app
