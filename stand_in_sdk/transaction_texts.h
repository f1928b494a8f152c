#pragma once

#include <optional>
#include <string>

namespace stand_in {

// Sample transaction texts in the three forms the bank's servers send: the older
// token-confirmation JSON ("old"), the newer JSON with metadata wrapped in an outer
// object's "data" member ("new") and anything else, shown as plain text ("plain").
// Nothing for an unknown format name.
std::optional<std::string> sampleTransaction(const std::string& format, const std::string& transactionId);

// A display-message text: keys without quotes, as the servers write it.
std::string displayMessageText(const std::string& title, const std::string& nonce, const std::string& instruction,
                               int64_t timeout);

} // namespace stand_in
