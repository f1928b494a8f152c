#include "webview_flow/page/webview_flow_page.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <csignal>
#include <utility>
#include <unistd.h>

#include "pym_ui/palette.h"
#include "pym_ui/press_guard.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_svg_image.h"
#include "web_address/web_address.h"
#include "webview_flow/core/redirect.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/flow_web_view.h"
#include "webview_flow/page/load_failure_view.h"
#include "webview_flow/page/loading_cover.h"
#include "webview_flow/page/server_page_bar.h"
#include "webview_flow/page/web_engine_controller.h"

#include <QLoggingCategory>

namespace {
// off unless a logging rule switches it on (QT_LOGGING_RULES="corvane.webview_flow.debug=true")
Q_LOGGING_CATEGORY(lcFlow, "corvane.webview_flow", QtInfoMsg)
} // namespace

namespace webview_flow {

namespace {

template <class F, class... A>
void call(const F& callback, A&&... arguments)
{
    if (callback)
        callback(std::forward<A>(arguments)...);
}

QString forLog(const QUrl& url)
{
    return QString::fromStdString(web_address::addressForLog(url.toString(QUrl::FullyEncoded).toStdString()));
}

// The same page, whatever its query and fragment: the dashboard's one-time password and the
// sign-in page's parameters differ from one visit to the next.
bool samePage(const QUrl& a, const QUrl& b)
{
    const auto path = [](const QUrl& url) { return url.path().isEmpty() ? QStringLiteral("/") : url.path(); };
    const auto port = [](const QUrl& url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
    };
    return a.isValid() && b.isValid() && a.scheme() == b.scheme() && a.host() == b.host() && port(a) == port(b)
           && path(a) == path(b);
}

// An HTTP error status that came with a page of the server's own (a refusal, the tries left):
// the engine shows that page, as the server sent it.
bool isServersOwnPage(const QWebEngineLoadingInfo& info)
{
    return info.status() == QWebEngineLoadingInfo::LoadFailedStatus
           && info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && !info.isErrorPage();
}

// A failed load whose request surely never reached the server (no connection was made: refused,
// a name not resolved, an address not reached, no network, a certificate refused), or that the
// server answered with an HTTP error: the server took nothing of it. A connection that was made
// and then closed (an empty answer, a reset) may have carried the request, and so may any other.
bool neverTaken(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return false;
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
    case QWebEngineLoadingInfo::CertificateErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
        return true;
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
        switch (info.errorCode()) {
        case -102: // ERR_CONNECTION_REFUSED
        case -104: // ERR_CONNECTION_FAILED
        case -105: // ERR_NAME_NOT_RESOLVED
        case -106: // ERR_INTERNET_DISCONNECTED
        case -109: // ERR_ADDRESS_UNREACHABLE
        case -118: // ERR_CONNECTION_TIMED_OUT: the connection itself was never made
        case -137: // ERR_NAME_RESOLUTION_FAILED
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// What a failed load of the main frame was, where the engine would draw a page of its own; none
// for a load that was stopped (a refused navigation, such as the redirect address, or one
// replaced by another), that succeeded, or that the server answered with its own page.
std::optional<LoadFailure> failureOf(const QWebEngineLoadingInfo& info)
{
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || isServersOwnPage(info))
        return std::nullopt;
    // The engine's errors of the address a load leads to (-300 to -319: an invalid address, a
    // scheme it does not load, a redirect it cannot follow or finds unsafe, too many redirects,
    // a port it refuses), which the engine counts among its HTTP errors. The server answered;
    // the connection is not at fault.
    if (info.errorDomain() == QWebEngineLoadingInfo::HttpErrorDomain && info.errorCode() <= -300
        && info.errorCode() >= -319)
        return LoadFailure{LoadFailure::Kind::badAddress, 0, info.errorCode()};
    switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::NoErrorDomain:
        // the engine dropped the load itself, with no error of the network (a renderer that held
        // it): no fault of the connection
        return LoadFailure{LoadFailure::Kind::pageStopped, 0};
    case QWebEngineLoadingInfo::HttpStatusCodeDomain:
        return LoadFailure{LoadFailure::Kind::httpError, info.errorCode()};
    case QWebEngineLoadingInfo::CertificateErrorDomain:
        return LoadFailure{LoadFailure::Kind::untrusted, 0};
    default:
        return LoadFailure{LoadFailure::Kind::unreachable, 0};
    }
}

} // namespace

WebviewFlowPage::WebviewFlowPage(WebviewFlowRouteArgs args, QWidget* parent)
    : QWidget(parent)
    , m_args(std::move(args))
{
    setAccessibleName(QStringLiteral("Sign-in"));
    if (m_args.clock == nullptr) {
        m_ownClock = std::make_unique<bloc::SystemClock>();
        m_args.clock = m_ownClock.get();
    }
    m_dashboard = std::make_unique<DashboardBloc>(m_args.dashboardUrl, m_args.changePinUrl, m_args.authService);

    // The configured sites: only their pages may call the script handlers, and only they may
    // send the web view to the redirect address that ends the sign-in.
    m_configured = {m_args.authUrl, m_args.dashboardUrl, m_args.changePinUrl};
    // An off-the-record profile: nothing of the sign-in stays on disk when the page goes.
    m_profile = new QWebEngineProfile(this);
    m_page = makePage();
    m_view = new FlowWebView(this);
    m_view->setPage(m_page);
    m_view->setAccessibleName(QStringLiteral("Web page"));
    // the page's keyboard is the web page's: where the window gives the keyboard to this page
    // (its first showing, an overlay or popup closed), typing goes on in the page's fields
    setFocusProxy(m_view);

    pym_ui::HeaderOptions bar;
    bar.leftPicture = m_args.backPicture;
    bar.leftHeight = 24;
    bar.leftWidth = 24;
    bar.leftAccessibleName = QStringLiteral("back");
    bar.titleShown = false;
    bar.background = pym_ui::palette::kPinPanel;
    m_backBar = new pym_ui::PymHeader(bar, this);
    m_backBar->hide();
    connect(m_backBar, &pym_ui::PymHeader::leftTapped, this, &WebviewFlowPage::goHome);
    // the mouse's back and forward buttons, wherever the pointer is over the page (see eventFilter)
    qApp->installEventFilter(this);
    // Escape comes through the route stack (handleEscape); Alt+Left is the page's own
    auto* back = new QShortcut(QKeySequence::Back, this);
    back->setContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, &WebviewFlowPage::goHome);
    // (the page made before the back bar: its boxes let it through too)
    m_page->letThroughScriptBoxes(*m_backBar);

    m_failureView = new LoadFailureView(this);
    connect(m_failureView, &LoadFailureView::retryTapped, this, &WebviewFlowPage::retry);
    // Wait keeps the page that is not responding on screen, as it is
    connect(m_failureView, &LoadFailureView::waitTapped, this, [this] {
        m_load->wait();
        updateBackBar();
    });
    connect(m_failureView, &LoadFailureView::backTapped, this, &WebviewFlowPage::goHome);
    connect(m_failureView, &LoadFailureView::logoutTapped, this, &WebviewFlowPage::logout);
    m_serverBar = new ServerPageBar(this);
    m_serverBar->hide();
    connect(m_serverBar, &ServerPageBar::retryTapped, this, &WebviewFlowPage::retry);
    connect(m_serverBar, &ServerPageBar::logoutTapped, this, &WebviewFlowPage::logout);

