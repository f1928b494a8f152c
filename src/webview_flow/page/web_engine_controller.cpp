#include "webview_flow/page/web_engine_controller.h"

#include <QDebug>
#include <QFile>
#include <QWebEnginePage>

#include "webview_flow/page/flow_web_page.h"
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.webview_flow.debug=true")
Q_LOGGING_CATEGORY(lcFlow, "corvane.webview_flow", QtInfoMsg)
} // namespace

namespace webview_flow {

namespace {

constexpr const char* kBridgeName = "appBridge";

QString bridgeScript()
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channelScript.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channelScript.readAll());
    else
        qCDebug(lcFlow) << "onRunTimeError " << "the web channel script is missing";
    source += QStringLiteral(R"JS(
(function () {
  if (typeof QWebChannel === 'undefined' || window.appHandlers) return;
  var bridge = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) { resolve(channel.objects.appBridge); });
  });
  window.appHandlers = {
    callHandler: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      return bridge.then(function (b) {
        return new Promise(function (resolve) {
          b.callHandler(String(name), JSON.stringify(args), function (answer) {
            resolve(answer === '' ? undefined : JSON.parse(answer));
          });
        });
      });
    }
  };
  window.dispatchEvent(new Event('appHandlersReady'));
})();
)JS");
    return source;
}

} // namespace

ScriptBridge::ScriptBridge(FlowWebPage* page, ScriptHandlers* handlers, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_handlers(handlers)
{
}

QString ScriptBridge::callHandler(const QString& name, const QString& argumentsJson)
{
    if (!m_page)
        return {};
    const auto arguments = nlohmann::json::parse(argumentsJson.toStdString(), nullptr, false);
    if (arguments.is_discarded())
        return {};
    const auto answer = m_handlers->call(m_page->shownUrl().toString(QUrl::FullyEncoded).toStdString(), name.toStdString(),
                                         arguments);
    if (!answer)
        return {};
    return QString::fromStdString(answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

WebEngineController::WebEngineController(FlowWebPage* page, web_address::OriginPolicy trustedOrigins)
    : m_page(page)
    , m_handlers(std::move(trustedOrigins))
    , m_bridge(page, &m_handlers)
{
    m_channel.registerObject(QString::fromLatin1(kBridgeName), &m_bridge);
    page->setWebChannel(&m_channel);
    QWebEngineScript script;
    script.setName(QStringLiteral("appHandlers"));
    script.setSourceCode(bridgeScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
}

WebEngineController::~WebEngineController()
{
    if (m_page)
        m_page->setWebChannel(nullptr);
}

void WebEngineController::addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler)
{
    m_handlers.add(name, std::move(handler));
}

bool WebEngineController::evaluateJavascript(const std::string& source)
{
    // The script goes to the document on screen now: a page that commits later does not get it.
    if (!m_page || !m_handlers.trusts(m_page->shownUrl().toString(QUrl::FullyEncoded).toStdString()))
        return false;
    m_page->runJavaScript(QString::fromStdString(source));
    return true;
}

void WebEngineController::loadUrl(const std::string& url)
{
    if (m_page)
        m_page->load(QUrl(QString::fromStdString(url)));
}

} // namespace webview_flow
