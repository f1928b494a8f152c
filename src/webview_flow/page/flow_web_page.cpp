#include "webview_flow/page/flow_web_page.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QMetaObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include "web_address/web_address.h"
#include "webview_flow/ascii_host.h"
#include "webview_flow/core/redirect.h"

#include <QLoggingCategory>

#include <functional>
#include <utility>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.webview_flow.debug=true")
Q_LOGGING_CATEGORY(lcFlow, "corvane.webview_flow", QtInfoMsg)
// the pages' console: warnings and errors, as the engine writes them itself
Q_LOGGING_CATEGORY(lcConsole, "js", QtWarningMsg)
} // namespace

namespace webview_flow {

namespace {

// Hands the page each request of its main frame as it goes out: a navigation's first, and one
// for each redirect that leads it on, with the method the redirect left it. The engine asks a
// page's interceptor on the page's own thread, before a navigation's first request goes out,
// and after a redirect's has gone.
class MainFrameRequests final : public QWebEngineUrlRequestInterceptor
{
public:
    MainFrameRequests(std::function<void(QWebEngineUrlRequestInfo&)> onRequest, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_onRequest(std::move(onRequest))
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            m_onRequest(info);
    }

private:
    std::function<void(QWebEngineUrlRequestInfo&)> m_onRequest;
};

// In our world, which the page's own scripts cannot reach: the document on screen when a request
// of the main frame went out notes its number. A document that came since (the request's
// answer, wherever it stands) holds no such note; one that only changed its address in place
// (history.pushState or replaceState, a fragment) still does.
QString noteRequestOut(quint64 request)
{
    return QStringLiteral("window.corvaneRequestOut = %1;").arg(request);
}
QString holdsRequestOut(quint64 request)
{
    return QStringLiteral("window.corvaneRequestOut === %1").arg(request);
}
// The document on screen is one that said its refused navigation cut it short (not one that
// came since), and no navigation left it after the note `last`, the last one sent.
QString cutShortAndLeftByNothing(quint64 last)
{
    return QStringLiteral("window.corvaneCutShort === true && window.corvaneRequestOut !== %1").arg(last);
}

// The site of a document, from the security origin the engine names for it
// ("https://id.bank.example:8443/"): its scheme, host and port only. The host is written as it
// travels, an international name in its ASCII form, which no look-alike letter can pass for
// another site's. Empty where the origin names no host: the engine hands an empty one for a
// document whose origin is opaque (a sandboxed frame, a data: address).
QString siteOf(const QUrl& origin)
{
    if (origin.host().isEmpty())
        return {};
    return origin.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString(QUrl::FullyEncoded);
}

ScriptDialogTexts englishScriptDialogTexts(const QString& site)
{
    const QString stop = QStringLiteral("Don\u2019t let this page open more dialogs");
    if (site.isEmpty())
        return {QStringLiteral("Message from a page of unknown origin"),
                QStringLiteral("Question from a page of unknown origin"),
                QStringLiteral("Input requested by a page of unknown origin"),
                QStringLiteral("A page of unknown origin says:"), stop};
    return {QStringLiteral("Message from %1").arg(site), QStringLiteral("Question from %1").arg(site),
            QStringLiteral("Input requested by %1").arg(site), QStringLiteral("%1 says:").arg(site), stop};
}

// The engine's question for a page that asks not to be left, in the interface language as the
// engine translates it.
QString leaveQuestion()
{
    return QCoreApplication::translate("QWebEnginePage",
                                       "Are you sure you want to leave this page? Changes that you made may not be saved.");
}

// An address as the engine writes it into a request: no fragment, and no port where it is the
// scheme's default.
QUrl asRequested(const QUrl& url)
{
    QUrl request = url.adjusted(QUrl::RemoveFragment);
    const int standard = request.scheme() == QLatin1String("https") ? 443
                         : request.scheme() == QLatin1String("http") ? 80
                                                                      : -1;
    if (standard != -1 && request.port() == standard)
        request.setPort(-1);
    return request;
}

} // namespace

bool FlowWebPage::sameRequest(const QUrl& a, const QUrl& b)
{
    return a.isValid() && b.isValid() && asRequested(a) == asRequested(b);
}

FlowWebPage::FlowWebPage(QWebEngineProfile* profile, QString redirectUri, CertificatePolicy certificates,
                         web_address::OriginPolicy senders, QObject* parent)
    : QWebEnginePage(profile, parent)
    , m_redirectUri(std::move(redirectUri))
    , m_certificates(std::move(certificates))
    , m_senders(std::move(senders))
    , m_ownClock(std::make_unique<bloc::SystemClock>())
    , m_clock(m_ownClock.get())
{
    // the addresses the engine hands over name the hosts it asks for, never one Qt decoded to
    keepHostsAsWritten();
    watchNewDocuments();
    // a child of the page, so it outlives the engine's side of the page
    m_requestWatch = new MainFrameRequests([this](QWebEngineUrlRequestInfo& info) { onMainFrameRequest(info); }, this);
    setUrlRequestInterceptor(m_requestWatch);
    connect(this, &FlowWebPage::inputTaken, this, [this] { m_inputTakenHere = true; });
    connect(this, &QWebEnginePage::certificateError, this, [this](QWebEngineCertificateError error) {
        const auto kind = error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid
                              ? CertificateErrorKind::unknownAuthority
                              : CertificateErrorKind::other;
        if (error.isOverridable()
            && m_certificates.accepts(kind, error.certificateChain(), error.url().host(QUrl::FullyEncoded),
                                      QDateTime::currentSecsSinceEpoch())) {
            error.acceptCertificate();
            return;
        }
        const std::string failed = error.url().toString().toStdString();
        qCDebug(lcFlow).noquote() << "onLoadError " << QString::fromStdString(web_address::addressForLog(failed))
                           << error.description();
        error.rejectCertificate();
    });
    // A navigation shows its page (or fails in its place) only once it ends; while it is on its
    // way the engine's entry is still the page on screen, and a reload there would reload that
    // entry, a form's POST with it. One stopped or replaced leaves the page on screen as it was.
    connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // The main frame's load ended: its request got its answer, failed or was dropped (a
        // stop, a 204, a download, a renderer that went). A start answers nothing, and neither
        // a frame's load nor the end of the load of the page still on screen while a form's
        // request is out is reported here. The request's own document (its answer) comes before
        // its load ends, and the engine may tell nothing of it (the address it stands at may be
        // the page's already): that the document on screen is no longer the one the request
        // left is asked of the document itself (noteRequestOut).
        if (info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            m_unanswered.reset();
            m_linkRefused = false;
            // a form's sending ended (answered with no page of its own, failed, stopped): the
            // document still on screen may send its form again (a new document starts afresh)
            if (m_coming.fromForm)
                letFormsGoAgain();
        }
        else
            m_leaveUnasked = false; // the navigation it was for has left the document
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
            ++m_loadsStarted;
            m_spentBlocked = false;
            m_inputTakenHere = false;
        }
        // the fresh load of a document without the handlers was stopped before another came:
        // that document is asked again, and gets them late (checkDocument)
        if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && m_loadedAfresh)
            checkDocument();
        const bool pageCame = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
                              || (info.status() == QWebEngineLoadingInfo::LoadFailedStatus
                                  && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain
                                  && !info.isErrorPage());
        const QString scheme = info.url().scheme();
        if (pageCame)
            ++m_pagesCame;
        if (pageCame && (scheme == QLatin1String("https") || scheme == QLatin1String("http")))
            checkDocument();
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus
            || info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            m_shown = m_coming;
            m_afterStop = false;
            m_rendererGone = false; // a document came, the engine's error page too
        } else if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
            keepShownUrl();
        }
    });
    // The renderer's end answers nothing: the question to its document is never answered, and
    // no redirect is reported on its behalf.
    connect(this, &QWebEnginePage::renderProcessTerminated, this, [this](RenderProcessTerminationStatus status, int code) {
        qCDebug(lcFlow).noquote() << "onRunTimeError the page's renderer went" << int(status) << code;
        m_rendererGone = true;
        m_unanswered.reset();
        const bool awaited = m_awaited.has_value();
        m_awaited.reset();
        emit rendererGone(awaited);
    });
}