    // The content's place holds, one over the other: the view or the message in its place, the
    // white cover of the dashboard's first load, and the cover of a load under way.
    auto* stage = new QWidget(this);
    auto* layers = new QGridLayout(stage);
    layers->setContentsMargins(0, 0, 0, 0);
    m_content = new QStackedWidget(stage);
    m_content->addWidget(m_view);
    m_content->addWidget(m_failureView);
    layers->addWidget(m_content, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_backBar);
    layout->addWidget(stage, 1);
    layout->addWidget(m_serverBar);
    m_home = QUrl(QString::fromStdString(m_args.authUrl));

    m_loader = new QWidget(stage);
    m_loader->setAutoFillBackground(true);
    QPalette white = m_loader->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_loader->setPalette(white);
    auto* loaderLayout = new QVBoxLayout(m_loader);
    loaderLayout->addStretch();
    auto* picture = new pym_ui::PymSvgImage(m_args.loaderPicture, std::nullopt, 200, 200, m_loader);
    loaderLayout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* text = new QLabel(m_args.loadingLabel, m_loader);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    loaderLayout->addWidget(text);
    loaderLayout->addStretch();
    m_loader->hide();
    layers->addWidget(m_loader, 0, 0);

    m_cover = new LoadingCover(stage);
    m_cover->setStopLabel(m_args.stopLoadingLabel);
    m_cover->hide();
    m_load = std::make_unique<PageLoad>(static_cast<PageLoad::Host&>(*this), *m_args.clock);
    connect(m_cover, &LoadingCover::stopTapped, this, &WebviewFlowPage::stopLoad);
    layers->addWidget(m_cover, 0, 0);

    m_controller = std::make_shared<WebEngineController>(m_page, m_configured);
    m_pages.setSignIn(m_page);
    // The holders' loads (the sign-in page, the web dashboard, change PIN) are the application's
    // loads as Retry's are. The web dashboard's first carries the one-time password of the sign-in.
    // Change PIN, asked from the dashboard on screen, opens in a page of its own over it: the
    // dashboard stays as it is below, and the way back shows it again without asking the bank
    // for its address, which holds that password.
    m_controller->setLoader([this](const QUrl& url) {
        if (m_signedIn && !m_oneShot.isValid() && !m_dashboard->state().isInitialized()) {
            m_oneShot = url;
            openDashboard(url);
            return;
        }
        if (opensOver(url)) {
            prepareOver(url, std::nullopt);
            return;
        }
        leadOn(url, [this, url] { m_page->load(url); });
    });
    attach(m_page);

    if (m_args.authBloc)
        bloc::listen(*m_args.authBloc, this, [this](const AuthenticationState& state) { onAuthState(state); });
    bloc::listen(*m_dashboard, this, [this](const DashboardState& state) { onDashboardState(state); });

    // the web view exists: hand its controller to both holders, then open the sign-in page
    m_dashboard->setController(m_controller);
    if (m_args.authBloc)
        m_args.authBloc->add(StartAuthentication{m_controller});
    if (!m_args.authUrl.empty())
        m_controller->loadUrl(m_args.authUrl);
}

WebviewFlowPage::~WebviewFlowPage()
{
    qApp->removeEventFilter(this);
    // nothing of the engine's reaches the load model as it goes
    disconnect(m_page, nullptr, this, nullptr);
    if (m_kept.page != nullptr)
        disconnect(m_kept.page, nullptr, this, nullptr);
    m_load.reset();
    m_controller->setLoader(nullptr);
    if (m_args.authBloc)
        m_args.authBloc->close();
    m_dashboard->close();
    // The page must go before its profile, which it takes along: at once, or where a box of a
    // page's script is open (the time-out signed the user out meanwhile), once the box has gone
    // with the view.
    m_view->setPage(nullptr);
    m_overController.reset();
    m_baseController.reset();
    // The profile goes with the page that goes last: one with a box of its script open (the
    // dashboard below the page over it shows its boxes over the view), which goes once its box has
    // gone, else the page on screen. The others first.
    FlowWebPage* last = m_page;
    const auto pages = findChildren<FlowWebPage*>(Qt::FindDirectChildrenOnly);
    for (FlowWebPage* page : pages) {
        // a page that outlives this one asks it nothing
        page->setLoadAfresh(nullptr);
        page->useOwnClock();
        if (page->isScriptBoxOpen())
            last = page;
    }
    for (FlowWebPage* page : pages) {
        if (page != last)
            page->discard();
    }
    m_kept = {};
    m_profile->setParent(last);
    last->discard();
    m_page = nullptr;
}

bool WebviewFlowPage::isLoaderShown() const
{
    return m_loader->isVisible();
}

