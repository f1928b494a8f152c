#pragma once

#include "app/init/app_init_states.h"
#include "app/main/modes/root_context.h"
#include "authentication/entities.h"

#include <functional>
#include <optional>
#include <string>

namespace app {

struct FeatureConfig;
struct ZrConfig;

// What the token mode's web-view flow is started with, taken from the configuration.
struct WebviewFlowAddresses
{
    std::string authUrl;      // token login of the user ("{userId}" filled in) or token activation; may be empty
    std::string dashboardUrl; // the tenant's web dashboard template
    std::string changePinUrl; // the first tenant's PIN-change template
    std::string certificate;  // PEM text of the identity server's trusted certificates
    std::string redirectUri;  // the identity server's redirect address
    std::optional<authentication::UserIdentifier> user; // none: a new user is activated
};

// Reads the addresses for a login of `user`, or for an activation when `user` is null.
// `readConfigFile` reads a file below the archive's configuration folder. Throws
// (common::StateError, common::ConfigException or the reader's error) naming what is missing: the
// dashboard address of the tenant, the change-PIN address of the first tenant, the redirect
// address ("iam" "redirectUri" of "zr_config.json") or the certificate file; or naming a redirect
// address that the web view cannot open (a NUL in its path) or that cannot be recognised (no
// http(s) address, or an international host name whose ASCII form is not certain: see
// webview_flow::asciiHostAddress). The redirect address is handed on as the engine writes it, an
// international host name in its ASCII form.
[[nodiscard]] WebviewFlowAddresses webviewFlowAddresses(
    const FeatureConfig& features, const ZrConfig& zr,
    const std::function<std::string(const std::string& path)>& readConfigFile, const UserDetails* user);

// Registers WebviewFlowRoute; its arguments come from openWebviewFlow. Throws
// common::StateError naming every service the flow needs that is not in the locator (the
// shell's holders among them).
void registerWebviewPages(const RootContext& context);

// Opens the token mode's only page: for a login of `user`, alone on the stack; for an
// activation (`user` null), in place of the top page. When the configuration lacks what the
// flow needs, logs why, tells the user that the sign-in cannot start (a popup over the current
// page, which stays) and returns false.
bool openWebviewFlow(const RootContext& context, const UserDetailsPtr& user);

// Token mode: the login use case of the PIN mode is not registered.
[[nodiscard]] bool isTokenMode(ServiceLocator& locator);

} // namespace app