FlowWebPage::~FlowWebPage()
{
    setUrlRequestInterceptor(nullptr); // it asks this page, which is going
}

bool FlowWebPage::allowNavigation(const QUrl& url, bool isMainFrame, const QUrl& sender)
{
    const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
    if (isRedirectAddress(address, m_redirectUri.toStdString())) {
        const std::string from = sender.toString(QUrl::FullyEncoded).toStdString();
        if (isMainFrame && m_senders.allows(from)) {
            qCDebug(lcFlow).noquote() << "onIamRedirectUrl " << QString::fromStdString(web_address::addressForLog(address));
            emit iamRedirect(url);
        } else if (isMainFrame) {
            // another site's page or server: its token and code sign nobody in
            qCDebug(lcFlow).noquote() << "onIamRedirectUrl ignored, asked for by "
                               << QString::fromStdString(web_address::addressForLog(from));
        }
        return false; // the redirect address is ours to read, not a page to show
    }
    return true;
}

void FlowWebPage::documentAskedForRedirect(const QUrl& url, const QString& origin)
{
    allowNavigation(url, true, QUrl(origin));
}

void FlowWebPage::documentCutShort()
{
    // The document that says so stands in the main frame, or stood there as it said so. Its word
    // may come after a navigation was let through from it (the application's load, its own
    // script's): that navigation is noted in it before the question below gets there, as is
    // each request that goes out (noteRequestOut). A request still out that it does not hold is
    // the one it came from, answered by it, also where the engine never told of its address (a
    // load or a reload of the address already on screen). A navigation that left it is under
    // way, which the engine waits for as well: it is left to end the load, whatever its address.
    const quint64 last = m_requests;
    runJavaScript(cutShortAndLeftByNothing(last), QWebEngineScript::ApplicationWorld, [this, last](const QVariant& alone) {
        // no answer (an invalid one) where the page is going
        if (!alone.toBool() || last != m_requests || !isLoading()) {
            qCDebug(lcFlow).noquote() << "a document cut short by its own refused navigation, left: a navigation goes on";
            return;
        }
        qCDebug(lcFlow).noquote() << "onLoadStop a document cut short by its own refused navigation";
        m_unanswered.reset();
        m_shown = m_coming; // its document is the page on screen
        m_afterStop = false;
        emit loadCutShort();
        QWebEnginePage::triggerAction(Stop);
    });
}

namespace {
// The empty document of the entry that stands for the page below (openOnStandIn).
const QUrl& standInAddress()
{
    static const QUrl address(QStringLiteral("data:text/html;charset=utf-8,%3C!doctype%20html%3E%3Ctitle%3E%3C/title%3E"));
    return address;
}
} // namespace

void FlowWebPage::openOnStandIn()
{
    m_standIn = StandIn::loading;
    connect(
        this, &QWebEnginePage::loadFinished, this,
        [this](bool ok) {
            m_standIn = ok && url().scheme() == QLatin1String("data") ? StandIn::standing : StandIn::none;
            emit standInReady(m_standIn == StandIn::standing);
        },
        Qt::SingleShotConnection);
    load(standInAddress());
}