FlowWebPage* WebviewFlowPage::makePage()
{
    auto* page = new FlowWebPage(m_profile, QString::fromStdString(m_args.redirectUri),
                                 CertificatePolicy(QString::fromStdString(m_args.certificate)),
                                 web_address::OriginPolicy(m_configured), this);
    if (m_args.describeScriptDialogs)
        page->setScriptDialogTexts(m_args.describeScriptDialogs);
    // The boxes of the page's script are timed on the page's clock. One that is open holds the
    // window but for the back bar, the mouse's back button and the window's close, and takes
    // Alt+Left and the mouse's back button over it for the way back: every way back works with
    // a box open (goHome).
    page->setClock(*m_args.clock);
    if (m_backBar != nullptr)
        page->letThroughScriptBoxes(*m_backBar);
    page->setSpentAddress(m_oneShotSpent ? m_oneShot : QUrl());
    // A window the dashboard's document opens itself (a form's sending, which our script hands to
    // a window of its own so that its body goes along): a page of its own over the dashboard, as
    // change PIN is, while the dashboard is on screen with nothing over it. From then on its script
    // opens no further window until it is shown again (a window the engine asks for all the same
    // opens in a page out of sight that goes nowhere, kept until the dashboard shows again: the
    // engine would otherwise send its navigation into the dashboard's own page, and a page made
    // for a window of it and gone at once leaves the dashboard unfit to be shown again).
    // (Kept with the page, not with its being on screen: a page out of sight is asked too.)
    connect(page, &QWebEnginePage::newWindowRequested, page, [this, page](QWebEngineNewWindowRequest& request) {
        if (!m_pages.keepsDocument(page))
            return; // as the engine does: nothing opens
        FlowWebPage* over = makePage();
        if (page != m_page || !canOpenOver() || m_pendingOver) {
            qCDebug(lcFlow).noquote() << "onNavigation a window of the dashboard's page refused";
            over->setOutOfSight(true);
            over->openWindow(request, page->shownUrl());
            m_refusedWindows.append(over);
            return;
        }
        over->openWindow(request, page->shownUrl());
        // (once the window's side of the engine is the page's: the bridge and the handlers reach it)
        m_overController = std::make_shared<WebEngineController>(over, m_configured, *m_controller);
        m_pendingOver = over;
        page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // Shown from the event loop: the engine is still at work on the dashboard's page here, and
        // may ask for further windows of it in the same breath (its script's), which find a page
        // over it on its way. Its load has not started by then.
        QTimer::singleShot(0, this, [this, dashboard = QPointer<FlowWebPage>(page), over = QPointer<FlowWebPage>(over),
                                     url = request.requestedUrl()] {
            if (!over || over != m_pendingOver)
                return;
            m_pendingOver = nullptr;
            if (!canOpenOver()) {
                m_overController.reset();
                discardLater(over);
                // the dashboard on screen again opens its windows again, and sends its forms again:
                // the sending went nowhere (one kept below does so once it is shown)
                if (dashboard && dashboard == m_page) {
                    dashboard->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
                    dashboard->letFormsGoAgain();
                }
                return;
            }
            leadOn(url, [this, over] {
                if (over && m_kept.page == nullptr)
                    openOver(over);
            }, true);
        });
    });
    // The dashboard kept below the page over it lost its renderer: our message over that page reads
    // its ways anew (none leads back to the dashboard any longer).
    const QPointer<WebviewFlowPage> owner(this);
    connect(
        page, &FlowWebPage::rendererGone, page,
        [owner, page] {
            if (!owner || !owner->m_load || page != owner->m_kept.page || !owner->messageShown())
                return;
            owner->m_load->messageShownAgain();
            owner->updateBackBar();
        },
        Qt::QueuedConnection);
    // A box of any page of the flow holds the engine and every wait (scriptBoxOpen): the waits count
    // afresh once the last box of them all has gone, whichever page's it was (the dashboard kept
    // below the page over it shows its boxes over the view too). Held by the page: a page that
    // outlives this one asks it nothing.
    const QPointer<WebviewFlowPage> self(this);
    connect(page, &FlowWebPage::scriptBoxesClosed, page, [self, page] {
        if (!self || !self->m_load)
            return;
        const bool ours = page == self->m_page || page == self->m_kept.page || page == self->m_pendingOver;
        if (ours && !self->scriptBoxOpen())
            self->m_load->scriptBoxesClosed();
    });
    return page;
}

void WebviewFlowPage::attach(FlowWebPage* page)
{
    connect(page, &FlowWebPage::wayBackAsked, this, &WebviewFlowPage::goHome);
    // The page over the dashboard leads back to it by itself: its own document's way back past its
    // first page, or its script closing the window of the dashboard's it shows (the bank's "Close"
    // on a form's answer). The dashboard below, as every way back from it leads (from the event
    // loop: the engine's call that asked is under way).
    const auto backByItself = [this, page] {
        if (page != m_page || m_kept.page == nullptr)
            return;
        ++m_wayBacks;
        m_dashboard->add(PageLeftEvent{});
        returnToKept();
    };
    connect(page, &FlowWebPage::backToPageBelow, this, backByItself, Qt::QueuedConnection);
    connect(page, &QWebEnginePage::windowCloseRequested, this, backByItself, Qt::QueuedConnection);
    // A navigation of the dashboard's document, which its page keeps for good: in a page of its
    // own over it, where the rule says so (from the event loop: the engine's call that asked is
    // under way; a load asked for or a page gone meanwhile is the user's later step, and the
    // navigation opens nothing).
    connect(page, &FlowWebPage::leaveRefused, this, [this, page](const QUrl& url, QWebEnginePage::NavigationType type) {
        if (m_pages.navigationOf(page, type, url.scheme()) != FlowPages::Verdict::opensOver)
            return;
        const quint64 asked = m_load->loadsAsked();
        QTimer::singleShot(0, this, [this, page, url, asked] {
            if (page == m_page && linkStillOpens(asked))
                prepareOver(url, asked);
        });
    });
    connect(page, &FlowWebPage::mainFrameRequestOut, this, [this](const QUrl& url) {
        if (FlowWebPage::sameRequest(url, m_oneShot))
            spendOneShot(true);
    });
    // The user chose to stay on a page that asked not to be left: the load asked for goes nowhere,
    // and the page stays as it is.
    // From the event loop: the engine's call that asked is still under way, its history still
    // naming the entry the user chose not to go to.
    connect(
        page, &FlowWebPage::stayChosen, this,
        [this] {
            m_load->stayChosen();
            updateBackBar();
        },
        Qt::QueuedConnection);

    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        qCDebug(lcFlow).noquote() << "onLoadStart " << forLog(m_page->requestedUrl());
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool) {
        qCDebug(lcFlow).noquote() << "onLoadStop " << forLog(m_page->shownUrl());
        updateBackBar();
    });
    connect(page, &QWebEnginePage::loadingChanged, this, &WebviewFlowPage::onLoadingChanged);
    // every answer of the server (a redirect) and every navigation replacing the one under way
    // gives the wait its full time again
    connect(page, &FlowWebPage::navigationAccepted, m_load.get(), &PageLoad::navigationAccepted);
    connect(page, &QWebEnginePage::urlChanged, m_load.get(), &PageLoad::urlChangedInPlace);
    // The document on screen ended its load, cut short by its own refused navigation: it is the
    // page loaded, over our message of a load before it too. The engine's word of the stop comes
    // later: the wait for an answer ends here, and no time-out counts for the load meanwhile.
    connect(page, &FlowWebPage::loadCutShort, this, [this] {
        m_serversOwnPage = false;
        m_load->loadCutShort();
        updateServerBar();
        updateBackBar();
    });
    connect(page, &QWebEnginePage::urlChanged, this, [this] { updateBackBar(); });
    // The document's word on the server's redirect is waited for as a load is: under the cover,
    // timed afresh from the redirect.
    connect(page, &FlowWebPage::documentWaitChanged, this, [this] {
        m_load->documentWaitChanged();
        // from the event loop: where the wait ended on the configured site's redirect, the page
        // reports it right after
        QMetaObject::invokeMethod(this, &WebviewFlowPage::leaveNothingEmpty, Qt::QueuedConnection);
    });
    // From the event loop: the engine tells the renderer's end from within its own bookkeeping of
    // it, and a load asked for at that moment (the load the ended renderer held up) may get a
    // document of the new renderer without our scripts. The page the word is of must still be
    // the page on screen; a load the user asked for meanwhile (a way back, Retry) went out in a
    // new renderer already, and the word is none of its (but where the renderer was ended here:
    // that load waits for the word).
    connect(page, &FlowWebPage::rendererGone, this, [this, page](bool documentAwaited) {
        const quint64 asked = m_load->loadsAsked();
        QTimer::singleShot(0, this, [this, page, documentAwaited, asked] {
            if (page != m_page || (m_load->loadsAsked() != asked && !m_load->rendererEnding()))
                return;
            m_load->rendererGone(documentAwaited);
            updateBackBar();
        });
    });
    // a key or a click the document took: it is at work
    connect(page, &FlowWebPage::inputTaken, m_load.get(), &PageLoad::inputTaken);
    // A document of the flow without our scripts: nothing of the application answers in it (the
    // bank's Log out, Change PIN). The user is not left there: our message, with Retry, which
    // loads it afresh, and Log out once signed in.
    connect(page, &FlowWebPage::documentUnfit, this, [this, page] {
        if (page != m_page)
            return;
        m_load->documentUnfit();
        updateBackBar();
    });
    // A document of the page on screen whose own scripts ran without the handlers: loaded afresh
    // as Retry does, where nothing else is under way or shown over it. Never once signed in: in
    // the page the dashboard loaded into, its document may be the dashboard whatever its address
    // says now (its script may have written it anew), whose one-time password goes out once; a
    // page over the dashboard (change PIN, a link's) stands at an address the bank may take once.
    page->setLoadAfresh([this, page] {
        if (page != m_page || waiting() || messageShown() || isSpentOneShot(page->shownUrl())
            || m_signedIn)
            return false;
        // the page's own doing, not the application leading on: the user's stop of its site's
        // boxes holds across it
        prepareLeave();
        m_load->leadOn(page->shownUrl(), [this] { m_page->reloadAfresh(); });
        return true;
    });
    connect(page, &FlowWebPage::iamRedirect, this, [this](const QUrl& url) {
        const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        // A redirect that names nobody signs nobody in, and the holder says nothing about it:
        // an overlay shown for it would never go.
        const auto parameters = readRedirectParameters(address);
        const bool namesSomeone = m_args.authBloc && parameters && readTokenIdentity(parameters->accessToken);
        if (namesSomeone) {
            call(m_args.showLoadingIndicator, QString(), QString());
            // our message in place of a page that never came gives way to the sign-in under way,
            // whose indicator stands there now; a refused sign-in brings it back (leaveNothingEmpty)
            if (!m_pageCame && messageShown()) {
                m_load->pageRevealed();
                updateBackBar();
            }
        } else {
            call(m_args.showSignInFailed);
        }
        // till the sign-in's outcome, a page that never came is no page that stands empty; a
        // redirect that names nobody has no outcome to wait for
        m_signInPending = m_signInPending || namesSomeone;
        if (m_args.authBloc)
            m_args.authBloc->add(ProcessUrlRedirection{address});
    });
}

