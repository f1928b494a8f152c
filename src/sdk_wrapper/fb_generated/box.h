#pragma once

#include <memory>
#include <utility>

namespace sdk_wrapper::fb_generated {

// An optional nested object form kept on the heap, for a table that (through others)
// holds itself. Copies are deep; absent compares equal to absent only.
template <typename T>
class Box
{
public:
    Box() = default;
    Box(T value) : m_value(std::make_unique<T>(std::move(value))) {} // NOLINT: reads like std::optional
    Box(const Box& other) : m_value(other.m_value ? std::make_unique<T>(*other.m_value) : nullptr) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& other)
    {
        if (this != &other)
            m_value = other.m_value ? std::make_unique<T>(*other.m_value) : nullptr;
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    Box& operator=(T value)
    {
        m_value = std::make_unique<T>(std::move(value));
        return *this;
    }

    explicit operator bool() const noexcept { return m_value != nullptr; }
    bool has_value() const noexcept { return m_value != nullptr; }
    void reset() noexcept { m_value.reset(); }
    T& operator*() const { return *m_value; }
    T* operator->() const { return m_value.get(); }

    friend bool operator==(const Box& a, const Box& b)
    {
        if (!a.m_value || !b.m_value)
            return !a.m_value && !b.m_value;
        return *a.m_value == *b.m_value;
    }

private:
    std::unique_ptr<T> m_value;
};

} // namespace sdk_wrapper::fb_generated
