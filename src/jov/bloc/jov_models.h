#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The records that travel between the SDK access layer and the transaction holder.
namespace jov {

enum class JovBannerType { transaction, displayMessage };

// The outcome carried by a transaction's end event.
enum class TransactionResult { success, failure, timeOut, connectionLost };

// The user's answer; mapped to the SDK's confirmation type by confirmationTypeOf.
enum class RequestType { ok, cancel, timeout };
int32_t confirmationTypeOf(RequestType type); // ok 0, cancel 1, timeout 2

// A transaction to confirm: its text and the seconds the user has for it.
struct TransactionModel
{
    std::string text;
    int32_t timeout = 0;

    // Names the time-out and the length only: the text is the customer's payment data.
    std::string toString() const;
};

struct DisplayMessageModel
{
    std::string text;
};

struct DisplayConfirmationRequestModel
{
    int32_t confirmationType = 0;
    std::optional<std::string> text;
};

} // namespace jov
