/*
 * Fills the SDK's start, restart, login and new-PIN events from plain application values. The
 * start event is the one that can be refused here: its version data comes from JSON text, so
 * absent or oversized values throw before an event is assembled. The other builders copy their
 * arguments across unchecked.
 */
#include "sdk_handler/zr_event_builder/event_builders.h"

#include <limits>

#include "common/errors.h"
#include "sdk_handler/model/app_version.h"

namespace sdk_handler {

namespace fb = sdk_wrapper::fb_generated;

namespace {

// Narrows a 64-bit number from the version JSON, with the key naming the culprit in the error.
// 2147483647 passes; 2147483648 throws instead of wrapping to a negative version.
int32_t versionNumber(int64_t value, const char* key)
{
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        throw common::RangeError(key, value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    return static_cast<int32_t>(value);
}

} // namespace

fb::StartEventT buildStartEvent(const ZrSdkInitModel& model)
{
    const AppVersion version = AppVersion::fromJsonText(model.appVersionJson);
    // Both checks must precede the dereferences below. They test for presence, so a minor version
    // of 0 is accepted; if both values are absent, the error names this one.
    if (!version.windowsMinorVersion)
        throw common::ArgumentError("Null check operator used on a null value", "windowsMinorVersion");
    if (!version.windowsAppName)
        throw common::ArgumentError("Null check operator used on a null value", "windowsAppName");
    fb::VersionT sdkVersion;
    sdkVersion.majorVersion = versionNumber(version.majorVersion, "majorVersion");
    sdkVersion.platformSpecificMinorVersion = versionNumber(*version.windowsMinorVersion, "windowsMinorVersion");
    sdkVersion.buildNo = versionNumber(version.buildNumber, "buildNumber");

    fb::StartEventT event;
    event.locale = version.locale;
    event.version = sdkVersion;
    event.appName = *version.windowsAppName;
    event.zrConfig = model.zrConfig;
    event.ruxCerts = model.ruxTrustedCertificates;
    event.sdkConfig = model.sdkConfig;
    event.iamCerts = model.iamTrustedCertificates;
    event.vistralCerts = model.vistralServiceCertificates;
    return event;
}

fb::RestartEventT buildRestartEvent(const std::string& appName, const std::string& locale, int32_t majorVersion,
                                   int32_t minorVersion, int32_t buildNumber)
{
    fb::RestartEventT event;
    event.locale = locale;
    // Filled by position: major, minor, build. Swapping two of these integers would still compile,
    // so keep the order in step with VersionT.
    event.version = fb::VersionT{majorVersion, minorVersion, buildNumber, std::nullopt};
    event.appName = appName;
    return event;
}

fb::LoginEventT buildLoginEvent(const std::vector<std::string>& pin, const std::string& tenantId,
                                const std::string& userId)
{
    fb::LoginEventT event;
    // The tenant comes first in the table, although the user id is the more prominent value;
    // swapped arguments would compile unnoticed.
    event.userIdentifier = fb::UserIdentifierT{tenantId, userId};
    event.pinCharacters = pin;
    return event;
}

fb::ProvideSetNewPinEventT buildProvideSetNewPinEvent(const std::vector<std::string>& currentPin,
                                                      const std::vector<std::string>& newPin)
{
    fb::ProvideSetNewPinEventT event;
    event.currentPinCharacters = currentPin;
    event.newPinCharacters = newPin;
    return event;
}

} // namespace sdk_handler
