/*
 * Builds the text forms of the argument, range, index and format errors. ArgumentError::toString()
 * lays out the line and asks the virtual typeName() and explanation() for the parts that differ,
 * so the range errors change their wording through those hooks and leave toString() alone.
 */
#include "common/errors.h"

namespace common {

std::string ArgumentError::toString() const
{
    std::string text = typeName();
    if (!m_name.empty())
        text += " (" + m_name + ")";
    const std::string detail = explanation();
    // With no message and no explanation the text ends here, without a dangling colon.
    if (message().empty() && detail.empty())
        return text;
    text += ": " + message();
    if (!detail.empty())
        text += ": " + detail;
    return text;
}

RangeError::RangeError(std::string name, int64_t value, int64_t start, int64_t end,
                       std::string message)
    : ArgumentError(std::move(message), std::move(name)), m_value(value), m_start(start), m_end(end)
{
}

RangeError RangeError::withMessage(std::string message)
{
    // The zeros are only placeholders: clearing m_hasValue makes explanation() return nothing, so
    // they stay out of the text, though value(), start() and end() still return 0.
    RangeError error({}, 0, 0, 0, std::move(message));
    error.m_hasValue = false;
    return error;
}

std::string RangeError::explanation() const
{
    if (!m_hasValue)
        return {};
    if (m_end < m_start)
        return "Valid value range is empty: " + std::to_string(m_value);
    return "Not in inclusive range " + std::to_string(m_start) + ".." + std::to_string(m_end) + ": "
        + std::to_string(m_value);
}

// The last valid index is length - 1: length 3 gives the range 0..2, and length 0 gives 0..-1,
// which RangeError treats as empty.
IndexError::IndexError(std::string name, int64_t index, int64_t length, std::string message)
    : RangeError(std::move(name), index, 0, length - 1, std::move(message)), m_length(length)
{
}

std::string IndexError::explanation() const
{
    // Tested first, because with no elements neither of the later texts would help: every index is
    // wrong, negative or not.
    if (m_length <= 0)
        return "no indices are valid: " + std::to_string(value());
    if (value() < 0)
        return "index must not be negative: " + std::to_string(value());
    return "index should be less than " + std::to_string(m_length) + ": " + std::to_string(value());
}

std::string FormatException::toString() const
{
    std::string text = "FormatException: " + message();
    if (m_offset)
        text += " (at offset " + std::to_string(*m_offset) + ")";
    return text;
}

} // namespace common
