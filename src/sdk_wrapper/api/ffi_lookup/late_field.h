#pragma once

#include <optional>
#include <string>
#include <utility>

#include "common/errors.h"

namespace sdk_wrapper::api {

// A field that starts unset and may be set once. Reading it unset or setting it twice
// raises the late-field error naming the field.
template <typename T>
class LateField
{
public:
    explicit LateField(const char* name) : m_name(name) {}

    bool isSet() const noexcept { return m_value.has_value(); }

    const T& get() const
    {
        if (!m_value)
            throw common::LateInitializationError(m_name);
        return *m_value;
    }

    void set(T value)
    {
        if (m_value)
            throw common::LateInitializationError::alreadyInitialized(m_name);
        m_value = std::move(value);
    }

    const char* name() const noexcept { return m_name; }

private:
    const char* m_name;
    std::optional<T> m_value;
};

} // namespace sdk_wrapper::api
