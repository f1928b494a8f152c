#pragma once

#include <string>
#include <string_view>
#include <vector>

// The plain transaction text as runs of normal and bold text. The server marks bold
// with pairs of the two characters backslash and b and a line break with backslash and
// n; nothing else in the text is read as markup, and no character of it is dropped.
namespace jov {

struct RawSegment
{
    std::string text;
    bool bold = false;

    bool operator==(const RawSegment&) const = default;
};

// Markers alternate, starting with "bold on"; an odd last marker opens bold to the end.
// Empty runs between markers are left out.
std::vector<RawSegment> formatRawMessage(std::string_view text);

} // namespace jov