bool FlowWebPage::showsStandIn() const
{
    return m_standIn != StandIn::none && shownUrl().scheme() == QLatin1String("data");
}

bool FlowWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    const bool accepted = judgeNavigation(url, type, isMainFrame);
    // a form's sending refused here goes nowhere: its document may send a form again
    if (!accepted && isMainFrame && type == NavigationTypeFormSubmitted)
        letFormsGoAgain();
    return accepted;
}

void FlowWebPage::letFormsGoAgain()
{
    // WebEngineController's script holds a second sending while one of its document is out
    runJavaScript(QStringLiteral("window.corvaneSending = false;"), QWebEngineScript::ApplicationWorld);
    // and, in a document that is kept, the page's own submit() (kSubmitsToAWindowOfItsOwn)
    if (m_keepsDocument)
        runJavaScript(QStringLiteral("var s = HTMLFormElement.prototype.submit;"
                                     " if (typeof s.corvaneLetGo === 'function') s.corvaneLetGo();"),
                      QWebEngineScript::MainWorld);
}

bool FlowWebPage::judgeNavigation(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!isMainFrame)
        return allowNavigation(url, false, QUrl());
    if (m_outOfSight) {
        qCDebug(lcFlow).noquote() << "onNavigation refused, its page is out of sight";
        return false;
    }
    // the way back of the page's own document past its first page: to the page below
    if (m_standIn == StandIn::standing && type == NavigationTypeBackForward && url.scheme() == QLatin1String("data")) {
        emit backToPageBelow();
        return false;
    }
    // the script of a page the user leaves with its box open (leaveScriptBoxes), going on after
    // the box; the application's load and its step in the history lead on
    if (m_heldBy != 0 && type != NavigationTypeTyped && type != NavigationTypeBackForward) {
        qCDebug(lcFlow).noquote() << "onNavigation refused, its page is being left";
        return false;
    }
    // A server's redirect (an HTTP 3xx) is the word of the server that answered the request it
    // leads on from. The engine types a client redirect alike: a page's meta refresh, its script
    // while the page loads, and a frame's navigation of the whole window while the page loads (a
    // sandboxed frame's too, which names no origin). What the engine does, in order: for a
    // server's redirect it asks here (Redirect) once the answer came, and the redirect's request
    // then goes out named by the type and initiator of the navigation it belongs to, with no new
    // load started; for a client redirect it asks here (Redirect) from a document that is there,
    // so after that document's request was answered (its document came, or the load ended), and
    // the new navigation's request goes out typed Redirect (after a new LoadStarted where the
    // page had loaded); a script once the page has loaded is a Link. So a redirect is judged by the
    // request it answers only while that request is unanswered, and only where its navigation
    // began with the application or a configured site's document: while a request is under way
    // the document still on screen may send the window on itself, and where that document (another
    // site's) started the request, it would lend the request's origin to its own navigation. A
    // client redirect is judged by the document that made it (our script stops it there and hands
    // it on, documentAskedForRedirect); one that gets here is on no document's word. The
    // application's own load is asked for over the page on screen, which shownUrl() still names
    // until the new one commits. A frame has one navigation under way at a time: whatever the
    // engine asks about next, the request before it is done with, and a refused navigation sends
    // no request, so it is nobody's request before.
    QUrl sender;
    std::optional<quint64> answering;
    // the server that answered with this redirect, whoever started its navigation
    const QUrl redirectedBy = type == NavigationTypeRedirect && m_unanswered ? m_unanswered->address : QUrl();
    if (type == NavigationTypeRedirect && m_unanswered && m_unanswered->startedByUs) {
        sender = m_unanswered->address;
        answering = m_unanswered->id;
    } else if (type == NavigationTypeTyped) {
        sender = shownUrl();
    }
    // A server's redirect answering the request of the spent address itself (the dashboard's
    // first load, or a redirect of its own on the way) is the server's own step: its request goes
    // out, to the spent address too (a bank, or a gateway before it, that sets a cookie and sends
    // the request on to itself). Any other navigation leaves that chain of requests.
    m_serversStep = type == NavigationTypeRedirect && answering.has_value() && m_spendingChain;
    if (type != NavigationTypeRedirect)
        m_spendingChain = false;
    m_unanswered.reset();
    if (answering && isRedirectAddress(url.toString(QUrl::FullyEncoded).toStdString(), m_redirectUri.toStdString())) {
        // A server's redirect comes before any document of the request it answers: the document
        // the request left is still on screen. A client redirect from the request's answer (a
        // frame of another site in it, while it is parsed) comes once the answer's document
        // replaced it. The redirect address is never loaded either way.
        // The document's answer comes a moment later, longer where it is busy: a page went on
        // to meanwhile, or a stop, is the user's (or the page's) next step, and a sign-in is
        // never ended after it.
        // Till it comes the page waits for it, as for a load.
        const quint64 steps = m_wentOn;
        const quint64 question = ++m_questions;
        m_awaited = question;
        emit documentWaitChanged();
        runJavaScript(holdsRequestOut(*answering), QWebEngineScript::ApplicationWorld,
                      [this, url, sender, steps, question](const QVariant& leftHere) {
                          // no answer (an invalid one) where the page is going: nothing of it
                          // is left to touch
                          if (!leftHere.isValid())
                              return;
                          // the wait was given up (a stop, a time-out) or its renderer went:
                          // whatever the document says now, the user went on without it
                          if (m_awaited != question) {
                              qCDebug(lcFlow).noquote() << "onIamRedirectUrl ignored, its document answered too late";
                              return;
                          }
                          endDocumentWait();
                          if (!leftHere.toBool()) {
                              qCDebug(lcFlow).noquote() << "onIamRedirectUrl ignored, asked for after its request's answer came";
                              return;
                          }
                          if (steps != m_wentOn) {
                              qCDebug(lcFlow).noquote() << "onIamRedirectUrl ignored, the page went on meanwhile";
                              return;
                          }
                          allowNavigation(url, true, sender);
                      });
        return false;
    }
    if (!allowNavigation(url, true, sender))
        return false;
    // The page keeps its document for good: whatever the navigation, it goes nowhere here (the
    // owner may open it over this page). The engine counts a link's refused navigation as a load
    // of this page's for a moment.
    if (m_keepsDocument) {
        qCDebug(lcFlow).noquote() << "onNavigation refused, the page keeps its document" << int(type);
        m_linkRefused = true;
        emit leaveRefused(url, type);
        return false;
    }
    // A form's sending leads to its answer. A server's redirect answering it says the form went
    // through; where the redirect turns the POST into a GET, the page it leads to is a page of
    // its own (the form's result), as is any other navigation's, but where it keeps the POST
    // the page it leads to is the form's answer still. Which it is, the request it leads to
    // tells (onMainFrameRequest); till then it stays the form's answer. An entry of the
    // history may be a form's answer too, whose page is not known here.
    // the document the navigation comes from: the page on screen, or in a window's page that shows
    // nothing yet, the document that opened it
    const QUrl from = shownUrl().isEmpty() && m_opener.isValid() && m_pagesCame == 0 ? m_opener : shownUrl();
    if (type == NavigationTypeFormSubmitted)
        m_coming.formPage = shownUrl();
    else if (type != NavigationTypeRedirect)
        m_coming.formPage = QUrl();
    if (type != NavigationTypeRedirect) {
        m_coming.fromForm = type == NavigationTypeFormSubmitted;
        m_coming.fromHistory = type == NavigationTypeBackForward;
        m_coming.stopped = false;
        m_coming.byApplication =
            type == NavigationTypeTyped || type == NavigationTypeReload || type == NavigationTypeBackForward;
        // a document's own navigation: by that document's site, and by whoever led to that document
        // (a page of the bank's that another site led to forwards nothing of the bank's own)
        // (the navigation before this one, also where its load has not ended yet, brought the
        // document on screen or is being replaced: what led to it leads to this one)
        // A reload (the engine's, or ours: Retry) asks again for the document on screen, whoever
        // asks: what led to that document leads to what comes of it (a page another site led to,
        // the bank's error page too, forwards nothing of the bank's own once it is asked again).
        const bool again = std::exchange(m_loadingAgain, false) || type == NavigationTypeReload;
        m_coming.throughOtherSite = (again && m_shown.throughOtherSite)
                                    || (!m_coming.byApplication
                                        && (m_shown.throughOtherSite || m_coming.throughOtherSite || !isConfigured(from)));
    } else if (redirectedBy.isValid()) {
        // a server's redirect: by the site of the server that answered with it too
        m_coming.throughOtherSite = m_coming.throughOtherSite || !isConfigured(redirectedBy);
    } else {
        // a client redirect (a meta refresh, a script while its document loads): by the document
        // on screen, which made it
        m_coming.byApplication = false;
        m_coming.throughOtherSite = m_shown.throughOtherSite || m_coming.throughOtherSite || !isConfigured(from);
    }
    m_coming.address = url;
    m_coming.redirected = type == NavigationTypeRedirect;
    m_documentsAtNavigation = m_documents;
    // the document on screen notes that a navigation left it, before its request goes out
    // (documentCutShort)
    runJavaScript(noteRequestOut(++m_requests), QWebEngineScript::ApplicationWorld);
    m_linkRefused = false; // another navigation is under way
    ++m_wentOn;
    endDocumentWait(); // the page went on: its load is what it waits for now
    emit navigationAccepted();
    return true;
}

