#include "sdk_handler/event_stream.h"

#include <QLoggingCategory>

namespace sdk_handler::detail {

Q_LOGGING_CATEGORY(lcStream, "corvane.sdk_handler.stream", QtInfoMsg)

void reportFailedSubscriber() noexcept
{
    // What was raised is not printed: a subscriber's error text may quote the value.
    qCWarning(lcStream) << "A subscriber of an SDK event stream failed; the others go on";
}

} // namespace sdk_handler::detail
