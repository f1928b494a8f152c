#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace common {

// Two families of raised objects, kept apart as the rest of the system expects:
// an Error is a programming or input fault of a known kind (passed on unchanged
// by the event transport); an Exception is a plain failure with a message (the
// transport wraps it into an ArgumentError). Both carry the text form that the
// system shows and logs.
//
// what() is the text form, built once on the first read and never changed after, so one
// error shared by several readers (one failure completing several requests) may be read
// from any thread. (A constructor cannot build it: the text form of a subclass is not
// known yet while the base is being made.)
class WhatText
{
public:
    WhatText() = default;
    // A copy builds its own text: it may be of another type than the original (slicing).
    WhatText(const WhatText&) noexcept {}
    WhatText& operator=(const WhatText&) noexcept { return *this; }

    // The text `make` returns, made by the first caller; `fallback` when it cannot be made.
    template <typename Make>
    const char* get(const Make& make, const std::string& fallback) const noexcept
    {
        auto text = m_text.load(std::memory_order_acquire);
        if (!text) {
            try {
                auto made = std::make_shared<const std::string>(make());
                if (m_text.compare_exchange_strong(text, made, std::memory_order_acq_rel))
                    text = std::move(made);
            } catch (...) {
                return fallback.c_str();
            }
        }
        return text->c_str(); // held by m_text for the life of the object
    }

private:
    mutable std::atomic<std::shared_ptr<const std::string>> m_text;
};

class Error : public std::exception
{
public:
    explicit Error(std::string message) : m_message(std::move(message)) {}

    const std::string& message() const noexcept { return m_message; }
    // The text form, such as "Bad state: Invalid value 7 for bit flag enum SdkState".
    virtual std::string toString() const { return m_message; }
    const char* what() const noexcept override
    {
        return m_what.get([this] { return toString(); }, m_message);
    }

protected:
    // Nothing to do any more: what() builds the text on its first read. Kept for the
    // subclasses that call it at the end of their constructors.
    void rememberText() noexcept {}

private:
    std::string m_message;
    WhatText m_what;
};

class StateError : public Error
{
public:
    using Error::Error;
    std::string toString() const override { return "Bad state: " + message(); }
};

class ArgumentError : public Error
{
public:
    explicit ArgumentError(std::string message, std::string name = {})
        : Error(std::move(message)), m_name(std::move(name))
    {
    }
    const std::string& name() const noexcept { return m_name; }
    std::string toString() const override;

protected:
    virtual std::string typeName() const { return m_name.empty() ? "Invalid argument(s)" : "Invalid argument"; }
    virtual std::string explanation() const { return {}; }

private:
    std::string m_name;
};

// A value outside an allowed inclusive range [start, end].
class RangeError : public ArgumentError
{
public:
    RangeError(std::string name, int64_t value, int64_t start, int64_t end,
               std::string message = "Invalid value");
    // A range error that names no value and no bounds; its text form is
    // "RangeError: " and the message.
    static RangeError withMessage(std::string message);
    int64_t value() const noexcept { return m_value; }
    int64_t start() const noexcept { return m_start; }
    int64_t end() const noexcept { return m_end; }

protected:
    std::string typeName() const override { return "RangeError"; }
    std::string explanation() const override;

private:
    int64_t m_value;
    int64_t m_start;
    int64_t m_end;
    bool m_hasValue = true;
};

// An index at or past the length of what it indexes (a kind of range error).
class IndexError : public RangeError
{
public:
    IndexError(std::string name, int64_t index, int64_t length,
               std::string message = "Index out of range");
    int64_t index() const noexcept { return value(); }
    int64_t length() const noexcept { return m_length; }

protected:
    std::string explanation() const override;

private:
    int64_t m_length;
};

// A field read before it was ever set.
class LateInitializationError : public Error
{
public:
    explicit LateInitializationError(const std::string& field)
        : Error("Field '" + field + "' has not been initialized.")
    {
    }
    // A field that may be set only once was set a second time.
    static LateInitializationError alreadyInitialized(const std::string& field)
    {
        return LateInitializationError(Error("Field '" + field + "' has already been initialized."));
    }
    std::string toString() const override { return "LateInitializationError: " + message(); }

private:
    explicit LateInitializationError(Error&& error) : Error(std::move(error)) {}
};

// what() is built once, as for Error.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) {}

    const std::string& message() const noexcept { return m_message; }
    virtual std::string toString() const { return "Exception: " + m_message; }
    const char* what() const noexcept override
    {
        return m_what.get([this] { return toString(); }, m_message);
    }

protected:
    // As Error::rememberText: nothing to do any more.
    void rememberText() noexcept {}

private:
    std::string m_message;
    WhatText m_what;
};

// Input that is not in the expected format (malformed UTF-8, JSON and the like).
class FormatException : public Exception
{
public:
    explicit FormatException(std::string message, std::optional<int64_t> offset = std::nullopt)
        : Exception(std::move(message)), m_offset(offset)
    {
    }
    std::optional<int64_t> offset() const noexcept { return m_offset; }
    std::string toString() const override;

private:
    std::optional<int64_t> m_offset;
};

} // namespace common