void WebviewFlowPage::detach(FlowWebPage* page)
{
    disconnect(page, nullptr, this, nullptr);
    disconnect(page, nullptr, m_load.get(), nullptr);
}

bool WebviewFlowPage::canOpenOver() const
{
    // the dashboard's page, holding its document, on screen: our message over it too (a press the
    // dashboard follows while our message says it is not responding opens over it all the same);
    // not where its renderer went or is ending, whose document is lost
    return m_signedIn && m_kept.page == nullptr && m_pages.keepsDocument(m_page) && !m_page->isRendererGone()
           && !m_load->rendererEnding() && !m_page->isAwaitingDocument();
}

bool WebviewFlowPage::opensOver(const QUrl& url) const
{
    // to change PIN from the dashboard on screen: a page of its own over it
    return !m_args.changePinUrl.empty() && samePage(url, QUrl(QString::fromStdString(m_args.changePinUrl)))
           && canOpenOver();
}

bool WebviewFlowPage::linkStillOpens(quint64 asked) const
{
    return canOpenOver() && m_load->loadsAsked() == asked;
}

void WebviewFlowPage::prepareOver(const QUrl& url, std::optional<quint64> link)
{
    // a later press supersedes one whose page is still being made
    if (m_pendingOver)
        discardLater(m_pendingOver);
    FlowWebPage* over = makePage();
    m_pendingOver = over;
    // its documents call the dashboard's handlers, judged by their own origins as the dashboard's are
    m_overController = std::make_shared<WebEngineController>(over, m_configured, *m_controller);
    const quint64 wayBacks = m_wayBacks;
    // the dashboard is still there to open over (a link's own navigation, which goes nowhere, may
    // not have ended yet)
    // (`asked`: by the load asked for over it, itself one more load asked)
    const auto stillOpens = [this, url, link](bool asked = false) {
        return link ? linkStillOpens(*link + (asked ? 1 : 0)) : opensOver(url);
    };
    connect(over, &FlowWebPage::standInReady, this, [this, over, url, wayBacks, stillOpens](bool standing) {
        if (m_pendingOver != over)
            return;
        // the user moved on meanwhile (a way back, another page on its way): the press opens nothing
        if (wayBacks != m_wayBacks || !stillOpens()) {
            m_pendingOver = nullptr;
            m_overController.reset();
            discardLater(over);
            return;
        }
        if (!standing) { // never seen: the page in the dashboard's own page, as any other page of the bank's
            m_pendingOver = nullptr;
            m_overController.reset();
            discardLater(over);
            leadOn(url, [this, url] { m_page->load(url); });
            return;
        }
        // The load goes out at once, under the cover, into the page over the dashboard: the
        // dashboard is not left, so it is asked nothing (a dashboard busy for a moment is kept as
        // it is). Where the dashboard moved on by then, it goes to the page on screen; Retry of a
        // load that never started asks the page over the dashboard again.
        leadOn(url, [this, url, stillOpens, over = QPointer<FlowWebPage>(over)] {
            if (over && over == m_pendingOver) {
                m_pendingOver = nullptr;
                if (stillOpens(true)) {
                    openOver(over);
                } else {
                    m_overController.reset();
                    discardLater(over);
                }
            }
            m_page->load(url);
        }, true);
    }, Qt::QueuedConnection); // from the event loop: a load asked for within the stand-in's own end goes nowhere
    over->openOnStandIn();
}

void WebviewFlowPage::stopLoad()
{
    m_load->stop();
    // change PIN stopped before its page came: the dashboard below, as it was
    leaveEmptyOver();
    updateBackBar();
}

void WebviewFlowPage::leaveEmptyOver()
{
    if (m_kept.page != nullptr && m_page->showsNoPageOfItsOwn() && !waiting())
        returnToKept();
}

void WebviewFlowPage::leaveNothingEmpty()
{
    // A load stopped where no page has come yet (a navigation refused on its way, such as another
    // site's redirect to the redirect address, once the page's word on it came): no empty window
    // without a way on, but our message, whose Retry asks for the sign-in page (signed in, the
    // dashboard) again.
    if (!m_stoppedWithNothing || m_pageCame || m_signInPending || m_page->showsNoPageOfItsOwn() || waiting())
        return;
    const int engineError = *std::exchange(m_stoppedWithNothing, std::nullopt);
    const QUrl target = m_signedIn ? m_oneShot : m_home;
    if (target.isValid())
        m_load->endedWithNothingShown(LoadFailure{LoadFailure::Kind::badAddress, 0, engineError}, target,
                                      [this, target] { m_page->load(target); });
}

void WebviewFlowPage::discardLater(FlowWebPage* page)
{
    // From the event loop: the call that leads here may come from the page itself (a box's key,
    // its script's answer, the engine's question), which goes on with it when this returns. Its
    // owner is this page, whose end discards it where this has not run yet.
    m_pages.forget(page);
    QTimer::singleShot(0, this, [page = QPointer<FlowWebPage>(page)] {
        if (page)
            page->discard();
    });
}

