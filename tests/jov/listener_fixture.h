#pragma once

// The transaction listener's surroundings for widget tests: an SDK side that keeps the
// holder's streams (so that a test emits what the SDK would deliver) and notes what the
// holder sends, and the texts of the sheets and dialogs.

#include "jov/bloc/jov_sdk.h"
#include "jov/ui/transaction_listener.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace jov_test {

class FakeJovSdk : public jov::JovSdk
{
public:
    void addListener(jov::JovEventStreams& listener) override { streams = &listener; }
    void removeListener(jov::JovEventStreams&) override { streams = nullptr; }
    void startTransaction(jov::JovBannerType) override { ++starts; }
    void triggerDisplayConfirmation(const jov::DisplayConfirmationRequestModel& request) override
    {
        answers.push_back(request.confirmationType);
    }

    jov::JovEventStreams* streams = nullptr;
    int starts = 0;
    std::vector<int32_t> answers;
};

// English texts for every sheet and dialog; `closed` runs when the user closes a result.
// title: one title for all four outcomes of the token panel, instead of their own.
inline jov::TransactionListener::Contents sampleContents(const std::function<void()>& closed,
                                                          const QString& title = {})
{
    jov::TransactionListener::Contents contents;
    contents.screen = {"Confirm", "Accept", "Decline", "seconds left", {}, "Close", "Waiting for the bank"};
    contents.success = {std::nullopt, "Confirmed", {}, "OK", closed};
    contents.failure = {std::nullopt, "Declined", {}, "OK", closed};
    contents.timeout = {QString("Session expired"), "Too late", {}, "OK", closed};
    contents.connectionLost = {QString("Connection Lost"), "Check your network", {}, "OK", closed};
    contents.unknown = {QString("Outcome unknown"), "Check your account", {}, "OK", closed};
    contents.tokenPanel = {"Success", "Declined", "Timeout", "Connection Lost", "Decline", "Accept",
                           "Transaction Accepted ", "Transaction declined!", "Transaction timeout!",
                           "Check your network", "Ok", "seconds", "Expiring in", "Outcome unknown",
                           "Check your account", "Waiting for the bank"};
    if (!title.isEmpty()) {
        auto& panel = contents.tokenPanel;
        panel.successTitle = panel.declinedTitle = panel.timeoutTitle = panel.connectionLostTitle = title;
    }
    return contents;
}

} // namespace jov_test
