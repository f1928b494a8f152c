#include "webview_flow/page/web_engine_controller.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "web_address/web_address.h"
#include "webview_flow/page/flow_web_page.h"

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.webview_flow.debug=true")
Q_LOGGING_CATEGORY(lcFlow, "corvane.webview_flow", QtInfoMsg)
} // namespace

namespace webview_flow {

namespace {

constexpr const char* kBridgeName = "appBridge";
// The world of our script that holds the web channel: it shares the document with the page's
// scripts but none of their objects, so they can neither reach the channel nor change what it
// reads of the document (its location).
constexpr quint32 kBridgeWorld = QWebEngineScript::ApplicationWorld;

// What the document compares its navigations with: the redirect address's origins as browsers
// write them, in every form isRedirectAddress takes for the same host (with and without the
// closing dot), and its path as web_address writes it, with the characters whose escaping that
// path's rule decides (web_address::canonicalPath). The browser has already read the destination
// as resourceAddress does (letter case, default port, IPv4 forms, dot segments, user information
// apart from the origin); the script writes the path by the same rule. Nothing is stopped where
// the address is none: isRedirectAddress takes nothing for it either.
nlohmann::json redirectForDocuments(const QString& redirectUri)
{
    const auto redirect = web_address::resourceAddress(redirectUri.toStdString());
    nlohmann::json documents = {{"origins", nlohmann::json::array()},
                                {"path", ""},
                                {"escaped", web_address::pathEscapedCharacters()},
                                {"decoded", web_address::pathDecodedCharacters()}};
    if (redirect) {
        documents["origins"] = redirect->documentOrigins();
        documents["path"] = redirect->path;
    }
    return documents;
}

// In our world: takes the calls the page's function hands on (text only crosses between the
// worlds), adds the origin of the document that calls, read when it calls, and hands the answer
// back under the call's number. It also stops, in the document itself, every navigation the
// document starts to the redirect address, and hands it on with the document's origin, which
// the web page judges (FlowWebPage::documentAskedForRedirect): the engine tells the application
// neither which document asked for a navigation (a frame of another site's advert may send the
// whole window on) nor whether a server or a page's script sent it on, and the address it keeps
// for the page on screen may name a page that is no longer there. The engine tells a document
// only of the navigations that it or a frame of its own origin starts. Where a navigation it
// stopped had cut the document's load short, a load that then never ends, it says so too
// (FlowWebPage::documentCutShort).
QString bridgeScript(const QString& redirectUri)
{
    QFile channelScript(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source;
    if (channelScript.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channelScript.readAll());
    else
        qCDebug(lcFlow) << "onRunTimeError " << "the web channel script is missing";
    source += QStringLiteral(R"JS(
(function () {
  // once per document: the application hands it again to a document that came without it
  if (window.corvaneBridge === true) return;
  if (typeof QWebChannel === 'undefined' || typeof qt === 'undefined') return;
  var bridge = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) { resolve(channel.objects.appBridge); });
  });
  // the application asks each document of the flow whether our script runs in it (FlowWebPage)
  window.corvaneBridge = true;
  // Each key and click the document takes says so, at most once in 100 ms: a page at work on the
  // user's keys, however slowly, is not taken for one that stopped answering (the application's
  // question waits behind the keys queued before it). Our listeners come first, on the window.
  // Only the user's own input counts: a page's script that sends itself keys or clicks while it
  // never lets go of its renderer is no page at work on the user's keys.
  var lastTaken = 0;
  var taken = function (event) {
    if (!event.isTrusted) return;
    var now = Date.now();
    if (now - lastTaken < 100) return;
    lastTaken = now;
    bridge.then(function (b) { b.reportInputTaken(); });
  };
  window.addEventListener('keydown', taken, true);
  window.addEventListener('mousedown', taken, true);
  // One press, one post: a form sent while a sending of this document is on its way (the second
  // click of a double click on the bank's "Sign in", which comes before the application's cover)
  // would replace the first, whose POST may have reached the server, with a second one. The mark
  // says that a sending which loads this window (not a dialog's form, not a script's address, not
  // one sent into a frame or another window) is out. Where a sending goes is judged as it is made,
  // with the target, method and address the engine takes for it: our submit listener comes first,
  // as the event sets out, so that none of the page's can keep it from us, but the page's may
  // still stop the sending or set where it goes, and the page may set the form's target back once
  // it has gone (a receipt sent into a frame of its own, then the form to the window). The engine
  // makes the sending right after the submit event's dispatch, in the same task and only where
  // no listener stopped it, and builds its data first, which fires "formdata" at the form (the
  // engine has read the target, method and address by then; a "formdata" listener's change of
  // them no longer counts, and ours on the window comes before any of the page's). So the
  // sending's own "formdata" is the first at its form after its submit event's dispatch ended,
  // before the task is over; one during the dispatch is the page's own reading of the form's data
  // (`new FormData`), and a stopped sending fires none. A timer would judge too late: the script
  // that called requestSubmit() may have set the target back by then. The engine fires another
  // "formdata" in a later task as the window's navigation sets out: by then the judgement is
  // made. The application clears the mark where the sending went nowhere (it refused its
  // navigation, the user chose to stay) or once its load ended with this document still on
  // screen (a failure, a stop).
  var targetOf = function (event) {
    var form = event.target;
    if (!(form instanceof HTMLFormElement)) return null;
    var by = event.submitter;
    var method = by && by.hasAttribute('formmethod') ? by.formMethod : form.method;
    if (String(method).toLowerCase() === 'dialog') return null;
    var action = by && by.hasAttribute('formaction') ? by.formAction : form.action;
    if (/^\s*javascript:/i.test(String(action))) return null;
    var target = by && by.hasAttribute('formtarget') ? by.formTarget : form.getAttribute('target');
    if (!target) {
      var base = document.querySelector('base[target]');
      target = base ? base.getAttribute('target') : '';
    }
    return String(target);
  };
  var loadsThisWindow = function (event) {
    var target = targetOf(event);
    if (target === null) return false;
    if (window.name !== '' && target === window.name) return true;
    target = target.toLowerCase();
    return target === '' || target === '_self' || window.top === window && (target === '_top' || target === '_parent');
  };
  window.corvaneSending = false;
  var making = null; // the submit event whose sending the engine is about to make
  window.addEventListener('submit', function (event) {
    if (window.corvaneSending === true) {
      event.preventDefault();
      return;
    }
    // A document the application keeps for good (the dashboard's) never leaves: a form that would
    // load its window goes to a window of its own, which carries the form's body, and which the
    // application opens over it. One press, one window: the mark holds the next sending until the
    // application shows this document again. The form's own target is put back once the sending
    // has set out.
    if (window.corvaneKeepsDocument === true && loadsThisWindow(event)) {
      var form = event.target;
      var by = event.submitter;
      var kept = [[form, 'target', form.getAttribute('target')]];
      if (by && by.hasAttribute('formtarget')) kept.push([by, 'formtarget', by.getAttribute('formtarget')]);
      kept.forEach(function (k) { k[0].setAttribute(k[1], '_blank'); });
      event.corvaneApart = true;
      setTimeout(function () {
        kept.forEach(function (k) {
          if (k[2] === null) k[0].removeAttribute(k[1]); else k[0].setAttribute(k[1], k[2]);
        });
      }, 0);
    }
    // only the engine's own submit event is followed by a sending: one the page's script
    // dispatches itself sends nothing
    if (!event.isTrusted) return;
    making = event;
    setTimeout(function () {
      if (making === event) making = null; // no sending came of it (its form left the document)
    }, 0);
  }, true);
  window.addEventListener('formdata', function (event) {
    var sent = making;
    if (sent === null || event.target !== sent.target || sent.eventPhase !== 0 || sent.defaultPrevented) return;
    making = null;
    // on the dashboard, a window of its own where the page's listeners left ours its target
    var apart = sent.corvaneApart === true && String(targetOf(sent)).toLowerCase() === '_blank';
    if (apart || loadsThisWindow(sent)) window.corvaneSending = true;
  }, true);
  if (typeof navigation !== 'undefined') {
    // A form's sending cuts the parsing of the document that sends it short: the engine marks
    // the document complete at once, never gives it its load event, and waits for the form's
    // navigation to end the load. Where that navigation is stopped here, nothing ever ends it;
    // the application is told, once the document is complete with no load event after it (the
    // load event follows "complete" in the same task where the load ends by itself). A document
    // still parsed or loading its parts is judged once it is complete.
    var loaded = false;
    window.addEventListener('load', function () { loaded = true; });
    var judging = false;
    var reported = false;
    var judgeCutShort = function () {
      if (loaded || reported) return;
      if (document.readyState !== 'complete') {
        if (!judging) document.addEventListener('readystatechange', judgeCutShort);
        judging = true;
        return;
      }
      setTimeout(function () {
        if (loaded || reported) return;
        reported = true;
        // The application asks the document on screen once it hears this (FlowWebPage): a
        // navigation let through meanwhile is noted here before that question comes.
        window.corvaneCutShort = true;
        bridge.then(function (b) { b.reportCutShort(); });
      }, 0);
    };
    var redirect = REDIRECT;
    // The path as the application reads it (web_address::canonicalPath), by the characters it
    // hands over: the escapes of `decoded` decoded and every other kept, the characters of
    // `escaped` escaped, and a "%" that starts no escape written "%25" where a character decoded
    // after it makes it start one (the last such "%" only, until one is escaped: the engine's
    // rule); then, where a "%" starts no escape, every "%" escaped, as Qt hands such a path to
    // the application, and else the escapes in upper case.
    var isHex = function (c) { return /^[0-9A-Fa-f]$/.test(c); };
    var canonicalPath = function (path) {
      var written = '';
      var last = -1;
      for (var i = 0; i < path.length; i++) {
        var c = path.charAt(i);
        if (c === '%' && isHex(path.charAt(i + 1)) && isHex(path.charAt(i + 2))) {
          var decoded = String.fromCharCode(parseInt(path.substr(i + 1, 2), 16));
          if (redirect.decoded.indexOf(decoded) < 0) {
            written += path.substr(i, 3);
          } else {
            written += decoded;
            if (last >= 0 && written.length - last <= 3) {
              var after = written.substr(last + 1) + path.charAt(i + 3);
              if (isHex(after.charAt(0)) && isHex(after.charAt(1))) {
                written = written.slice(0, last + 1) + '25' + written.slice(last + 1);
                last = -1;
              }
            }
          }
          i += 2;
        } else if (c === '%') {
          last = written.length;
          written += c;
        } else if (redirect.escaped.indexOf(c) >= 0) {
          written += '%' + ('0' + c.charCodeAt(0).toString(16).toUpperCase()).slice(-2);
        } else {
          written += c;
        }
      }
      if (/%(?![0-9A-Fa-f]{2})/.test(written)) return written.replace(/%/g, '%25');
      return written.replace(/%[0-9A-Fa-f]{2}/g, function (escape) { return escape.toUpperCase(); });
    };
    navigation.addEventListener('navigate', function (event) {
      var to;
      try { to = new URL(event.destination.url); } catch (e) { return; }
      if (redirect.origins.indexOf(to.origin) < 0 || canonicalPath(to.pathname) !== redirect.path
          || !event.cancelable)
        return;
      event.preventDefault();
      var origin = location.origin;
      bridge.then(function (b) { b.askRedirect(origin, to.href); });
      judgeCutShort();
    });
  }
  window.addEventListener('appHandlers:call', function (event) {
    if (typeof event.detail !== 'string') return;
    var call;
    try { call = JSON.parse(event.detail); } catch (e) { return; }
    if (!call || typeof call.id !== 'number' || typeof call.name !== 'string'
        || typeof call.arguments !== 'string') return;
    var origin = location.origin;
    bridge.then(function (b) {
      b.callHandler(origin, call.name, call.arguments, function (answer) {
        window.dispatchEvent(new CustomEvent('appHandlers:answer',
          {detail: JSON.stringify({id: call.id, answer: String(answer)})}));
      });
    });
  });
  // heard by the handlers only where they came first (given late by the application): their calls
  // until now went unheard, and they send them again
  window.dispatchEvent(new Event('appHandlers:bridgeReady'));
})();
)JS")
                  .replace(QStringLiteral("REDIRECT"), QString::fromStdString(redirectForDocuments(redirectUri).dump()));
    return source;
}

