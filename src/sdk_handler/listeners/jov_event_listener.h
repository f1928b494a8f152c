#pragma once

#include "sdk_handler/event_listener.h"
#include "sdk_handler/event_stream.h"
#include "sdk_handler/model/sdk_models.h"

namespace sdk_handler {

// Pushed transactions and display messages: banners, transaction requests, transaction
// outcomes and display messages. Each state holder that needs them makes its own instance.
class JovEventListener final : public EventListener
{
public:
    JovEventListener();

    // A banner of a type other than transaction (2) or display message (0) emits nothing and
    // is logged as "Unsupported BannerType: <n>"; requests and messages without text are
    // ignored.
    void onEventReceived(const sdk_wrapper::fb_generated::EventT& event) override;

    EventStream<TransactionModel>& jovStream() noexcept { return m_requests; }
    EventStream<TransactionResult>& resultStream() noexcept { return m_results; }
    EventStream<JovBannerType>& triggerRequestStream() noexcept { return m_banners; }
    EventStream<DisplayMessageModel>& displayMessageResultStream() noexcept { return m_messages; }

private:
    EventStream<TransactionModel> m_requests;
    EventStream<TransactionResult> m_results;
    EventStream<JovBannerType> m_banners;
    EventStream<DisplayMessageModel> m_messages;
};

} // namespace sdk_handler