void WebviewFlowPage::openDashboard(const QUrl& url)
{
    // The dashboard loads in a page and renderer of its own, as change PIN does. The sign-in page
    // is left without a word to it: a page that is left needs no answer (one whose script hangs as
    // it is left, or loops after the server's redirect, would hold the dashboard's load).
    FlowWebPage* fresh = makePage();
    m_baseController = std::make_shared<WebEngineController>(fresh, m_configured, *m_controller);
    m_pages.setDashboard(fresh);
    leadOn(url, [this, url, fresh = QPointer<FlowWebPage>(fresh)] {
        if (fresh && fresh != m_page)
            replacePage(fresh);
        m_page->load(url);
    }, true);
}

void WebviewFlowPage::replacePage(FlowWebPage* fresh)
{
    FlowWebPage* left = m_page;
    detach(left);
    m_page = fresh;
    attach(m_page);
    m_view->setPage(m_page);
    pym_ui::PressGuard::noteTurned(*m_view);
    discardLater(left);
}

void WebviewFlowPage::openOver(FlowWebPage* over)
{
    detach(m_page);
    // the dashboard is not left: a page over it asks nothing of it, and it stays as it is below;
    // a box its script opens meanwhile shows over the page on screen, naming its site
    m_page->leaveWithoutAsking(false);
    // what the engine still has under way of it (a link's navigation that went nowhere) ends
    if (m_page->isLoading())
        m_page->stopNavigation(false);
    m_page->setOutOfSight(true);
    m_page->setBoxHost(m_view);
    m_kept = {m_page, m_serversOwnPage, m_serversOwnStatus};
    m_pages.setOver(over);
    m_page = over;
    attach(m_page);
    m_view->setPage(m_page);
    pym_ui::PressGuard::noteTurned(*m_view);
}

void WebviewFlowPage::leaveKeptBehind()
{
    FlowWebPage* kept = m_kept.page;
    m_kept = {};
    // the page over it is the dashboard's from now on, and keeps its document as the one below did
    m_pages.forget(kept);
    m_pages.setDashboard(m_page, !m_serversOwnPage);
    m_page->setKeepsDocument(m_pages.keepsDocument(m_page));
    // this page's documents keep calling the handlers through its own controller
    m_baseController = std::move(m_overController);
    discardLater(kept);
}

void WebviewFlowPage::returnToKept()
{
    FlowWebPage* over = m_page;
    detach(over);
    m_page = m_kept.page;
    m_serversOwnPage = m_kept.serversOwnPage;
    m_serversOwnStatus = m_kept.serversOwnStatus;
    m_kept = {};
    m_pages.forget(over);
    m_page->setOutOfSight(false);
    // its form's sending went to the page that goes: the next press sends again
    m_page->letFormsGoAgain();
    attach(m_page);
    m_view->setPage(m_page);
    pym_ui::PressGuard::noteTurned(*m_view);
    m_overController.reset();
    discardLater(over);
    for (const QPointer<FlowWebPage>& refused : std::exchange(m_refusedWindows, {}))
        if (refused)
            discardLater(refused);
    // the dashboard as it was: nothing of the page over it is waited for, asked or said
    m_load->pageReplaced();
    showContent(m_view);
    // its renderer went while it was below: it cannot be shown again, and our message says so
    if (m_page->isRendererGone())
        m_load->rendererGone(false);
    updateServerBar();
    updateBackBar();
}

bool WebviewFlowPage::isHome(const QUrl& url) const
{
    return samePage(url, m_home);
}

int WebviewFlowPage::homeIndex() const
{
    const QWebEngineHistory* history = m_page->history();
    if (isHome(m_page->shownUrl()))
        return -1;
    for (int index = history->currentItemIndex() - 1; index >= 0; --index) {
        if (isHome(history->itemAt(index).url()))
            return index;
    }
    return -1;
}

bool WebviewFlowPage::canGoHome() const
{
    return homeIndex() >= 0 || refusalAtHome() || wayOut().kind == WayBack::Kind::kept
           || (messageShown() && wayBack().kind == WayBack::Kind::reveal);
}

bool WebviewFlowPage::refusalAtHome() const
{
    // the server's own page answering a form sent from the home page to its own address: the
    // home page in name only, with the form to go back to
    return m_serversOwnPage && isHome(m_page->shownUrl()) && m_page->formPage().isValid();
}

int WebviewFlowPage::formEntryBehind() const
{
    const QWebEngineHistory* history = m_page->history();
    const int before = history->currentItemIndex() - 1;
    const QUrl form = m_page->formPage();
    if (!m_signedIn || !isHome(form) || before < 0 || history->itemAt(before).url() != form)
        return -1;
    return before;
}

bool WebviewFlowPage::pageShown() const
{
    // (the engine names the address of the first load before any page of it came)
    const QUrl url = m_page->shownUrl();
    return m_pageCame && !url.isEmpty() && url != QUrl(QStringLiteral("about:blank")) && !m_page->showsNoPageOfItsOwn()
           && !m_page->isRendererGone()
           && !(m_load && m_load->rendererEnding()) && !firstCoverShown();
}

WebviewFlowPage::WayBack WebviewFlowPage::wayBack() const
{
    if (waiting())
        return {WayBack::Kind::stop, -1, {}};
    return wayOut();
}

WebviewFlowPage::WayBack WebviewFlowPage::wayOut() const
{
    using Kind = WayBack::Kind;
    // Signed in, the way back leads to the web dashboard only: before it ever came (its first
    // load, or the sign-in page still on screen) there is none, and Log out is the way out.
    if (m_signedIn && !m_dashboardShown)
        return {};
    // A page over the dashboard (change PIN, a page the dashboard led to, one at the dashboard's
    // address that another site led to): back to the dashboard below it, as it was; also from our
    // message in place of a load of the dashboard's address there. Where the dashboard's renderer
    // went below it, our message offers no way back: it would lead only to another message, which
    // says to sign in again (Log out is there).
    if (m_kept.page != nullptr) {
        if (messageShown() && m_kept.page->isRendererGone())
            return {};
        return {Kind::kept, -1, {}};
    }
    // No way back sends a form again. Before the sign-in the sign-in page is loaded afresh, with
    // a GET: its entry may be the answer to a refused sign-in. The web dashboard is taken from
    // the history instead, since its address holds the one-time password of its sign-in, which
    // a fresh load would send again; the history never posts (an entry whose answer is not kept
    // comes back as a failed load, and Retry loads it with a GET).
    if (refusalAtHome()) {
        const int form = formEntryBehind();
        return form >= 0 ? WayBack{Kind::history, form, {}} : WayBack{Kind::load, -1, m_page->formPage()};
    }
    const int index = homeIndex();
    if (index >= 0) {
        if (m_signedIn)
            return {Kind::history, index, {}};
        return {Kind::load, -1, m_page->history()->itemAt(index).url()};
    }
    if (!messageShown())
        return {};
    // No home page behind the message. A stopped load left the page it started from on screen
    // behind the message: back to it (never to a page whose renderer went or is ending), but for
    // a sign-in form that was sent, which comes back afresh (the server may have taken it). Else
    // the form whose sending failed, or before the sign-in the sign-in page; the home page that
    // failed itself has nothing behind it (Retry, or Log out once signed in).
    if (m_page->isStoppedInPlace() && pageShown() && (m_signedIn || !m_page->shownFromForm()))
        return {Kind::reveal, -1, {}};
    if (const int form = formEntryBehind(); form >= 0)
        return {Kind::history, form, {}};
    if (m_page->formPage().isValid())
        return {Kind::load, -1, m_page->formPage()};
    if (!m_signedIn && !isHome(m_load->failedAddress()) && !m_args.authUrl.empty())
        return {Kind::load, -1, QUrl(QString::fromStdString(m_args.authUrl))};
    return {};
}

