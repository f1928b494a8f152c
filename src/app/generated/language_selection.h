#pragma once

#include "app/generated/locale_name.h"

#include <optional>
#include <span>
#include <string>

namespace app {

// The interface language, a bare language code taken from the configured supported languages:
// the first of them whose code equals the system's language (both in their current form), else
// the configured default language if it is among them, else the first of them. Without a
// system language (the desktop runs under "C" or "POSIX") the default or the first is taken.
// None only when no language is configured at all.
std::optional<std::string> resolveInterfaceLanguage(const std::optional<Locale>& systemLocale,
                                                    std::span<const std::string> supportedLanguages,
                                                    const std::optional<std::string>& defaultLanguage);

} // namespace app
