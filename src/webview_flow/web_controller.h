#pragma once

#include <string>

#include "webview_flow/core/script_handlers.h"

namespace webview_flow {

// What the flow's state holders may do with the embedded web view. The page's implementation
// answers script calls only for pages of the trusted origins (ScriptHandlers).
class WebController
{
public:
    virtual ~WebController() = default;
    virtual void addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler) = 0;
    // The script may hold secrets (a one-time code): implementations never log it.
    virtual void evaluateJavascript(const std::string& source) = 0;
    virtual void loadUrl(const std::string& url) = 0;
};

} // namespace webview_flow
