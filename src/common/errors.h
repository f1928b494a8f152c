#pragma once

#include <cstdint>
#include <exception>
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
// what() is the text form, built when the object is made and never changed after,
// so one error shared by several readers (one failure completing several requests)
// may be read from anywhere. Every class that changes the text form calls
// rememberText() at the end of its constructors.
class Error : public std::exception
{
public:
    explicit Error(std::string message) : m_message(std::move(message)), m_what(m_message) {}

    const std::string& message() const noexcept { return m_message; }
    // The text form, such as "Bad state: Invalid value 7 for bit flag enum SdkState".
    virtual std::string toString() const { return m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    // Stores the text form as the constructor being run knows it.
    void rememberText() { m_what = toString(); }

private:
    std::string m_message;
    std::string m_what;
};

class StateError : public Error
{
public:
    explicit StateError(std::string message) : Error(std::move(message)) { rememberText(); }
    std::string toString() const override { return "Bad state: " + message(); }
};

class ArgumentError : public Error
{
public:
    explicit ArgumentError(std::string message, std::string name = {})
        : Error(std::move(message)), m_name(std::move(name))
    {
        rememberText();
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
        rememberText();
    }
    // A field that may be set only once was set a second time.
    static LateInitializationError alreadyInitialized(const std::string& field)
    {
        return LateInitializationError(Error("Field '" + field + "' has already been initialized."));
    }
    std::string toString() const override { return "LateInitializationError: " + message(); }

private:
    explicit LateInitializationError(Error&& error) : Error(std::move(error)) { rememberText(); }
};

// what() is built once, as for Error.
class Exception : public std::exception
{
public:
    explicit Exception(std::string message) : m_message(std::move(message)) { rememberText(); }

    const std::string& message() const noexcept { return m_message; }
    virtual std::string toString() const { return "Exception: " + m_message; }
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    void rememberText() { m_what = toString(); }

private:
    std::string m_message;
    std::string m_what;
};

// Input that is not in the expected format (malformed UTF-8, JSON and the like).
class FormatException : public Exception
{
public:
    explicit FormatException(std::string message, std::optional<int64_t> offset = std::nullopt)
        : Exception(std::move(message)), m_offset(offset)
    {
        rememberText();
    }
    std::optional<int64_t> offset() const noexcept { return m_offset; }
    std::string toString() const override;

private:
    std::optional<int64_t> m_offset;
};

} // namespace common