// In the page's world: what the page calls. It only numbers the call and passes it on.
QString pageScript()
{
    return QStringLiteral(R"JS(
(function () {
  if (window.appHandlers) return;
  var last = 0;
  var waiting = {};
  var sent = {};
  window.addEventListener('appHandlers:answer', function (event) {
    if (typeof event.detail !== 'string') return;
    var reply;
    try { reply = JSON.parse(event.detail); } catch (e) { return; }
    var resolve = waiting[reply.id];
    if (!resolve) return;
    delete waiting[reply.id];
    delete sent[reply.id];
    resolve(reply.answer === '' ? undefined : JSON.parse(reply.answer));
  });
  window.addEventListener('appHandlers:bridgeReady', function () {
    Object.keys(sent).forEach(function (id) {
      window.dispatchEvent(new CustomEvent('appHandlers:call', {detail: sent[id]}));
    });
  });
  window.appHandlers = {
    callHandler: function (name) {
      var args = Array.prototype.slice.call(arguments, 1);
      var id = ++last;
      return new Promise(function (resolve) {
        waiting[id] = resolve;
        sent[id] = JSON.stringify({id: id, name: String(name), arguments: JSON.stringify(args)});
        window.dispatchEvent(new CustomEvent('appHandlers:call', {detail: sent[id]}));
      });
    }
  };
  window.dispatchEvent(new Event('appHandlersReady'));
})();
)JS");
}

