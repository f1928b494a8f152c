#pragma once

#include <functional>
#include <string>

namespace webview_flow {

// The host's text-message listener that reports one-time codes (4 to 6 digits).
class OtpCodeSource
{
public:
    using CodeCallback = std::function<void(const std::string& code)>;

    virtual ~OtpCodeSource() = default;
    // Starts listening for the next code, replacing an earlier listening.
    virtual void listen(CodeCallback onCode) = 0;
    // Ends the listening; no callback runs afterwards.
    virtual void stop() = 0;
};

// A source fed from outside: this platform has no text-message service, so the codes come from
// whoever holds the source (tests, a developer tool).
class FedOtpCodeSource final : public OtpCodeSource
{
public:
    void listen(CodeCallback onCode) override;
    void stop() override;

    // Passes the code found in the message to the listener; false when nobody listens or the
    // message holds no code.
    bool deliver(const std::string& message);
    [[nodiscard]] bool isListening() const { return static_cast<bool>(m_onCode); }
    [[nodiscard]] int listenCount() const { return m_listenCount; }

private:
    CodeCallback m_onCode;
    int m_listenCount = 0;
};

} // namespace webview_flow