void WebviewFlowPage::go(const WayBack& way)
{
    QWebEngineHistory* history = m_page->history();
    switch (way.kind) {
    case WayBack::Kind::none:
        return;
    case WayBack::Kind::stop:
        stopLoad();
        return;
    case WayBack::Kind::history: {
        const QWebEngineHistoryItem item = history->itemAt(way.index);
        leadOn(item.url(), [this, item] { m_page->history()->goToItem(item); });
        return;
    }
    case WayBack::Kind::load:
        leadOn(way.url, [this, url = way.url] { m_page->load(url); });
        return;
    case WayBack::Kind::kept:
        returnToKept();
        return;
    case WayBack::Kind::reveal:
        m_page->showPageBehind();
        m_load->pageRevealed();
        updateBackBar();
        return;
    }
}

void WebviewFlowPage::goHome()
{
    // The rest of a double press of the way back: the first press set off its navigation (or
    // stopped a load, or showed the page behind a message). Taken as a press of its own, this
    // one would stop that navigation and leave the user on the page they were leaving, or,
    // before the engine reports the navigation's start, set off another way back from the
    // page being left (its form's page, say, in place of the dashboard).
    if (pym_ui::PressGuard::isRepeatedPress(*this))
        return;
    ++m_wayBacks;
    // every way back leaves the page on screen, also where it leads nowhere: what the page
    // asked for and is still waiting for stays unloaded
    m_dashboard->add(PageLeftEvent{});
    // A box of the page's script goes with the page the user leaves (FlowWebPage::leaveScriptBoxes):
    // it closes as Cancel, and once the engine has its answer and the page's script has run on,
    // the load its page holds stops (a page that opens a box at each of its loads is always
    // loading) and the way back leads on from the page on screen. A way back to another page
    // leaves the page's boxes, and their stop, behind.
    if (m_page->isScriptBoxOpen()) {
        const QPointer<WebviewFlowPage> self(this);
        m_page->leaveScriptBoxes([self] {
            if (!self)
                return;
            if (self->waiting())
                self->m_load->stop();
            self->go(self->wayBack());
        });
        return;
    }
    const WayBack way = wayBack();
    // where it leads nowhere, the press still asks the page on screen whether it answers: a page
    // that stopped working never holds the user on a home page either
    if (way.kind == WayBack::Kind::none)
        m_load->userPressed();
    if (way.kind == WayBack::Kind::history || way.kind == WayBack::Kind::load)
        m_page->leaveScriptBoxes();
    go(way);
}

void WebviewFlowPage::retry()
{
    if (waiting())
        return; // Retry's own load is on its way
    // a load asked for that never started: asked again
    if (m_load->messageForAsked()) {
        if (!isSpentOneShot(m_load->askedTarget())) {
            prepareLeave();
            m_load->retryAsked();
        }
        return;
    }
    // the web dashboard that held a refused or failed form: from the history, as the way back
    if (const int form = formEntryBehind(); form >= 0 && (refusalAtHome() || messageShown())) {
        go({WayBack::Kind::history, form, {}});
        return;
    }
    // the web dashboard's one-time password is never sent again
    const QUrl again = messageShown() ? m_load->failedAddress() : m_page->shownUrl();
    // the bank's refusal of a form the dashboard sent (in a page of its own over it, at the
    // dashboard's address or another), or our message where its sending failed there (an error
    // without a page, no answer, a stop): the page that held the form, the dashboard below, as it
    // was (where its renderer still runs); the form's address is never asked again
    if (m_kept.page != nullptr
        && (messageShown() ? m_page->answersOpenersForm() && !m_kept.page->isRendererGone()
                           : isSpentOneShot(again) || m_page->answersOpenersForm())) {
        go({WayBack::Kind::kept, -1, {}});
        return;
    }
    if (isSpentOneShot(again)) {
        // its request went out since the message came, and its end is not heard yet: the message
        // says so until it is
        m_load->messageShownAgain();
        return;
    }
    leadOn(again, [this] { m_page->reloadAfresh(); });
}

bool WebviewFlowPage::isSpentOneShot(const QUrl& url) const
{
    return m_oneShotSpent && FlowWebPage::sameRequest(url, m_oneShot);
}

void WebviewFlowPage::spendOneShot(bool spent)
{
    m_oneShotSpent = spent;
    m_page->setSpentAddress(spent ? m_oneShot : QUrl());
    if (m_kept.page != nullptr)
        m_kept.page->setSpentAddress(spent ? m_oneShot : QUrl());
}

void WebviewFlowPage::prepareLeave()
{
    // A page's wish not to be left is asked of the user only where the user leaves that page, on
    // screen; not where our message or the dashboard's first cover hides it, nor for the
    // dashboard once the sign-in was reported.
    m_page->leaveWithoutAsking(messageShown() || !pageShown()
                               || (m_signedIn && !m_dashboard->state().isInitialized()));
}

void WebviewFlowPage::leadOn(const QUrl& target, std::function<void()> load, bool over)
{
    // (a page over the dashboard leaves nothing of it: its stop of boxes holds)
    if (!over) {
        m_page->liftBoxStop();
        prepareLeave();
    }
    m_load->leadOn(target, std::move(load), over);
}

bool WebviewFlowPage::engineLoading() const
{
    return m_page->isLoading();
}

bool WebviewFlowPage::awaitingDocument() const
{
    return m_page->isAwaitingDocument();
}

bool WebviewFlowPage::rendererGone() const
{
    return m_page->isRendererGone();
}

bool WebviewFlowPage::rendererRunning() const
{
    return m_page->renderProcessPid() > 0 && !m_page->isRendererGone();
}

bool WebviewFlowPage::sendingForm() const
{
    return m_page->isSendingForm();
}

bool WebviewFlowPage::answerCame() const
{
    return m_page->isAnswerCome();
}

bool WebviewFlowPage::scriptBoxOpen() const
{
    // The engine moves no page of the flow while a box of any of them is open: the page on screen,
    // the dashboard kept below it, or a page being made over it.
    const auto open = [](const FlowWebPage* page) { return page != nullptr && page->isScriptBoxOpen(); };
    return open(m_page) || open(m_kept.page) || open(m_pendingOver.data());
}

