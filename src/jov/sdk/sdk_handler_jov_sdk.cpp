/*
 * Connects the holder's event streams to the SDK and translates between the two sets of types.
 * Events flow inwards: addListener gives each JovEventStreams its own SDK listener, whose four
 * streams are re-emitted as the holder's signals after conversion. Requests flow outwards through
 * the repository. The registration map ties both ends together, and an entry lasts from
 * addListener until removeListener or destruction.
 */
#include "jov/sdk/sdk_handler_jov_sdk.h"

#include <vector>

#include "sdk_handler/corvane_api.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "sdk_handler/listeners/jov_event_listener.h"

namespace jov {

namespace {

TransactionResult resultOf(sdk_handler::TransactionResult result)
{
    // There is no default label, so a compiler that checks enum switches can point out a new SDK
    // result. Until it is mapped, such a value ends as failure.
    switch (result) {
    case sdk_handler::TransactionResult::success:
        return TransactionResult::success;
    case sdk_handler::TransactionResult::timeOut:
        return TransactionResult::timeOut;
    case sdk_handler::TransactionResult::connectionLost:
        return TransactionResult::connectionLost;
    case sdk_handler::TransactionResult::failure:
        break;
    }
    return TransactionResult::failure;
}

sdk_wrapper::fb_generated::ConfirmationType confirmationOf(int32_t type)
{
    using sdk_wrapper::fb_generated::ConfirmationType;
    // 0 is accept and 2 is timeout; any other number, 1 included, is sent as cancel, so an unknown
    // code never accepts.
    switch (type) {
    case 0:
        return ConfirmationType::accept;
    case 2:
        return ConfirmationType::timeout;
    default:
        return ConfirmationType::cancel;
    }
}

} // namespace

// Members are destroyed in reverse order, so the subscriptions go before the listener whose
// streams they belong to.
struct SdkHandlerJovSdk::Registration
{
    sdk_handler::JovEventListener listener;
    std::vector<sdk_handler::Subscription> subscriptions;
};

// Both references are kept, not owned. The api must outlive this object, as the destructor still
// calls it.
SdkHandlerJovSdk::SdkHandlerJovSdk(sdk_handler::CorvaneApi& api, sdk_handler::SdkHandlerRepo& repo)
    : m_api(api)
    , m_repo(repo)
{
}

SdkHandlerJovSdk::~SdkHandlerJovSdk()
{
    // removeListener erases the entry, so the loop takes begin() afresh each time instead of
    // stepping an iterator that has become invalid.
    while (!m_registrations.empty())
        removeListener(*m_registrations.begin()->first);
}

void SdkHandlerJovSdk::addListener(JovEventStreams& streams)
{
    // operator[] inserts an empty pointer for new streams; a filled one means they are already
    // registered, and a second call must not deliver every event twice.
    auto& registration = m_registrations[&streams];
    if (registration)
        return;
    registration = std::make_unique<Registration>();
    auto& l = registration->listener;
    JovEventStreams* target = &streams;
    registration->subscriptions = {
        l.jovStream().subscribe(target, [target](const sdk_handler::TransactionModel& model) {
            emit target->transactionRequested(TransactionModel{model.text, model.timeout});
        }),
        l.resultStream().subscribe(target, [target](const sdk_handler::TransactionResult& result) {
            emit target->transactionEnded(resultOf(result));
        }),
        l.triggerRequestStream().subscribe(target, [target](const sdk_handler::JovBannerType& banner) {
            emit target->bannerArrived(banner == sdk_handler::JovBannerType::displayMessage
                                           ? JovBannerType::displayMessage
                                           : JovBannerType::transaction);
        }),
        l.displayMessageResultStream().subscribe(target, [target](const sdk_handler::DisplayMessageModel& model) {
            emit target->displayMessageArrived(DisplayMessageModel{model.text});
        }),
    };
    // Comes last, so the forwarding is in place before the SDK can reach the listener.
    m_api.addListener(l);
}

void SdkHandlerJovSdk::removeListener(JovEventStreams& streams)
{
    const auto it = m_registrations.find(&streams);
    if (it == m_registrations.end())
        return;
    // Forwarding is cut first, then the SDK lets go of the listener, and only then does erase
    // destroy it.
    for (auto& subscription : it->second->subscriptions)
        subscription.cancel();
    m_api.removeListener(it->second->listener);
    m_registrations.erase(it);
}

void SdkHandlerJovSdk::startTransaction(JovBannerType banner)
{
    m_repo.startTransaction(banner == JovBannerType::displayMessage ? sdk_handler::JovBannerType::displayMessage
                                                                    : sdk_handler::JovBannerType::transaction);
}

void SdkHandlerJovSdk::triggerDisplayConfirmation(const DisplayConfirmationRequestModel& request)
{
    // A request without a text is sent with an empty one.
    m_repo.triggerDisplayConfirmation({confirmationOf(request.confirmationType), request.text.value_or("")});
}

} // namespace jov
