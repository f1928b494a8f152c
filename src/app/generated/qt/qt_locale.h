#pragma once

#include "app/generated/l10n.h"
#include "app/generated/locale_name.h"

#include <QLocale>

#include <optional>

namespace app {

// The locale a QLocale stands for, by its name ("de_CH"); none for the C locale.
std::optional<Locale> localeFromQLocale(const QLocale& locale);

// Loads the texts of a locale (S::load) and makes the loaded locale Qt's default, so that
// dates and numbers formatted without naming a locale follow the interface language.
const S& loadTexts(const Locale& locale);

} // namespace app
