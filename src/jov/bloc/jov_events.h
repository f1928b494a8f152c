#pragma once

#include <variant>

#include "jov/bloc/jov_models.h"

namespace jov {

// Sent by the signed-in pages: true when they appear, false when they go.
struct SetOpenForTransactionEvent
{
    bool isOpen = false;
};
struct ShowTransaction
{
    TransactionModel model;
};
struct AcceptTransaction
{
};
struct DeclineTransaction
{
};
struct EmitSuccess
{
};
struct EmitFailure
{
};
// The token panel's countdown ran out. It ends a transaction the user has not answered;
// once the user answered, only the bank's end decides.
struct EmitTimeout
{
};
struct EmitConnectionLost
{
};
// The user closed an outcome or a display message, or its countdown ended.
struct TransactionCompleted
{
};
struct ShowDisplayMessage
{
    DisplayMessageModel model;
};

using JovEvent = std::variant<SetOpenForTransactionEvent, ShowTransaction, AcceptTransaction, DeclineTransaction,
                              EmitSuccess, EmitFailure, EmitTimeout, EmitConnectionLost, TransactionCompleted,
                              ShowDisplayMessage>;

} // namespace jov
