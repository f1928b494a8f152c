#pragma once

#include "common/config_record.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace app {

// "colors_config.json": 25 colours, each the text of an integer (decimal, or "0x" and
// hexadecimal digits) read as a 32-bit ARGB value. Reading the file only requires texts;
// a text becomes a colour where a screen uses it (argbFromText), and fails there.
struct ColorConfig : common::config_json::FieldRecord<ColorConfig>
{
    static constexpr std::string_view kName = "ColorConfig";
    static constexpr const char* kFileName = "colors_config.json";

    std::string primaryColor;
    std::string primaryLight;
    std::string secondaryColor;
    std::string backgroundColor;
    std::string activeBtnColor;
    std::string inactiveBtnColor;
    std::string activeBtnTextColor;
    std::string inactiveBtnTextColor;
    std::string primaryTextColor;
    std::string secondaryTextColor;
    std::string errorTextColor;
    std::string greenColor;
    std::string redColor;
    std::string deviceScreenBlackColor;
    std::string activeForegroundBtnColor;
    std::string inactiveForegroundBtnColor;
    std::string pinBorderColor;
    std::string activePrimaryBtnColor;
    std::string inactivePrimaryBtnColor;
    std::string activeTxtBtnColor;
    std::string inactiveTxtBtnColor;
    std::string grey40;
    std::string updateNecessarybackground;
    std::string updateNecessaryIcon;
    std::string updateNecessaryText;

    struct Key
    {
        const char* name;
        std::string ColorConfig::*field;
    };
    // The keys in record order; every one is required.
    static const std::array<Key, 25> kKeys;

    // The ARGB value of a colour text: the whole text as an integer, optionally signed,
    // in decimal or as "0x" and hexadecimal digits; its low 32 bits, alpha in the top
    // byte. Anything else ("#FF144B3C", blanks, an empty text, more than 64 bits) is a
    // common::FormatException.
    [[nodiscard]] static std::uint32_t argbFromText(std::string_view text);

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        for (const Key& key : kKeys)
            visit(key.name, key.field);
    }

    bool operator==(const ColorConfig&) const = default;

    static const ColorConfig& instance() { return common::config_json::ProcessWide<ColorConfig>::get(); }
};

} // namespace app
