/*
 * Splits marked text into runs in one pass, collecting characters until a bold marker or the end
 * closes the run.
 */
#include "jov/utils/raw_message_format.h"

namespace jov {

std::vector<RawSegment> formatRawMessage(std::string_view text)
{
    std::vector<RawSegment> segments;
    std::string current;
    bool bold = false;
    const auto flush = [&] {
        if (!current.empty())
            segments.push_back({std::move(current), bold});
        // A moved-from string has unspecified content, so it is cleared before the next run uses
        // it.
        current.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'b') {
            flush();
            bold = !bold;
            ++i;
        } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            current += '\n';
            ++i;
        } else {
            current += text[i];
        }
    }
    flush();
    return segments;
}

} // namespace jov
