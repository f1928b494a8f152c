/*
 * Sorts pushed SDK events into four typed streams by trying one cast after another, so an event
 * ends in the first branch that fits. The streams queue their values, so subscribers run on a
 * later turn of the event loop and not inside this call.
 */
#include "sdk_handler/listeners/jov_event_listener.h"

#include <QLoggingCategory>

#include "sdk_wrapper/fb_generated/enum_info.h"
#include "sdk_wrapper/fb_generated/transaction_events_generated.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;

Q_LOGGING_CATEGORY(lcJov, "corvane.sdk_handler.jov", QtInfoMsg)

JovEventListener::JovEventListener()
    : EventListener({typeid(fb::TriggerBannerEventT), typeid(fb::DisplayConfirmationRequestEventT),
                     typeid(fb::TransactionEndEventT), typeid(fb::DisplayMessageEventT)})
{
}

void JovEventListener::onEventReceived(const fb::EventT& event)
{
    if (const auto* banner = dynamic_cast<const fb::TriggerBannerEventT*>(&event)) {
        switch (banner->bannerType) {
        case fb::BannerType::transaction:
            m_banners.add(JovBannerType::transaction);
            break;
        case fb::BannerType::displayMessage:
            m_banners.add(JovBannerType::displayMessage);
            break;
        default:
            qCWarning(lcJov) << "Unsupported BannerType:" << fb::enumValue(banner->bannerType);
            break;
        }
    } else if (const auto* request = dynamic_cast<const fb::DisplayConfirmationRequestEventT*>(&event)) {
        // Presence is tested before emptiness because the text is dereferenced in both the test
        // and the model.
        if (request->transactionInformation && !request->transactionInformation->empty())
            m_requests.add(TransactionModel{*request->transactionInformation, request->timerValue});
    } else if (const auto* end = dynamic_cast<const fb::TransactionEndEventT*>(&event)) {
        // Unlike requests and messages, an end event is not filtered: each one adds a result,
        // mapped from the status number.
        m_results.add(transactionResultFromStatus(fb::enumValue(end->status)));
    } else if (const auto* message = dynamic_cast<const fb::DisplayMessageEventT*>(&event)) {
        if (message->messageInformation && !message->messageInformation->empty())
            m_messages.add(DisplayMessageModel{*message->messageInformation});
    }
}

} // namespace sdk_handler
