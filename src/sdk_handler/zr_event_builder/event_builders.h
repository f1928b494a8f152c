#pragma once

#include <string>
#include <vector>

#include "sdk_handler/model/sdk_models.h"
#include "sdk_wrapper/fb_generated/auth_events_generated.h"
#include "sdk_wrapper/fb_generated/core_events_generated.h"

namespace sdk_handler {

// Builds the SDK start event from the start model. Raises what reading the version JSON
// raises, and common::ArgumentError when "windowsAppName" or "windowsMinorVersion" is absent.
sdk_wrapper::fb_generated::StartEventT buildStartEvent(const ZrSdkInitModel& model);

// A restart: locale, version numbers and application name.
sdk_wrapper::fb_generated::RestartEventT buildRestartEvent(const std::string& appName, const std::string& locale,
                                                           int32_t majorVersion, int32_t minorVersion,
                                                           int32_t buildNumber);

// A PIN login: the user identifier and the PIN as single characters.
sdk_wrapper::fb_generated::LoginEventT buildLoginEvent(const std::vector<std::string>& pin, const std::string& tenantId,
                                                       const std::string& userId);

// The answer to the SDK's new-PIN prompt: the current and the new PIN as single characters.
sdk_wrapper::fb_generated::ProvideSetNewPinEventT buildProvideSetNewPinEvent(const std::vector<std::string>& currentPin,
                                                                              const std::vector<std::string>& newPin);

} // namespace sdk_handler
