/*
 * Keeps either a value or a failure in one std::variant, with index 0 for the value and index 1
 * for the failure. T and F must be different types, or the two converting constructors would
 * clash.
 */
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace common {

// Failure-or-result: the value that use cases, repositories and the event
// transport return instead of raising for an expected failure.
template <typename T, typename F>
class [[nodiscard]] Result
{
public:
    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result fail(F failure) { return Result(std::in_place_index<1>, std::move(failure)); }

    // Left implicit so that a function returning a Result can simply return a plain value or a
    // plain failure.
    Result(T value) : m_value(std::in_place_index<0>, std::move(value)) {}        // NOLINT
    Result(F failure) : m_value(std::in_place_index<1>, std::move(failure)) {}    // NOLINT

    bool isSuccess() const noexcept { return m_value.index() == 0; }
    bool isFailure() const noexcept { return m_value.index() == 1; }
    explicit operator bool() const noexcept { return isSuccess(); }

    // Check the case before reading. Where NDEBUG removes the assert, std::get still throws
    // std::bad_variant_access on the wrong case.
    const T& value() const& { assert(isSuccess()); return std::get<0>(m_value); }
    T& value() & { assert(isSuccess()); return std::get<0>(m_value); }
    // Moves the content out but leaves the index alone, so isSuccess() stays true afterwards.
    T&& value() && { assert(isSuccess()); return std::get<0>(std::move(m_value)); }
    const F& failure() const& { assert(isFailure()); return std::get<1>(m_value); }
    F&& failure() && { assert(isFailure()); return std::get<1>(std::move(m_value)); }

    // Calls onFailure(failure) or onSuccess(value), whichever case holds.
    template <typename OnFailure, typename OnSuccess>
    auto fold(OnFailure&& onFailure, OnSuccess&& onSuccess) const
    {
        // Both callables need results with a common type, since they meet in one conditional
        // expression.
        return isFailure() ? onFailure(failure()) : onSuccess(value());
    }

private:
    template <std::size_t I, typename V>
    Result(std::in_place_index_t<I> index, V&& v) : m_value(index, std::forward<V>(v)) {}

    std::variant<T, F> m_value;
};

} // namespace common