bool FlowWebPage::isConfigured(const QUrl& url) const
{
    return url.isValid() && m_senders.allows(url.toString(QUrl::FullyEncoded).toStdString());
}

FlowPages::Starter FlowWebPage::shownStarter() const
{
    if (m_shown.throughOtherSite)
        return FlowPages::Starter::otherSite;
    return m_shown.byApplication ? FlowPages::Starter::application : FlowPages::Starter::bank;
}

namespace {
// In the page's own world of a document that is kept: a form its script sends with submit() (no
// submit event, which our script hears, comes of it) goes to a window of its own as well, where it
// would load this window. The form's own target is put back at once: submit() sets the sending
// off with the target it finds.
const char* const kSubmitsToAWindowOfItsOwn = R"JS(
(function () {
  if (window.corvaneSubmitsApart === true) return;
  window.corvaneSubmitsApart = true;
  var submit = HTMLFormElement.prototype.submit;
  // one sending, one window, until the application shows this document again (letFormsGoAgain)
  var sent = false;
  var apart = function () {
    var target = this.getAttribute('target');
    if (!target) {
      var base = document.querySelector('base[target]');
      target = base ? base.getAttribute('target') : '';
    }
    var here = (window.name !== '' && String(target) === window.name)
      || ['', '_self', '_top', '_parent'].indexOf(String(target).toLowerCase()) >= 0;
    if (!here || /^\s*javascript:/i.test(String(this.action)))
      return submit.call(this);
    if (sent) return undefined;
    sent = true;
    var kept = this.getAttribute('target');
    this.setAttribute('target', '_blank');
    try {
      return submit.call(this);
    } finally {
      if (kept === null) this.removeAttribute('target'); else this.setAttribute('target', kept);
    }
  };
  apart.corvaneLetGo = function () { sent = false; };
  HTMLFormElement.prototype.submit = apart;
})();
)JS";

