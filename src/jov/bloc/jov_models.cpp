/*
 * Turns the user's answer into the SDK's confirmation number and describes a transaction without
 * revealing its text.
 */
#include "jov/bloc/jov_models.h"

namespace jov {

int32_t confirmationTypeOf(RequestType type)
{
    switch (type) {
    case RequestType::ok:
        return 0;
    case RequestType::cancel:
        return 1;
    case RequestType::timeout:
        return 2;
    }
    // A value outside the enumerators counts as cancel.
    return 1;
}

std::string TransactionModel::toString() const
{
    return "TransactionModel(timeout: " + std::to_string(timeout) + ", text: " + std::to_string(text.size()) +
           " characters)";
}

} // namespace jov