QUrl WebviewFlowPage::shownAddress() const
{
    return m_page->shownAddress();
}

QUrl WebviewFlowPage::shownUrl() const
{
    return m_page->shownUrl();
}

void WebviewFlowPage::askDocument(std::function<void()> answered)
{
    const QPointer<WebviewFlowPage> self(this);
    m_page->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
                          [self, answered = std::move(answered)](const QVariant& answer) {
                              // no answer (an invalid one) where the page is going
                              if (self && self->m_load && answer.isValid())
                                  answered();
                          });
}

bool WebviewFlowPage::endRenderer()
{
    const qint64 renderer = m_page->renderProcessPid();
    if (renderer <= 0 || renderer == ::getpid() || m_page->isRendererGone())
        return false;
    // the engine's renderer is a process of this application's own
    ::kill(static_cast<pid_t>(renderer), SIGKILL);
    return true;
}

void WebviewFlowPage::stopNavigation(bool asFailed)
{
    m_page->stopNavigation(asFailed);
}

void WebviewFlowPage::askedDropped()
{
    m_page->leaveWithoutAsking(false);
}

void WebviewFlowPage::changed()
{
    updateCover();
}

void WebviewFlowPage::logout()
{
    if (m_args.authBloc)
        m_args.authBloc->logout();
}

void WebviewFlowPage::handleEscape()
{
    goHome();
}

bool WebviewFlowPage::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // A key or a click of the user in or over the page: a page at rest is asked whether it
    // answers, as browsers do, and one that does not gets our message (PageLoad::userPressed).
    // A key is the focused widget's: the object it is sent to is compared, never asked (a key may
    // be sent to an object on its way out, as the engine's view hands the keyboard on). A box of
    // the page's script is a window of its own: the document waits for it.
    // The page on screen hears of it too, whatever its document can still tell (a document that
    // lost our scripts tells nothing): it is not loaded afresh under the user's fingers.
    if (type == QEvent::KeyPress && m_load) {
        QWidget* focused = QApplication::focusWidget();
        if (focused != nullptr && watched == focused && focused->window() == window()
            && (focused == m_view || m_view->isAncestorOf(focused))) {
            m_page->noteUserInput();
            m_load->userPressed();
        }
    }
    if (type == QEvent::MouseButtonPress && m_load) {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (widget != nullptr && widget->window() == window() && (widget == m_view || m_view->isAncestorOf(widget))) {
            m_page->noteUserInput();
            m_load->userPressed();
        }
    }
    // The mouse's back button is the page's way back over everything the page shows: the web
    // page (whose engine would walk its history, to the sign-in page from the dashboard), the
    // cover of a load and our message. The forward button does nothing. No widget of the page
    // sees either, so none acts on them.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonDblClick)
        return false;
    const auto button = static_cast<QMouseEvent*>(event)->button();
    if (button != Qt::BackButton && button != Qt::ForwardButton)
        return false;
    const auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != this && !isAncestorOf(widget)))
        return false;
    if (button == Qt::BackButton && type == QEvent::MouseButtonRelease)
        goHome();
    return true;
}

void WebviewFlowPage::updateBackBar()
{
    // Under the cover the page does not move: a page that changes its address in place while
    // its form is out gets its back bar once the wait is over.
    if (!m_cover->isHidden())
        return;
    m_backBar->setVisible(canGoHome());
}

void WebviewFlowPage::onLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        m_stoppedWithNothing.reset();
        // another page may be coming: what the page on screen asked for and is still waiting
        // for is not loaded over it, nor once a page came
        m_dashboard->add(PageComingEvent{});
        m_load->engineStarted();
        return;
    }
    // The web dashboard's one-time password was not taken where its request surely never reached
    // the server, or the server refused it with an HTTP error: it may be sent again. A form the
    // dashboard sent to its own address is no request of the dashboard (FlowWebPage notes the
    // load that ended before this hears of it).
    if (isSpentOneShot(info.url()) && !m_page->shownFromForm() && neverTaken(info) && !m_page->spentAddressBlocked())
        spendOneShot(false);
    // the page that ended its load, the engine's own error page too (the message stands in
    // its place); a stopped load shows no page of its own
    if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
        m_dashboard->add(DashboardPageLoadedEvent{info.url().toString(QUrl::FullyEncoded).toStdString()});
    else
        m_dashboard->add(PageStayedEvent{});
    auto failure = failureOf(info);
    // the load asked again for the dashboard's spent address, whose request never went out: the
    // server was never asked, and the message says what holds it back
    if (failure && m_page->spentAddressBlocked())
        failure = LoadFailure{LoadFailure::Kind::oneTimeUsed};
    PageLoad::End end = PageLoad::End::stopped;
    // The engine's empty first document, which it may say it loaded once the first load was
    // stopped, is no page: what stands in its place (our message) stays.
    const bool noPage = info.url().isEmpty() || info.url() == QUrl(QStringLiteral("about:blank"));
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && noPage) {
        end = PageLoad::End::stopped;
    } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || isServersOwnPage(info)) {
        // a page loaded in place turns under the pointer and the keyboard as a page of ours does
        pym_ui::PressGuard::noteTurned(*m_view);
        m_serversOwnPage = isServersOwnPage(info);
        m_serversOwnStatus = m_serversOwnPage ? info.errorCode() : 0;
        end = m_serversOwnPage ? PageLoad::End::serversOwnPage : PageLoad::End::succeeded;
        m_pageCame = true;
        m_pageSinceSignIn = m_pageSinceSignIn || m_signedIn;
        if (m_signedIn && isHome(info.url()))
            m_dashboardShown = true;
        // the dashboard's document came in its page: kept there from now on, until Log out
        if (m_signedIn && isHome(info.url()) && !m_serversOwnPage && m_pages.roleOf(m_page) == FlowPages::Role::dashboard
            && !m_pages.keepsDocument(m_page)) {
            m_pages.dashboardCame();
            m_page->setKeepsDocument(true);
        }
        // the page over the dashboard went on to a dashboard of its own by a step of the bank's
        // (change PIN's form answered with the dashboard's address): the one below it is left
        // behind for good, and the ways back lead to this one. Another site's page or server
        // never puts a page in the dashboard's place: what it led to stays a page over it.
        if (m_kept.page != nullptr && m_signedIn && isHome(info.url()) && !m_serversOwnPage
            && FlowPages::mayTakeDashboardsPlace(m_page->shownStarter()))
            leaveKeptBehind();
    } else if (failure) {
        m_serversOwnPage = false;
        qCDebug(lcFlow).noquote() << "onLoadError " << forLog(info.url()) << int(info.errorDomain()) << info.errorCode();
        end = PageLoad::End::failed;
    }
    m_load->engineEnded(end, failure.value_or(LoadFailure{}), info.url());
    // change PIN answered without a page of its own (no content, a download): the dashboard below;
    // where our message stands for its load (its time-out, its renderer gone), the message stays
    // until the user leaves it
    if (!messageShown())
        leaveEmptyOver();
    // A load stopped where no page has come yet (a navigation refused on its way, such as another
    // site's redirect to the redirect address): no empty window without a way on, but our message,
    // whose Retry asks for the sign-in page (signed in, the dashboard) again.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && !m_pageCame)
        m_stoppedWithNothing = info.errorCode();
    leaveNothingEmpty();
    updateLoader();
    updateServerBar();
    updateBackBar();
}