// In the page's own world of a window's page: a step back past the window's first entry closes
// the window. Steps within its own entries go as the engine takes them. A document knows only the
// entries of its own site next to its own (navigation.entries()): where the window holds others
// (a page of another site it went on to, or came from), its index may not be the window's, and
// the step goes to the engine, which takes it where there is an entry to go to.
const char* const kWindowsWayBackCloses = R"JS(
(function () {
  if (typeof navigation === 'undefined' || window.corvaneWindowWayBack === true) return;
  window.corvaneWindowWayBack = true;
  var back = History.prototype.back;
  var go = History.prototype.go;
  var pastTheFirst = function (delta) {
    var entry = navigation.currentEntry;
    return entry !== null && entry.index + delta < 0 && navigation.entries().length === history.length;
  };
  History.prototype.back = function () {
    if (pastTheFirst(-1)) return window.close();
    return back.apply(this, arguments);
  };
  History.prototype.go = function (delta) {
    var steps = Math.trunc(Number(delta));
    if (steps < 0 && pastTheFirst(steps)) return window.close();
    return go.apply(this, arguments);
  };
})();
)JS";
} // namespace

void FlowWebPage::setOutOfSight(bool outOfSight)
{
    m_outOfSight = outOfSight;
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, !outOfSight);
}

void FlowWebPage::openWindow(QWebEngineNewWindowRequest& request, const QUrl& opener)
{
    m_opener = opener;
    // The window's own side of the engine takes this page's place: the watch over its requests is
    // the engine side's, and is handed to the new one before its first request goes out.
    request.openIn(this);
    setUrlRequestInterceptor(m_requestWatch);
    // and so are our scripts, for every document it makes
    const QList<QWebEngineScript> ours = scripts().toList();
    scripts().clear();
    for (const QWebEngineScript& script : ours)
        scripts().insert(script);
    // The window begins with its own first page: its document's way back past that page (a bank
    // page's "Back") has nowhere to go in the engine, which says nothing of it. It closes the
    // window, which leads back to the page below, as the window's script closing it does.
    QWebEngineScript back;
    back.setName(QStringLiteral("corvaneWindowWayBack"));
    back.setSourceCode(QString::fromLatin1(kWindowsWayBackCloses));
    back.setInjectionPoint(QWebEngineScript::DocumentCreation);
    back.setWorldId(QWebEngineScript::MainWorld);
    back.setRunsOnSubFrames(false);
    scripts().insert(back);
}

void FlowWebPage::setKeepsDocument(bool keeps)
{
    m_keepsDocument = keeps;
    // our script hands the forms of the document that is kept to a window of their own
    // (WebEngineController), whose page the owner opens over this one
    runJavaScript(keeps ? QStringLiteral("window.corvaneKeepsDocument = true;")
                        : QStringLiteral("window.corvaneKeepsDocument = false;"),
                  QWebEngineScript::ApplicationWorld);
    if (keeps)
        runJavaScript(QString::fromLatin1(kSubmitsToAWindowOfItsOwn), QWebEngineScript::MainWorld);
}

bool FlowWebPage::endDocumentWait()
{
    if (!m_awaited)
        return false;
    m_awaited.reset();
    emit documentWaitChanged();
    return true;
}

void FlowWebPage::onMainFrameRequest(QWebEngineUrlRequestInfo& info)
{
    // The last guard of the dashboard's one-time password: whatever asks for its page again (a
    // reload, the page's script, a refused POST's fresh load below), the request never goes. A
    // form the dashboard itself sends to its own address is its own.
    // (a client redirect, a page's script sending the window there, goes out typed Redirect, a
    // server's redirect by the type of the navigation it belongs to)
    const bool serversStep = std::exchange(m_serversStep, false)
                             && info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeRedirect;
    if (m_spentAddress.isValid() && info.requestMethod() != "POST" && sameRequest(info.requestUrl(), m_spentAddress)
        && info.navigationType() != QWebEngineUrlRequestInfo::NavigationTypeBackForward && !serversStep) {
        qCDebug(lcFlow).noquote() << "onLoadError the spent one-time address asked for again, blocked";
        m_spentBlocked = true;
        info.block(true);
        return;
    }
    emit mainFrameRequestOut(info.requestUrl());
    // the spent address's own request went out now (its first), or a server's step of its chain
    // (a form the dashboard posts to its own address is its own, and starts no such chain)
    if (m_spentAddress.isValid() && info.requestMethod() != "POST" && sameRequest(info.requestUrl(), m_spentAddress))
        m_spendingChain = true;
    if (info.requestMethod() != "POST") {
        // a redirect of the navigation under way turned the form's POST into a GET
        if (m_coming.redirected && sameRequest(info.requestUrl(), m_coming.address))
            m_coming.formPage = QUrl();
        noteUnanswered(info);
        return;
    }
    // A form's own sending posts, and so do the redirects that keep its POST, which the engine
    // names by the form's navigation. The history never posts: it takes a POST's entry from the
    // engine's cache, or fails where the cache kept none. Any other POST is a reload of a
    // form's answer (the page's script's, or the engine's wherever it was asked): the form is
    // not sent again, and the page loads afresh instead, as its reload does (from the event
    // loop: the engine is still in the middle of the refused request here).
    const auto type = info.navigationType();
    if (type == QWebEngineUrlRequestInfo::NavigationTypeFormSubmitted
        || type == QWebEngineUrlRequestInfo::NavigationTypeBackForward) {
        noteUnanswered(info);
        return;
    }
    info.block(true);
    const QUrl afresh = m_shown.formPage.isValid() ? m_shown.formPage : info.requestUrl();
    qCDebug(lcFlow).noquote() << "onLoadError a form's POST sent again, refused";
    QMetaObject::invokeMethod(this, [this, afresh] { load(afresh); }, Qt::QueuedConnection);
}

