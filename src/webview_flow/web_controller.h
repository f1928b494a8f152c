#pragma once

#include <string>

#include "webview_flow/core/script_handlers.h"

namespace webview_flow {

// What the flow's state holders may do with the embedded web view. The page's implementation
// answers script calls only for pages of the trusted origins (ScriptHandlers), and runs scripts
// only on them.
class WebController
{
public:
    virtual ~WebController() = default;
    virtual void addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler) = 0;
    // Runs the script on the page on screen when that page is of a trusted origin; false, and
    // nothing runs, for any other page. The script may hold secrets (a one-time code), which
    // are meant for the trusted site alone: implementations never log it.
    [[nodiscard]] virtual bool evaluateJavascript(const std::string& source) = 0;
    virtual void loadUrl(const std::string& url) = 0;
};

} // namespace webview_flow
