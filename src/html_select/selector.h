#pragma once

#include <string>
#include <string_view>

namespace html_select {

// Turns one of the simple CSS selectors that server pages are read with into an XPath
// expression relative to a context node. Supported: a tag name, "#id", ".class",
// "[attr]", "[attr=value]" (value bare or in single or double quotes), compounds of
// these ("input#jsonInput", "p.note[lang=en]") and descendant chains separated by
// blanks. Tag and attribute names compare case-insensitively, as HTML's do (libxml2's
// HTML parser stores them in lower case); values compare exactly.
// Throws common::ArgumentError for anything else: selectors are the program's own
// constants, so a malformed one is a programming error, never outside input.
[[nodiscard]] std::string toXPath(std::string_view selector);

} // namespace html_select
