#pragma once

#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

namespace app_auth {

// The operating system's user-authentication prompt.
class OsAuthClient
{
public:
    virtual ~OsAuthClient() = default;

    struct Options
    {
        bool useErrorDialogs = true;
        bool stickyAuth = true;
        bool sensitiveTransaction = true;
        bool biometricOnly = true;
    };

    // True when the OS confirmed the user. Raises common::Exception when the platform cannot
    // do what the options ask.
    virtual QCoro::Task<bool> authenticate(std::string reason, Options options) = 0;
    virtual QCoro::Task<bool> canCheckBiometrics() = 0;
    virtual QCoro::Task<bool> isDeviceSupported() = 0;
};

// This platform has no OS prompt the application can use: nothing is supported, and an
// authentication request fails with "not supported".
class UnsupportedOsAuthClient final : public OsAuthClient
{
public:
    QCoro::Task<bool> authenticate(std::string reason, Options options) override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> isDeviceSupported() override;
};

// The OS prompt of the platform this build is for. Linux has no biometric service the
// application can use, so there the client reports none and nothing offers biometric sign-in;
// another platform's build returns its own client here.
[[nodiscard]] std::shared_ptr<OsAuthClient> platformOsAuthClient();

} // namespace app_auth
