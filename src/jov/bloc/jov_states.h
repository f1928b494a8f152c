#pragma once

#include <variant>

#include "jov/bloc/jov_models.h"

// Plain records without equality: every emission reaches the presentation, also one
// equal in content to the current state.
namespace jov {

struct JovInitial
{
};
struct TransactionReceived
{
    TransactionModel model;
    bool isParsed = false; // the text is one of the two JSON formats
    int32_t timeout = 0;   // seconds left for the answer
    // Shown again after a display message covered it: the answer was already sent, so
    // the buttons stay off.
    bool answered = false;
};
struct TransactionResponseLoading
{
};
struct TransactionApproved
{
};
struct TransactionFailed
{
};
struct TransactionTimeout
{
};
struct TransactionConnectionLost
{
};
struct DisplayMessageReceived
{
    DisplayMessageModel model;
};
// The user answered and the bank's answer never came, not even well after the
// transaction's own time-out: whether it was carried out is not known. Never told as a
// time-out, which would invite a second payment of one already approved.
struct TransactionOutcomeUnknown
{
};

using JovState = std::variant<JovInitial, TransactionReceived, TransactionResponseLoading, TransactionApproved,
                              TransactionFailed, TransactionTimeout, TransactionConnectionLost, DisplayMessageReceived,
                              TransactionOutcomeUnknown>;

} // namespace jov
