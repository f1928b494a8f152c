// Locale names come from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and from the
// configuration: whatever they hold, reading them and loading texts for them must not fault.
#include "app/generated/l10n.h"
#include "app/generated/locale_name.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    (void)app::canonicalizedLocale(input);
    (void)app::shortLocale(input);
    const auto locale = app::localeFromPosixName(input);
    (void)app::systemLocale([&input](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "LANGUAGE")
            return input;
        return std::string("de_CH.UTF-8");
    });

    // A locale as the UI might hand it over: the first line the language, the rest the country.
    const auto newline = input.find('\n');
    app::Locale asked{input.substr(0, newline), std::nullopt,
                      newline == std::string::npos ? std::nullopt : std::optional(input.substr(newline + 1))};
    app::Localizations l10n;
    const app::S& texts = l10n.load(locale ? *locale : asked);
    (void)texts.loginScreen_labelLogin();
    (void)l10n.load(asked).menu_button_logout();
    return 0;
}
