#pragma once

#include <functional>
#include <string>

#include "webview_flow/core/script_handlers.h"

namespace webview_flow {

// What the flow's state holders may do with the embedded web view. The page's implementation
// answers script calls only from documents of the trusted origins (ScriptHandlers), and runs
// scripts only in them.
class WebController
{
public:
    virtual ~WebController() = default;
    virtual void addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler) = 0;
    // Runs the script in the document on screen when it gets there, if that document is of a
    // trusted origin, judged in the document itself; nothing runs in any other. `done` learns
    // whether it ran, now or later (never, where the web view went first). The script may hold
    // secrets (a one-time code), which are meant for the trusted site alone: implementations
    // never log it.
    virtual void evaluateJavascript(const std::string& source, std::function<void(bool ran)> done) = 0;
    virtual void loadUrl(const std::string& url) = 0;
};

} // namespace webview_flow
