/*
 * Maps an error code to a text in two steps: the connection codes share one text, then a switch
 * gives three further codes their own. Texts are fetched per call, so they follow the current
 * language.
 */
#include "app/utils/error_message_provider.h"

#include "app/generated/qt/qs.h"

#include <algorithm>

namespace app {

std::optional<QString> ErrorMessageProvider::getErrorMessageByErrorCode(std::int64_t code)
{
    if (std::find(connectionErrorCode.begin(), connectionErrorCode.end(), code) != connectionErrorCode.end())
        return QS::current().loginError_errorConnectionNotEstablished();
    switch (code) {
    case 500000029:
        return QS::current().errorRuntimeEventMessages_errorRuntimeCertificateLocked();
    case 500000030:
        return QS::current().errorRuntimeEventMessages_errorRuntimeDeviceLocked();
    case 500000031:
        return QS::current().errorRuntimeEventMessages_errorRuntimeUserLocked();
    default:
        // 500000032, for instance, ends here, and the caller must handle the absent text.
        return std::nullopt;
    }
}

} // namespace app