QWebEngineScript documentScript(const QString& name, const QString& source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(world);
    script.setRunsOnSubFrames(false);
    return script;
}

} // namespace

ScriptBridge::ScriptBridge(ScriptHandlers* handlers, QObject* parent)
    : QObject(parent)
    , m_handlers(handlers)
{
}

QString ScriptBridge::callHandler(const QString& callerOrigin, const QString& name, const QString& argumentsJson)
{
    const auto arguments = nlohmann::json::parse(argumentsJson.toStdString(), nullptr, false);
    if (arguments.is_discarded())
        return {};
    const auto answer = m_handlers->call(callerOrigin.toStdString(), name.toStdString(), arguments);
    if (!answer)
        return {};
    return QString::fromStdString(answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void ScriptBridge::askRedirect(const QString& callerOrigin, const QString& address)
{
    emit redirectAsked(QUrl(address), callerOrigin);
}

void ScriptBridge::reportCutShort()
{
    emit cutShort();
}

void ScriptBridge::reportInputTaken()
{
    emit inputTaken();
}

WebEngineController::WebEngineController(FlowWebPage* page, const std::vector<std::string>& trustedAddresses)
    : WebEngineController(page, trustedAddresses,
                          std::make_shared<ScriptHandlers>(web_address::OriginPolicy(trustedAddresses)))
{
}

WebEngineController::WebEngineController(FlowWebPage* page, const std::vector<std::string>& trustedAddresses,
                                         const WebEngineController& sharing)
    : WebEngineController(page, trustedAddresses, sharing.m_handlers)
{
}

WebEngineController::WebEngineController(FlowWebPage* page, const std::vector<std::string>& trustedAddresses,
                                         std::shared_ptr<ScriptHandlers> handlers)
    : m_page(page)
    , m_handlers(std::move(handlers))
    , m_documentOrigins(documentOrigins(trustedAddresses))
    , m_bridge(m_handlers.get())
{
    QObject::connect(&m_bridge, &ScriptBridge::redirectAsked, page, &FlowWebPage::documentAskedForRedirect);
    QObject::connect(&m_bridge, &ScriptBridge::cutShort, page, &FlowWebPage::documentCutShort);
    QObject::connect(&m_bridge, &ScriptBridge::inputTaken, page, &FlowWebPage::inputTaken);
    m_channel.registerObject(QString::fromLatin1(kBridgeName), &m_bridge);
    page->setWebChannel(&m_channel, kBridgeWorld);
    // ours first: the page's function may be called as soon as it exists
    page->scripts().insert(documentScript(QStringLiteral("appBridge"), bridgeScript(page->redirectUri()), kBridgeWorld));
    page->scripts().insert(
        documentScript(QStringLiteral("appHandlers"), pageScript(), QWebEngineScript::MainWorld));
}

WebEngineController::~WebEngineController()
{
    if (m_page)
        m_page->setWebChannel(nullptr, kBridgeWorld);
}

void WebEngineController::addJavaScriptHandler(const std::string& name, ScriptHandlers::Handler handler)
{
    m_handlers->add(name, std::move(handler));
}

void WebEngineController::evaluateJavascript(const std::string& source, std::function<void(bool ran)> done)
{
    if (!m_page) {
        done(false);
        return;
    }
    // The page on screen now may not be the one that holds the main frame when the script gets
    // there: the document it reaches judges it by its own origin.
    const QString script = QString::fromStdString(scriptForOrigins(source, m_documentOrigins));
    m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                          [done = std::move(done)](const QVariant& ran) { done(ran.toBool()); });
}

void WebEngineController::loadUrl(const std::string& url)
{
    const QUrl address(QString::fromStdString(url));
    if (m_loader)
        m_loader(address);
    else if (m_page)
        m_page->load(address);
}

} // namespace webview_flow
