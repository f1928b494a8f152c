#pragma once

#include <QObject>
#include <QPointer>
#include <QWebChannel>

#include "webview_flow/web_controller.h"

namespace webview_flow {

class FlowWebPage;

// The object the pages see through the web channel. Every call is checked against the origin
// of the page that is loaded at that moment (ScriptHandlers).
class ScriptBridge final : public QObject
{
    Q_OBJECT

public:
    ScriptBridge(FlowWebPage* page, ScriptHandlers* handlers, QObject* parent = nullptr);

    // Arguments and answer travel as JSON texts; an empty answer means "no answer".
    Q_INVOKABLE QString callHandler(const QString& name, const QString& argumentsJson);

private:
    QPointer<FlowWebPage> m_page;
    ScriptHandlers* m_handlers;
};

// WebController over the flow's web page: handlers reach the pages through a web channel and a
// small script ("window.appHandlers.callHandler(name, ...args)" returns a promise of the answer).
class WebEngineController final : public WebController
{
public:
    WebEngineController(FlowWebPage* page, web_address::OriginPolicy trustedOrigins);
    ~WebEngineController() override;

    void addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler) override;
    [[nodiscard]] bool evaluateJavascript(const std::string& source) override;
    void loadUrl(const std::string& url) override;

    [[nodiscard]] ScriptHandlers& handlers() { return m_handlers; }

private:
    QPointer<FlowWebPage> m_page;
    ScriptHandlers m_handlers;
    ScriptBridge m_bridge;
    QWebChannel m_channel;
};

} // namespace webview_flow