void WebviewFlowPage::showMessage(const LoadFailure& failure, const QUrl& url)
{
    LoadFailureTexts texts = m_args.describeLoadFailure ? m_args.describeLoadFailure(failure, m_signedIn)
                                                        : LoadFailureTexts{};
    // The message's controls do what its text says. The way back where it leads to a page (on
    // the home page that failed there is nowhere "back" to go: Retry is the way to it); once
    // signed in, Log out, which always works, whatever the page does; Retry, but for the web
    // dashboard whose one-time password went out, which cannot be asked for again: a new
    // sign-in is the way to it, as the message then says.
    const bool back = wayOut().kind != WayBack::Kind::none;
    const bool retry = !isSpentOneShot(url);
    // (a page that is not responding is still there: Wait keeps it, and nothing was lost yet)
    if (!retry && !texts.signInAgain.isEmpty() && failure.kind != LoadFailure::Kind::oneTimeUsed
        && failure.kind != LoadFailure::Kind::notResponding)
        texts.message += QStringLiteral("\n\n") + texts.signInAgain;
    m_failureView->setTexts(texts, back, m_signedIn, retry, failure.kind == LoadFailure::Kind::notResponding);
    showContent(m_failureView);
    updateServerBar();
    updateBackBar();
}

void WebviewFlowPage::hideMessage()
{
    showContent(m_view);
}

void WebviewFlowPage::showContent(QWidget* shown)
{
    // the keyboard follows what is shown, where the page had it: on the message Enter
    // retries, Escape and Alt+Left lead back
    const QWidget* focused = QApplication::focusWidget();
    const bool hadKeyboard = focused == nullptr || focused == this || isAncestorOf(focused);
    setFocusProxy(shown);
    m_content->setCurrentWidget(shown);
    if (hadKeyboard && !m_cover->isVisible())
        shown->setFocus(Qt::OtherFocusReason);
    updateLoader();
}

void WebviewFlowPage::updateCover()
{
    const bool shown = m_load->coverShown();
    if (shown == !m_cover->isHidden())
        return;
    const QWidget* focused = QApplication::focusWidget();
    const bool hadKeyboard = focused == nullptr || focused == this || isAncestorOf(focused);
    if (shown) {
        m_cover->show();
        m_cover->raise();
        // the page below takes no typing while its next one is coming; Escape and Alt+Left
        // still reach this page
        setFocusProxy(m_cover);
        if (hadKeyboard)
            m_cover->setFocus(Qt::OtherFocusReason);
    } else {
        // The keyboard goes back before the cover goes: a focused widget that is hidden hands
        // the keyboard on as Tab does, and the web page would take that for a Tab into it and
        // put its first control in focus.
        QWidget* content = m_content->currentWidget();
        setFocusProxy(content);
        if (hadKeyboard)
            content->setFocus(Qt::OtherFocusReason);
        m_cover->hide();
        updateBackBar();
    }
}

bool WebviewFlowPage::firstCoverShown() const
{
    return m_dashboard->state().kind == DashboardStateKind::initializing && !m_pageSinceSignIn;
}

bool WebviewFlowPage::dashboardElsewhere() const
{
    return m_signedIn && !m_dashboardShown && m_pageSinceSignIn && !waiting() && !messageShown()
           && !isHome(m_page->shownUrl());
}

void WebviewFlowPage::updateServerBar()
{
    const bool elsewhere = !m_serversOwnPage && dashboardElsewhere();
    const bool shown = (m_serversOwnPage || elsewhere) && !messageShown();
    if (shown) {
        const LoadFailure failure = elsewhere ? LoadFailure{LoadFailure::Kind::dashboardElsewhere}
                                              : LoadFailure{LoadFailure::Kind::httpError, m_serversOwnStatus};
        const LoadFailureTexts texts = m_args.describeLoadFailure ? m_args.describeLoadFailure(failure, m_signedIn)
                                                                  : LoadFailureTexts{};
        // the dashboard cannot be asked for again, and the bank's page has its own ways
        m_serverBar->setTexts(texts, m_signedIn, !elsewhere);
    }
    m_serverBar->setVisible(shown);
}

void WebviewFlowPage::updateLoader()
{
    // the white cover of the dashboard's first load gives way to the message when it fails
    m_loader->setVisible(firstCoverShown() && !messageShown());
    if (m_loader->isVisible() && m_cover->isVisible())
        m_cover->raise();
}

void WebviewFlowPage::onAuthState(const AuthenticationState& state)
{
    if (const auto* biometric = std::get_if<RegisterBiometric>(&state)) {
        const auto user = biometric->user;
        const auto otp = biometric->oneTimePassword;
        QPointer<AuthenticationBloc> holder(m_args.authBloc.get());
        call(m_args.registerBiometric, [holder, user, otp](bool answer) {
            if (holder)
                holder->add(SaveBiometricResponse{user, answer, otp});
        });
    } else if (const auto* loggedIn = std::get_if<LoggedIn>(&state)) {
        m_signInPending = false;
        // from now on the way back leads to the web dashboard, no longer to the sign-in page
        m_home = QUrl(QString::fromStdString(m_args.dashboardUrl));
        m_signedIn = true;
        updateBackBar();
        m_dashboard->add(InitializeDashboardEvent{loggedIn->oneTimePassword, loggedIn->userId});
        call(m_args.hideLoadingIndicator);
        call(m_args.startTimer, kSignedInTimeoutSeconds);
        call(m_args.setOpenForTransaction, true);
    } else if (std::holds_alternative<LoginFailed>(state)) {
        m_signInPending = false;
        // the sign-in page is still shown: the user may try again there (where none came, our
        // message with Retry, which asks for it)
        call(m_args.hideLoadingIndicator);
        call(m_args.showSignInFailed);
        leaveNothingEmpty();
    } else if (isLoggedOut(state)) {
        // (not the end of a sign-in under way: the holder says it is signed out again as it
        // takes a sign-in after a refused one)
        call(m_args.stopTimer);
        call(m_args.setOpenForTransaction, false);
        if (const auto* migration = std::get_if<SpDataMigration>(&state)) {
            const auto user = migration->user;
            QPointer<AuthenticationBloc> holder(m_args.authBloc.get());
            call(m_args.registerBiometric, [holder, user](bool answer) {
                if (holder)
                    holder->add(SpDataMigrationEvent{user, answer});
            });
        }
    }
}

void WebviewFlowPage::onDashboardState(const DashboardState& state)
{
    updateLoader();
    if (state.kind == DashboardStateKind::showSinglePopup)
        call(m_args.showSinglePopUp, QString::fromStdString(state.title), QString::fromStdString(state.description));
    else if (state.kind == DashboardStateKind::biometricsUnavailable)
        call(m_args.showBiometricsUnavailable);
}

} // namespace webview_flow
