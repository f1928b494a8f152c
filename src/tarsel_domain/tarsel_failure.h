#pragma once

#include "tarsel_data/page_config_model.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarsel_domain {

// The answer page carried an error record in its "errJson" element.
struct BackendFailure
{
    tarsel_data::JsonErrorModel error;
    bool operator==(const BackendFailure&) const = default;
};

// The SDK reported the request as timed out.
struct HttpRequestTimeoutFailure
{
    bool operator==(const HttpRequestTimeoutFailure&) const = default;
};

// Any other failed step; the message is an error's text and never carries form content.
struct EventFailure
{
    std::optional<std::string> message;
    bool operator==(const EventFailure&) const = default;
};

using TarselFailure = std::variant<BackendFailure, HttpRequestTimeoutFailure, EventFailure>;

// The results of the PIN step and of a device trigger.
struct PinResult
{
    std::vector<tarsel_data::TarselDeviceModel> devices;
    bool isLetterFlow = false;
};

struct SendTransactionResponseResult
{
    std::string transactionStatus;
    std::string transactionTimeout;
    std::string deviceTimeout;
};

} // namespace tarsel_domain
