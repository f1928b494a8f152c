#pragma once

#include <stdexcept>

namespace jov {

// A transaction text that does not fit the format it was read as. Never leaves the
// parser: it decides that the text is shown as plain text.
class FormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace jov
