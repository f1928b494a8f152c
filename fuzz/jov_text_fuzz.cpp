// Reads fuzzed text as a transaction text and as a display-message text, and asks the
// parser every question the screens ask. Nothing may throw or crash; the plain-text
// reading must keep every character that is not part of a marker.

#include "jov/utils/debug_log.h"
#include "jov/utils/display_message_text.h"
#include "jov/utils/raw_message_format.h"
#include "jov/utils/transaction_json_parser.h"
#include "jov/utils/transaction_value_format.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const bool silenced = [] {
        jov::setDebugLogSink(nullptr);
        return true;
    }();
    (void)silenced;

    static jov::TransactionJsonParser english([] { return std::string("en_US"); });
    static jov::TransactionJsonParser german([] { return std::string("de_DE"); });
    for (jov::TransactionJsonParser* parser : {&english, &german}) {
        const bool parsed = parser->fetchAndParseJson(text);
        if (parsed == (parser->format() == jov::Status::plainText))
            __builtin_trap();
        (void)parser->getHeaderString();
        (void)parser->getSubTitleString();
        for (int row = -1; row <= parser->rowCount(); ++row) {
            (void)parser->getKeyTextFromFinalArray(row);
            (void)parser->getValueTextFromFinalArray(row);
            (void)parser->getFontColour(row);
            (void)parser->getFontSize(row);
        }
        if (const auto& model = parser->tokenConfirmationTransaction()) {
            if (jov::TokenConfirmationTransaction::fromJson(nlohmann::json::parse(model->toJson().dump())) != *model)
                __builtin_trap();
        }
    }

    const auto fields = jov::DisplayMessageFields::read(text);
    (void)fields;

    size_t kept = 0;
    for (const auto& segment : jov::formatRawMessage(text))
        kept += segment.text.size();
    size_t markers = 0;
    for (size_t i = 0; i + 1 < size; ++i) {
        if (text[i] == '\\' && (text[i + 1] == 'b' || text[i + 1] == 'n')) {
            markers += text[i + 1] == 'b' ? 2 : 1; // a line-break marker leaves one character
            ++i;
        }
    }
    if (kept != size - markers)
        __builtin_trap();

    (void)jov::formatTransactionDate(text);
    (void)jov::colorFromString(text);
    if (const auto amount = jov::formatAmountDigits(text, static_cast<int64_t>(size % 23) - 1)) {
        if (amount->empty())
            __builtin_trap();
    }
    return 0;
}
