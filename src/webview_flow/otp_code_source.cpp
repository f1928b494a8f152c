#include "webview_flow/otp_code_source.h"

#include "webview_flow/core/script_handlers.h"

namespace webview_flow {

void FedOtpCodeSource::listen(CodeCallback onCode)
{
    m_onCode = std::move(onCode);
    ++m_listenCount;
}

void FedOtpCodeSource::stop()
{
    m_onCode = nullptr;
}

bool FedOtpCodeSource::deliver(const std::string& message)
{
    const auto code = findOneTimeCode(message);
    if (!m_onCode || !code)
        return false;
    // a listening serves one code; the listener starts the next one itself
    auto callback = std::move(m_onCode);
    m_onCode = nullptr;
    callback(*code);
    return true;
}

} // namespace webview_flow