void FlowWebPage::noteUnanswered(const QWebEngineUrlRequestInfo& info)
{
    // Each request of a navigation, its redirects' too, names the navigation's type and the
    // origin of the document that started it (none for the application's load or reload, and
    // none for a sandboxed document either, which starts no load or reload). A step in the
    // history names the entry as it was first reached, whoever takes the step: an entry the
    // application loaded names none. While that step is on its way, another site's page still
    // on screen lends it to nothing: its script's navigation is stopped in its document, and
    // the engine drops its meta refresh.
    const auto type = info.navigationType();
    const QUrl initiator = info.initiator();
    const bool byApplication = initiator.isEmpty()
        && (type == QWebEngineUrlRequestInfo::NavigationTypeTyped
            || type == QWebEngineUrlRequestInfo::NavigationTypeReload
            || type == QWebEngineUrlRequestInfo::NavigationTypeBackForward);
    const bool byConfiguredSite =
        !initiator.isEmpty() && m_senders.allows(initiator.toString(QUrl::FullyEncoded).toStdString());
    // another site's document named as the navigation's initiator: not the bank's step, wherever it leads
    if (!initiator.isEmpty() && !byConfiguredSite)
        m_coming.throughOtherSite = true;
    m_unanswered = Unanswered{info.requestUrl(), byApplication || byConfiguredSite, ++m_requests};
    runJavaScript(noteRequestOut(m_requests), QWebEngineScript::ApplicationWorld);
}

QUrl FlowWebPage::shownUrl() const
{
    return m_afterStop ? m_shownAfterStop : url();
}

void FlowWebPage::keepShownUrl()
{
    // Once a load stopped, the history's current entry is the page on screen again: a later
    // navigation through the history names its own entry there before it commits.
    m_afterStop = true;
    const QWebEngineHistory* entries = history();
    m_shownAfterStop = entries->count() > 0 ? entries->currentItem().url() : QUrl();
}

void FlowWebPage::stopNavigation(bool asFailed)
{
    if (asFailed) {
        m_coming.stopped = true;
        if (!m_shown.stopped)
            m_behind = m_shown;
        m_shown = m_coming;
    } else {
        m_coming = m_shown;
    }
    // a form sent again after the stop is the user's new press
    letFormsGoAgain();
    ++m_wentOn;
    QWebEnginePage::triggerAction(Stop);
    keepShownUrl();
    endDocumentWait();
}

void FlowWebPage::showPageBehind()
{
    if (!m_shown.stopped)
        return;
    m_shown = m_behind;
    m_coming = m_behind;
}

void FlowWebPage::reloadAfresh()
{
    // The engine reloads its entry of the page on screen only where neither that page nor a
    // navigation still under way came from a form or the history: a load stopped once its page
    // showed (a form's answer among them) never told that it ended. Should the entry hold a
    // POST all the same, the engine's reload is refused as it goes out (onMainFrameRequest).
    const QUrl form = m_shown.formPage.isValid() ? m_shown.formPage : m_coming.formPage;
    m_loadingAgain = true; // (judgeNavigation)
    if (form.isValid())
        load(form);
    else if (m_shown.stopped)
        load(m_shown.address); // the engine's entry is still the page before it
    else if (m_shown.fromHistory || m_coming.fromHistory)
        load(shownUrl()); // the engine's reload of an entry that holds a POST sends it again
    else
        QWebEnginePage::triggerAction(Reload);
}

void FlowWebPage::triggerAction(WebAction action, bool checked)
{
    // the engine's reload sends a form's POST again, without a word to the user
    if (action == Reload || action == ReloadAndBypassCache)
        reloadAfresh();
    else
        QWebEnginePage::triggerAction(action, checked);
}

void FlowWebPage::setScriptDialogTexts(std::function<ScriptDialogTexts(const QString& site)> texts)
{
    m_scriptDialogTexts = std::move(texts);
}

void FlowWebPage::discard()
{
    setParent(nullptr);
    if (m_openBoxes == 0) {
        delete this;
        return;
    }
    m_discarded = true;
    // its boxes go with it, as Cancel, also those shown over another page's view (setBoxHost),
    // which stays
    for (const QPointer<ScriptDialog>& box : std::as_const(m_openDialogs))
        if (box)
            box->reject();
}

void FlowWebPage::boxClosed()
{
    if (--m_openBoxes > 0)
        return;
    if (m_discarded)
        deleteLater(); // from the event loop, once the engine's call that opened the box has returned
    else
        emit scriptBoxesClosed();
}

