#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWebChannel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "webview_flow/web_controller.h"

namespace webview_flow {

class FlowWebPage;

// The object the pages' calls reach through the web channel. The channel lives in a script
// world of its own, which the pages' scripts cannot reach: its script passes along the origin of
// the document that calls, read in that document, and each call is judged by that origin
// (ScriptHandlers).
class ScriptBridge final : public QObject
{
    Q_OBJECT

public:
    explicit ScriptBridge(ScriptHandlers* handlers, QObject* parent = nullptr);

    // Arguments and answer travel as JSON texts; an empty answer means "no answer".
    Q_INVOKABLE QString callHandler(const QString& callerOrigin, const QString& name, const QString& argumentsJson);
    // The document of `callerOrigin` sent the window to `address`, the redirect address; our
    // script stopped that navigation in the document.
    Q_INVOKABLE void askRedirect(const QString& callerOrigin, const QString& address);
    // The document refused a navigation of its own that had cut its parsing short, and got no
    // load event: its load ends only if the application ends it (FlowWebPage::documentCutShort).
    Q_INVOKABLE void reportCutShort();
    // The document took a key or a click of the user (FlowWebPage::inputTaken).
    Q_INVOKABLE void reportInputTaken();

signals:
    void redirectAsked(const QUrl& address, const QString& callerOrigin);
    void cutShort();
    void inputTaken();

private:
    ScriptHandlers* m_handlers;
};

// WebController over the flow's web page: a page calls the handlers through
// "window.appHandlers.callHandler(name, ...args)", which returns a promise of the answer.
// That function only hands the call, as text, to our script in a world of its own, which holds
// the web channel and adds the calling document's origin.
class WebEngineController final : public WebController
{
public:
    // `trustedAddresses`: the configured sites, whose documents may call the handlers and get
    // the flow's scripts.
    WebEngineController(FlowWebPage* page, const std::vector<std::string>& trustedAddresses);
    // A controller of another page of the same flow, whose documents call the same handlers as
    // `sharing`'s (a page shown over the one `sharing` serves).
    WebEngineController(FlowWebPage* page, const std::vector<std::string>& trustedAddresses,
                        const WebEngineController& sharing);
    ~WebEngineController() override;

    void addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler) override;
    void evaluateJavascript(const std::string& source, std::function<void(bool ran)> done) override;
    void loadUrl(const std::string& url) override;
    // Who carries out loadUrl; the page's own load where nobody is given.
    void setLoader(std::function<void(const QUrl& url)> loader) { m_loader = std::move(loader); }

    [[nodiscard]] ScriptHandlers& handlers() { return *m_handlers; }

private:
    WebEngineController(FlowWebPage* page, const std::vector<std::string>& trustedAddresses,
                        std::shared_ptr<ScriptHandlers> handlers);

    QPointer<FlowWebPage> m_page;
    std::function<void(const QUrl& url)> m_loader;
    std::shared_ptr<ScriptHandlers> m_handlers;
    std::vector<std::string> m_documentOrigins; // the trusted origins as documents write them
    ScriptBridge m_bridge;
    QWebChannel m_channel;
};

} // namespace webview_flow
