#include "sdk_wrapper/api/logging.h"

namespace sdk_wrapper::api {

Q_LOGGING_CATEGORY(lcTransport, "corvane.sdk.transport")
Q_LOGGING_CATEGORY(lcLoader, "corvane.sdk.loader")

} // namespace sdk_wrapper::api