void FlowWebPage::checkDocument()
{
    // Both of our scripts run in every document of the main frame before the page's own do: the
    // bridge in our world, the handlers in the page's. The engine hands a page's scripts to the
    // frame's renderer when it starts one; a load asked for while it still settles the end of the
    // renderer before (within a few hundred milliseconds of it) now and then gets a renderer that
    // never received them, for that document and every later one of the frame, reloads too.
    // Asked once the load ended; a load that started since asks its own document.
    // Only an HTML document runs scripts of its own: a picture or a PDF shown as the main frame's
    // document has nothing to call.
    askScripts([this](bool bridge, bool handlers) {
        const bool again = std::exchange(m_loadedAfresh, false);
        if (bridge && handlers)
            return;
        qCDebug(lcFlow).noquote() << "onRunTimeError a document came without the application's script"
                                  << bridge << handlers;
        // Handed again to the renderer that runs the frame now, the scripts reach it: every later
        // document has them.
        const QList<QWebEngineScript> ours = scripts().toList();
        scripts().clear();
        for (const QWebEngineScript& script : ours)
            scripts().insert(script);
        // The page's own scripts ran without the handlers, and may hold that there are none (a page
        // that takes them as it starts calls nothing with its controls): loaded afresh, it has them
        // from its start. Given nothing late meanwhile: the page would call from the document that
        // goes as well as from the one that comes. Where that load ends without a document, this
        // one gets them late (see loadingChanged). Not a form's answer, whose form is not sent
        // again, nor an entry of the history, which may hold one; not where the user already typed
        // or clicked in it; nor the dashboard, whose one-time password goes out once (the owner
        // knows it).
        if (!handlers && !again && !m_inputTakenHere && !m_shown.fromForm && !m_shown.fromHistory
            && !m_shown.formPage.isValid() && m_loadAfresh && m_loadAfresh()) {
            qCDebug(lcFlow).noquote() << "onRunTimeError loaded afresh with the application's script";
            m_loadedAfresh = true;
            return;
        }
        // This one gets them late, each in its world: the page's controls call the handlers from
        // now on, and a page that waits for them hears they are there ("appHandlersReady").
        // Ours first, as at a document's creation: the page calls the handlers as soon as they exist.
        for (const bool pagesWorld : {false, true})
            for (const QWebEngineScript& script : ours)
                if ((script.worldId() == QWebEngineScript::MainWorld) == pagesWorld && (pagesWorld ? !handlers : !bridge))
                    runJavaScript(script.sourceCode(), script.worldId());
        askScripts([this](bool bridgeNow, bool handlersNow) {
            if (bridgeNow && handlersNow)
                return;
            // nothing of the application answers in it (the bank's Log out, Change PIN)
            emit documentUnfit();
        });
    });
}

void FlowWebPage::askScripts(std::function<void(bool bridge, bool handlers)> answer)
{
    const quint64 load = m_loadsStarted;
    runJavaScript(QStringLiteral("window.corvaneBridge === true || (document.contentType !== 'text/html'"
                                 " && document.contentType !== 'application/xhtml+xml')"),
                  QWebEngineScript::ApplicationWorld,
                  [this, load, answer = std::move(answer)](const QVariant& bridge) mutable {
                      // no answer (an invalid one) where the page is going
                      if (!bridge.isValid() || load != m_loadsStarted)
                          return;
                      runJavaScript(QStringLiteral("(typeof window.appHandlers === 'object' && window.appHandlers !== null"
                                                   " && typeof window.appHandlers.callHandler === 'function')"
                                                   " || (document.contentType !== 'text/html'"
                                                   " && document.contentType !== 'application/xhtml+xml')"),
                                    QWebEngineScript::MainWorld,
                                    [this, load, bridge, answer = std::move(answer)](const QVariant& handlers) {
                                        if (!handlers.isValid() || load != m_loadsStarted)
                                            return;
                                        answer(bridge.toBool(), handlers.toBool());
                                    });
                  });
}

void FlowWebPage::watchNewDocuments()
{
    // The engine creates a document, runs the scripts of our world in it and then the document's
    // own, whose boxes it asks this page for in the order the document's words come: a word of
    // ours said in the new document is heard before any box of it. The engine tells nothing of
    // its own that says so at that moment: a load's start comes before its document (which may
    // never come: a 204, a download, a stop), its end may come after the new document's boxes,
    // and neither comes for a move within the document. The word is random, in our world's
    // script, which the pages' scripts cannot read: no page can say it to lift its own stop.
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    m_newDocumentWord = QStringLiteral("corvane new document ")
                        + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof random).toHex());
    QWebEngineScript script;
    script.setName(QStringLiteral("corvaneNewDocument"));
    // with the document's origin, as our world reads it (no page's script can change it there)
    // once per document: the application may give it again to a document that lacked our bridge
    script.setSourceCode(QStringLiteral("if (!window.corvaneDocumentSaid) { window.corvaneDocumentSaid = true;"
                                        " console.log('%1 ' + location.origin); }")
                             .arg(m_newDocumentWord));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
}

void FlowWebPage::newDocument(const QString& site)
{
    ++m_documents;
    m_documentBoxes.clear();
    // the user left the site where they stopped a site's boxes, for another site or by a way of ours
    if (m_leaving || (m_stoppedSite && m_stoppedIn != site))
        m_stoppedSite.reset();
    m_leaving = false;
    m_boxesLeft = false;
    m_heldBy = 0;
    m_documentSite = site;
}

bool FlowWebPage::boxesRefused(const QUrl& securityOrigin) const
{
    return m_boxesLeft || (m_stoppedSite && *m_stoppedSite == siteOf(securityOrigin));
}

void FlowWebPage::letThroughScriptBoxes(QWidget& control)
{
    m_passages.append(&control);
}

void FlowWebPage::leaveScriptBoxes(std::function<void()> then)
{
    m_leaving = true;
    if (m_openDialogs.isEmpty())
        return;
    m_boxesLeft = true;
    // The script that opened the box goes on once the box has gone, and may send the window on
    // (a page that reloads after each box): the user's way, not the page, says where the window
    // goes. The document answers once that script has run to its end (the engine runs our
    // question after it), its navigations asked for by then.
    const quint64 hold = ++m_holds;
    m_heldBy = hold;
    runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
                  [this, hold, then = std::move(then)](const QVariant& answer) {
                      // no answer (an invalid one) where the page is going: nothing of it is left to touch
                      if (!answer.isValid())
                          return;
                      if (m_heldBy == hold)
                          m_heldBy = 0;
                      if (then)
                          then();
                  });
    // each returns to the engine as its nested event loop ends, the newest first
    for (const QPointer<ScriptDialog>& box : std::as_const(m_openDialogs))
        if (box)
            box->reject();
}

