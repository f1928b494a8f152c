#pragma once

#include <optional>
#include <string>

#include "common/errors.h"

namespace sdk_handler {

// What repository operations raise when the SDK's answer cannot be used. Its text form is its
// message, or "SdkEventException" without one.
class SdkEventException : public common::Exception
{
public:
    SdkEventException() : common::Exception({}) { rememberText(); }
    explicit SdkEventException(std::string message) : common::Exception(std::move(message)), m_hasMessage(true)
    {
        rememberText();
    }

    bool hasMessage() const noexcept { return m_hasMessage; }
    std::string toString() const override { return m_hasMessage ? message() : "SdkEventException"; }

private:
    bool m_hasMessage = false;
};

// The SDK refuses a token activation until the application is updated. Text form
// "UnimplementedError: Handle Update Necessary".
class UpdateNecessaryError : public common::Error
{
public:
    UpdateNecessaryError();
    std::string toString() const override { return "UnimplementedError: " + message(); }
};

} // namespace sdk_handler