std::optional<QString> FlowWebPage::askInBox(QWidget& view, ScriptDialog::Kind kind, const QUrl& securityOrigin,
                                             const QString& message, const QString& defaultText)
{
    boxOpened();
    const quint64 document = m_documents;
    // the site that asks: the main frame's document's, or its frame's
    const QString site = siteOf(securityOrigin);
    // A box of the same site soon after the last one's close: a page that opens box after box,
    // each at a load of its own. The page's script waits for each box to close, however long the
    // user reads it; the time it takes to come again is the page's.
    const bool inARow =
        m_lastBox && m_lastBox->site == site && m_clock->monotonic() - m_lastBox->closedAt < kBoxesInARow;
    const bool offerStop = ++m_documentBoxes[site] > 1 || inARow;
    const auto closed = qScopeGuard([this, site] {
        m_lastBox = LastBox{site, m_clock->monotonic()};
        boxClosed();
    });
    const auto texts = m_scriptDialogTexts ? m_scriptDialogTexts : englishScriptDialogTexts;
    // on the heap, a child of the view: a view that goes while the box is open takes it along
    QPointer<ScriptDialog> box = new ScriptDialog(kind, siteOf(securityOrigin), texts, message, offerStop, &view);
    box->setTextValue(defaultText);
    connect(box, &ScriptDialog::wayBackAsked, this, &FlowWebPage::wayBackAsked);
    m_openDialogs.append(box);
    const bool accepted = box->ask(m_passages) == QDialog::Accepted;
    m_openDialogs.removeIf([&box](const QPointer<ScriptDialog>& open) { return open.isNull() || open == box; });
    if (!box)
        return std::nullopt;
    // however the box was closed; a box of a document that has gone stops nothing of the next,
    // nor does one of a document the user leaves
    if (box->stopChosen() && document == m_documents && !m_boxesLeft) {
        m_stoppedSite = site;
        m_stoppedIn = m_documentSite;
    }
    const std::optional<QString> answer = accepted ? std::optional<QString>(box->textValue()) : std::nullopt;
    delete box.data();
    return answer;
}

QWidget* FlowWebPage::boxParent() const
{
    if (QWebEngineView* view = QWebEngineView::forPage(this))
        return view;
    return m_boxHost.data();
}

void FlowWebPage::javaScriptAlert(const QUrl& securityOrigin, const QString& msg)
{
    QWidget* view = boxParent();
    if (view == nullptr || boxesRefused(securityOrigin))
        return;
    static_cast<void>(askInBox(*view, ScriptDialog::Kind::alert, securityOrigin, msg));
}

bool FlowWebPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& msg)
{
    // The engine asks whether to leave a page that asks not to be left (its beforeunload) as a
    // confirm of its own text. A page whose boxes the user stopped is left without asking, as a
    // browser does, or it would hold the user with the stop; so is one the user leaves by a way
    // of ours with its box open (leaveScriptBoxes), and one the application leaves
    // where it is out of sight (leaveWithoutAsking). A page's confirm() of the same words gets the
    // same answer, which asks nothing that matters.
    const bool leaving = msg == leaveQuestion();
    if (leaving && std::exchange(m_leaveUnasked, false))
        return true;
    if (boxesRefused(securityOrigin))
        return leaving;
    QWidget* view = boxParent();
    if (view == nullptr)
        return false;
    const bool accepted = askInBox(*view, ScriptDialog::Kind::confirm, securityOrigin, msg).has_value();
    if (leaving && !accepted) {
        letFormsGoAgain(); // a form's sending that would have left it went nowhere
        emit stayChosen();
    }
    return accepted;
}

bool FlowWebPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                                   QString* result)
{
    QWidget* view = boxParent();
    if (view == nullptr || boxesRefused(securityOrigin))
        return false;
    const std::optional<QString> answer = askInBox(*view, ScriptDialog::Kind::prompt, securityOrigin, msg, defaultValue);
    if (answer && result != nullptr)
        *result = *answer;
    return answer.has_value();
}

void FlowWebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                           int lineNumber, const QString& sourceId)
{
    if (message.startsWith(m_newDocumentWord + QLatin1Char(' '))) {
        newDocument(message.mid(m_newDocumentWord.size() + 1));
        return;
    }
    // The engine's own page of a failed load, which the flow hides behind its message, writes
    // the engine's notices; only the sites' pages have something to say.
    const QUrl source(sourceId);
    if (source.scheme() == QLatin1String("chrome-error"))
        return;
    // The source's query and fragment may hold secrets (the dashboard's address holds the
    // one-time password of the sign-in), which a message pattern with the file would write out.
    const QByteArray file =
        source.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString().toUtf8();
    // the engine's own category and levels, as its default implementation writes them
    const QMessageLogger logger(file.constData(), lineNumber, nullptr, lcConsole().categoryName());
    switch (level) {
    case InfoMessageLevel:
        if (lcConsole().isInfoEnabled())
            logger.info().noquote() << message;
        break;
    case WarningMessageLevel:
        if (lcConsole().isWarningEnabled())
            logger.warning().noquote() << message;
        break;
    case ErrorMessageLevel:
        if (lcConsole().isCriticalEnabled())
            logger.critical().noquote() << message;
        break;
    }
}

} // namespace webview_flow
