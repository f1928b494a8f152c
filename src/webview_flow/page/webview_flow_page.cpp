#include "webview_flow/page/webview_flow_page.h"

#include <QApplication>
#include <QDebug>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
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
    m_noAnswer = m_args.clock->createTimer();
    connect(m_noAnswer.get(), &bloc::Timer::timeout, this, &WebviewFlowPage::onNoAnswer);
    m_question = m_args.clock->createTimer();
    connect(m_question.get(), &bloc::Timer::timeout, this, &WebviewFlowPage::onDocumentSilent);
    m_dashboard = std::make_unique<DashboardBloc>(m_args.dashboardUrl, m_args.changePinUrl, m_args.authService);

    // The configured sites: only their pages may call the script handlers, and only they may
    // send the web view to the redirect address that ends the sign-in.
    const std::vector<std::string> configured{m_args.authUrl, m_args.dashboardUrl, m_args.changePinUrl};
    const web_address::OriginPolicy trusted(configured);
    // An off-the-record profile: nothing of the sign-in stays on disk when the page goes.
    m_profile = new QWebEngineProfile(this);
    m_page = new FlowWebPage(m_profile, QString::fromStdString(m_args.redirectUri),
                             CertificatePolicy(QString::fromStdString(m_args.certificate)), trusted, this);
    if (m_args.describeScriptDialogs)
        m_page->setScriptDialogTexts(m_args.describeScriptDialogs);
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
    // The boxes of the page's script are timed on the page's clock. One that is open holds the
    // window but for the back bar, the mouse's back button and the window's close, and takes
    // Alt+Left and the mouse's back button over it for the way back: every way back works with
    // a box open (goHome).
    m_page->setClock(*m_args.clock);
    m_page->letThroughScriptBoxes(*m_backBar);
    connect(m_page, &FlowWebPage::wayBackAsked, this, &WebviewFlowPage::goHome);

    m_failureView = new LoadFailureView(this);
    connect(m_failureView, &LoadFailureView::retryTapped, this, &WebviewFlowPage::retry);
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
    connect(m_cover, &LoadingCover::stopTapped, this, &WebviewFlowPage::stopLoading);
    layers->addWidget(m_cover, 0, 0);

    m_controller = std::make_shared<WebEngineController>(m_page, configured);
    // The holders' loads (the sign-in page, the web dashboard, change PIN) are the application's
    // loads as Retry's are. The web dashboard's first carries the one-time password of the sign-in.
    m_controller->setLoader([this](const QUrl& url) {
        if (m_signedIn && !m_oneShot.isValid() && !m_dashboard->state().isInitialized())
            m_oneShot = url;
        leadOn(url, [this, url] { m_page->load(url); });
    });
    connect(m_page, &FlowWebPage::mainFrameRequestOut, this, [this](const QUrl& url) {
        if (m_oneShot.isValid() && url.adjusted(QUrl::RemoveFragment) == m_oneShot.adjusted(QUrl::RemoveFragment))
            m_oneShotSpent = true;
    });
    // The user chose to stay on a page that asked not to be left: the load asked for goes nowhere,
    // and the page stays as it is.
    connect(m_page, &FlowWebPage::stayChosen, this, [this] {
        if (m_askedState == Asked::started)
            dropAsked();
    });

    connect(m_page, &QWebEnginePage::loadStarted, this, [this] {
        qCDebug(lcFlow).noquote() << "onLoadStart " << forLog(m_page->requestedUrl());
    });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) {
        qCDebug(lcFlow).noquote() << "onLoadStop " << forLog(m_page->shownUrl());
        updateBackBar();
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &WebviewFlowPage::onLoadingChanged);
    // every answer of the server (a redirect) and every navigation replacing the one under way
    // gives the wait its full time again
    connect(m_page, &FlowWebPage::navigationAccepted, this, [this] {
        if (m_loading)
            m_noAnswer->start(kNoAnswerTimeout);
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] {
        // a step within the document on screen (a fragment) starts no load of its own
        if (m_askedState == Asked::started && !m_page->isLoading()) {
            m_askedState = Asked::none;
            if (!waiting())
                m_noAnswer->stop();
            updateCover();
        }
    });
    // The document on screen ended its load, cut short by its own refused navigation: it is the
    // page loaded, over our message of a load before it too. The engine's word of the stop comes
    // later: the wait for an answer ends here, and no time-out counts for the load meanwhile.
    connect(m_page, &FlowWebPage::loadCutShort, this, [this] {
        m_loading = false;
        m_noAnswer->stop();
        m_serversOwnPage = false;
        hideFailure();
        updateCover();
        updateServerBar();
        updateBackBar();
    });
    connect(m_page, &QWebEnginePage::urlChanged, this, [this] { updateBackBar(); });
    // The document's word on the server's redirect is waited for as a load is: under the cover,
    // timed afresh from the redirect.
    connect(m_page, &FlowWebPage::documentWaitChanged, this, [this] {
        if (m_page->isAwaitingDocument())
            m_noAnswer->start(kNoAnswerTimeout);
        else if (!m_loading)
            m_noAnswer->stop();
        updateCover();
    });
    connect(m_page, &FlowWebPage::rendererGone, this, &WebviewFlowPage::onRendererGone);
    // While a box of the page's script is open the engine loads nothing and hears no answer:
    // the wait (for the server or the document) counts afresh once the box has gone.
    connect(m_page, &FlowWebPage::scriptBoxesClosed, this, [this] {
        if (waiting())
            m_noAnswer->start(kNoAnswerTimeout);
    });
    connect(m_page, &FlowWebPage::iamRedirect, this, [this](const QUrl& url) {
        const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
        // A redirect that names nobody signs nobody in, and the holder says nothing about it:
        // an overlay shown for it would never go.
        const auto parameters = readRedirectParameters(address);
        if (m_args.authBloc && parameters && readTokenIdentity(parameters->accessToken))
            call(m_args.showLoadingIndicator, QString(), QString());
        else
            call(m_args.showSignInFailed);
        if (m_args.authBloc)
            m_args.authBloc->add(ProcessUrlRedirection{address});
    });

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
    m_noAnswer.reset();
    m_question.reset();
    m_controller->setLoader(nullptr);
    if (m_args.authBloc)
        m_args.authBloc->close();
    m_dashboard->close();
    // The page must go before its profile, which it takes along: at once, or where a box of a
    // page's script is open (the time-out signed the user out meanwhile), once the box has gone
    // with the view.
    m_view->setPage(nullptr);
    m_profile->setParent(m_page);
    m_page->discard();
    m_page = nullptr;
}

bool WebviewFlowPage::isLoaderShown() const
{
    return m_loader->isVisible();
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
    return homeIndex() >= 0 || refusalAtHome() || (m_failureShown && wayBack().kind == WayBack::Kind::reveal);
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
    const QUrl url = m_page->shownUrl();
    return !url.isEmpty() && url != QUrl(QStringLiteral("about:blank")) && !m_page->isRendererGone()
           && m_dashboard->state().kind != DashboardStateKind::initializing;
}

WebviewFlowPage::WayBack WebviewFlowPage::wayBack() const
{
    using Kind = WayBack::Kind;
    if (waiting())
        return {Kind::stop, -1, {}};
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
    if (!m_failureShown)
        return {};
    // No home page behind the message. A stopped load left the page it started from on screen
    // behind the message: back to it, but for a sign-in form that was sent, which comes back
    // afresh (the server may have taken it). Else the form whose sending failed, or before the
    // sign-in the sign-in page; the home page that failed itself has nothing behind it (Retry,
    // or Log out once signed in).
    if (m_page->isStoppedInPlace() && pageShown() && (m_signedIn || !m_page->shownFromForm()))
        return {Kind::reveal, -1, {}};
    if (const int form = formEntryBehind(); form >= 0)
        return {Kind::history, form, {}};
    if (m_page->formPage().isValid())
        return {Kind::load, -1, m_page->formPage()};
    if (!m_signedIn && !isHome(m_failedAddress) && !m_args.authUrl.empty())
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
        stopLoading();
        return;
    case WayBack::Kind::history: {
        const QWebEngineHistoryItem item = history->itemAt(way.index);
        leadOn(item.url(), [this, item] { m_page->history()->goToItem(item); });
        return;
    }
    case WayBack::Kind::load:
        leadOn(way.url, [this, url = way.url] { m_page->load(url); });
        return;
    case WayBack::Kind::reveal:
        m_page->showPageBehind();
        hideFailure();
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
                self->stopLoading();
            self->go(self->wayBack());
        });
        return;
    }
    const WayBack way = wayBack();
    if (way.kind == WayBack::Kind::history || way.kind == WayBack::Kind::load)
        m_page->leaveScriptBoxes();
    go(way);
}

void WebviewFlowPage::retry()
{
    if (waiting())
        return; // Retry's own load is on its way
    // a load asked for that never started: asked again
    if (m_failureShown && m_askedFailed && m_asked) {
        if (!isSpentOneShot(m_askedTarget))
            leadOn(m_askedTarget, m_asked);
        return;
    }
    // the web dashboard that held a refused or failed form: from the history, as the way back
    if (const int form = formEntryBehind(); form >= 0 && (refusalAtHome() || m_failureShown)) {
        go({WayBack::Kind::history, form, {}});
        return;
    }
    // the web dashboard's one-time password is never sent again
    const QUrl again = m_failureShown ? m_failedAddress : m_page->shownUrl();
    if (isSpentOneShot(again)) {
        // its request went out since the message came, and its end is not heard yet: the message
        // says so until it is
        if (m_failureShown)
            showFailure(m_failure, m_failedAddress);
        return;
    }
    leadOn(again, [this] { m_page->reloadAfresh(); });
}

bool WebviewFlowPage::isSpentOneShot(const QUrl& url) const
{
    return m_oneShotSpent && url.adjusted(QUrl::RemoveFragment) == m_oneShot.adjusted(QUrl::RemoveFragment);
}

void WebviewFlowPage::leadOn(const QUrl& target, std::function<void()> load)
{
    m_asked = std::move(load);
    m_askedTarget = target;
    // A page's wish not to be left is asked of the user only where the user leaves that page, on
    // screen; not where our message or the dashboard's first cover hides it, nor for the
    // dashboard once the sign-in was reported.
    m_page->leaveWithoutAsking(m_failureShown || !pageShown()
                               || (m_signedIn && !m_dashboard->state().isInitialized()));
    m_askedState = Asked::asking;
    m_noAnswer->start(kNoAnswerTimeout);
    updateCover();
    if (m_page->isRendererGone() || m_endingRenderer || m_page->renderProcessPid() <= 0) {
        // nothing answers, and the engine starts a new renderer for the load
        if (!m_endingRenderer)
            startAsked();
        return;
    }
    askDocument(Question::leadOn);
}

void WebviewFlowPage::startAsked()
{
    if (m_askedState != Asked::asking)
        return;
    m_askedState = Asked::started;
    const auto load = m_asked;
    load();
}

void WebviewFlowPage::dropAsked()
{
    if (m_askedState == Asked::none)
        return;
    m_askedState = Asked::none;
    m_questionPurpose = Question::none;
    m_question->stop();
    m_page->leaveWithoutAsking(false);
    if (!waiting())
        m_noAnswer->stop();
    updateCover();
}

void WebviewFlowPage::askDocument(Question purpose)
{
    const quint64 question = ++m_questions;
    m_questionPurpose = purpose;
    m_question->start(kDocumentAnswerTimeout);
    const QPointer<WebviewFlowPage> self(this);
    m_page->runJavaScript(QStringLiteral("true"), QWebEngineScript::ApplicationWorld,
                          [self, question](const QVariant& answer) {
                              // no answer (an invalid one) where the page is going
                              if (self && answer.isValid() && self->m_questions == question
                                  && self->m_questionPurpose != Question::none)
                                  self->onDocumentAnswered();
                          });
}

void WebviewFlowPage::onDocumentAnswered()
{
    m_question->stop();
    const Question purpose = std::exchange(m_questionPurpose, Question::none);
    if (purpose == Question::leadOn)
        startAsked();
    else if (waiting())
        giveUp(false);
}

void WebviewFlowPage::onDocumentSilent()
{
    if (m_questionPurpose == Question::none)
        return;
    // a box of the page's script holds the document: the user is reading it; asked again once it went
    if (m_page->isScriptBoxOpen()) {
        m_question->start(kDocumentAnswerTimeout);
        return;
    }
    const Question purpose = std::exchange(m_questionPurpose, Question::none);
    ++m_questions; // a late answer answers nothing
    qCDebug(lcFlow).noquote() << "onRunTimeError the page's document does not answer";
    if (purpose == Question::verdict) {
        if (waiting())
            giveUp(true);
        return;
    }
    // its script never ends: its renderer is ended, and the load goes on in a new one
    if (!endRenderer())
        startAsked();
}

bool WebviewFlowPage::endRenderer()
{
    const qint64 renderer = m_page->renderProcessPid();
    if (renderer <= 0 || renderer == ::getpid() || m_page->isRendererGone())
        return false;
    // the engine's renderer is a process of this application's own
    m_endingRenderer = true;
    ::kill(static_cast<pid_t>(renderer), SIGKILL);
    return true;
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
    // The mouse's back button is the page's way back over everything the page shows: the web
    // page (whose engine would walk its history, to the sign-in page from the dashboard), the
    // cover of a load and our message. The forward button does nothing. No widget of the page
    // sees either, so none acts on them.
    const auto type = event->type();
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

bool WebviewFlowPage::loadUnderWay() const
{
    // The page's word that a load started and was not stopped here, and the engine's that it
    // has not ended: the engine says so a moment before the page hears of the end.
    return m_loading && m_page->isLoading();
}

bool WebviewFlowPage::waiting() const
{
    return loadUnderWay() || m_page->isAwaitingDocument() || m_askedState != Asked::none;
}

void WebviewFlowPage::stopLoading()
{
    if (!waiting())
        return;
    // a load asked for, not yet under way: it goes nowhere, and what is on screen stays
    if (!loadUnderWay() && !m_page->isAwaitingDocument()) {
        const bool started = m_askedState == Asked::started;
        dropAsked();
        if (started)
            m_page->stopNavigation(false);
        updateBackBar();
        return;
    }
    m_askedState = Asked::none;
    m_questionPurpose = Question::none;
    m_question->stop();
    m_loading = false;
    m_noAnswer->stop();
    // A form's sending may have reached the server, whatever the page on screen still shows:
    // the message says that the user stopped it, and its ways bring the form back afresh. So
    // too where no page stood on screen yet. Any other load leaves the page it started from, or
    // the message it was to replace.
    if (m_failureShown) {
        m_page->stopNavigation(false);
    } else if (m_page->isSendingForm() || !pageShown()) {
        m_page->stopNavigation(true);
        showFailure(LoadFailure{LoadFailure::Kind::stopped, 0}, m_page->shownAddress());
    } else {
        m_page->stopNavigation(false);
    }
    updateCover();
    updateBackBar();
}

void WebviewFlowPage::onNoAnswer()
{
    // a box of the page's script holds the page: the user is reading it, nobody is late
    if (!waiting() || m_page->isScriptBoxOpen())
        return;
    // Before the server is blamed, the page's own document is asked: one that does not answer
    // holds the load itself (its script never ends), whatever the server did. A document whose
    // word was awaited had its question for the whole time.
    if (m_page->isRendererGone() || m_endingRenderer || (!loadUnderWay() && m_page->isAwaitingDocument())) {
        giveUp(true);
        return;
    }
    askDocument(Question::verdict);
}

void WebviewFlowPage::giveUp(bool documentSilent)
{
    // Where the server answered and only the document's word is awaited, or the load asked for
    // never started, the page itself gave none: it stopped working, whatever the connection.
    const bool serverLate = loadUnderWay() && !documentSilent;
    const bool askedOnly = !loadUnderWay() && !m_page->isAwaitingDocument() && m_askedState != Asked::none;
    const LoadFailure failure{serverLate ? LoadFailure::Kind::noAnswer : LoadFailure::Kind::pageStopped, 0};
    qCDebug(lcFlow).noquote() << "onLoadError no answer" << (serverLate ? "from the server" : "from the page");
    if (askedOnly) {
        // the message stands for the load asked for, which Retry asks again
        const bool started = m_askedState == Asked::started;
        dropAsked();
        if (started)
            m_page->stopNavigation(false);
        showFailure(failure, m_askedTarget);
        m_askedFailed = true;
    } else if (m_failureShown) {
        // Retry's load got no answer either: the message stays, saying so now
        stopLoading();
        showFailure(failure, m_failedAddress);
    } else {
        m_askedState = Asked::none;
        m_loading = false;
        m_noAnswer->stop();
        m_page->stopNavigation(true);
        showFailure(failure, m_page->shownAddress());
        updateCover();
    }
    // A renderer ended here whose end never came in the wait's whole time is not waited for
    // again: the next load asked for goes out as over a renderer that went. Nothing of the page
    // answers: its renderer is ended, so that Retry and the way back lead on at once.
    m_endingRenderer = false;
    if (documentSilent)
        endRenderer();
}

void WebviewFlowPage::onRendererGone(bool documentAwaited)
{
    m_endingRenderer = false;
    // a question to its document will never be answered, and asks nothing of the next one
    m_questionPurpose = Question::none;
    m_question->stop();
    // A load asked for whose document did not answer, or whose renderer went meanwhile: it goes
    // on now, in a new renderer, as a load asked over the page that went (what was under way in
    // the renderer went with it).
    if (m_askedState == Asked::asking) {
        m_loading = false;
        if (documentAwaited || m_page->isSendingForm())
            m_page->stopNavigation(false);
        startAsked();
        return;
    }
    // Ended here over our message (the document gave no answer): the message stays as it is.
    // Nothing of the page answers now, and what it was waiting for will not come: our message
    // takes its place, with Retry, which loads it afresh, and the way back. A load or a wait
    // under way counts as failed in place of the page on screen (a form that was out comes back
    // empty). Over our message with nothing under way, the message keeps what it says and stands
    // for: only the ways on are read again, since the page behind it went.
    const bool underWay = m_loading || documentAwaited || m_askedState == Asked::started;
    if (m_failureShown && !underWay) {
        const bool askedFailed = m_askedFailed;
        showFailure(m_failure, m_failedAddress);
        m_askedFailed = askedFailed;
        updateCover();
        return;
    }
    m_askedState = Asked::none;
    m_loading = false;
    m_noAnswer->stop();
    QUrl address = m_failureShown ? m_failedAddress : m_page->shownUrl();
    if (underWay && m_failureShown) {
        m_page->stopNavigation(false);
    } else if (underWay) {
        m_page->stopNavigation(true);
        address = m_page->shownAddress();
    }
    m_serversOwnPage = false;
    showFailure(LoadFailure{LoadFailure::Kind::pageStopped, 0}, address);
    updateCover();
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
        // another page may be coming: what the page on screen asked for and is still waiting
        // for is not loaded over it, nor once a page came
        m_dashboard->add(PageComingEvent{});
        // a page's own loads: what is on screen stays (the message too) until a page is shown
        m_loading = true;
        // the load the application asked for is timed from its asking
        if (m_askedState == Asked::started)
            m_askedState = Asked::none;
        else if (m_askedState == Asked::none)
            m_noAnswer->start(kNoAnswerTimeout);
        updateCover();
        return;
    }
    // The web dashboard's one-time password was not taken where its server or the connection
    // refused its load: it may be sent again.
    if (isSpentOneShot(info.url())) {
        const auto failure = failureOf(info);
        if (isServersOwnPage(info)
            || (failure && failure->kind != LoadFailure::Kind::pageStopped && failure->kind != LoadFailure::Kind::noAnswer))
            m_oneShotSpent = false;
    }
    m_loading = false;
    if (!waiting())
        m_noAnswer->stop();
    updateCover();
    // the page that ended its load, the engine's own error page too (the message stands in
    // its place); a stopped load shows no page of its own
    if (info.status() != QWebEngineLoadingInfo::LoadStoppedStatus)
        m_dashboard->add(DashboardPageLoadedEvent{info.url().toString(QUrl::FullyEncoded).toStdString()});
    else
        m_dashboard->add(PageStayedEvent{});
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || isServersOwnPage(info)) {
        // a page loaded in place turns under the pointer and the keyboard as a page of ours does
        pym_ui::PressGuard::noteTurned(*m_view);
        m_serversOwnPage = isServersOwnPage(info);
        m_serversOwnStatus = m_serversOwnPage ? info.errorCode() : 0;
        hideFailure();
        updateServerBar();
        updateBackBar();
        return;
    }
    const auto failure = failureOf(info);
    if (!failure) {
        updateBackBar();
        return; // stopped: what is on screen stays
    }
    m_serversOwnPage = false;
    qCDebug(lcFlow).noquote() << "onLoadError " << forLog(info.url()) << int(info.errorDomain()) << info.errorCode();
    showFailure(*failure, info.url());
}

void WebviewFlowPage::showFailure(const LoadFailure& failure, const QUrl& url)
{
    m_failedAddress = url;
    m_failure = failure;
    m_askedFailed = false;
    LoadFailureTexts texts = m_args.describeLoadFailure ? m_args.describeLoadFailure(failure, m_signedIn)
                                                        : LoadFailureTexts{};
    m_failureShown = true; // for the way back's rules, which read what the message stands for
    // on the home page that failed there is nowhere "back" to go: Retry is the way to it, and
    // once signed in Log out the way out; a stopped load of another page leaves its page behind
    const bool back = !isHome(url) || wayBack().kind == WayBack::Kind::reveal;
    // the web dashboard whose one-time password went out cannot be asked for again: a new
    // sign-in is the way to it
    const bool retry = !isSpentOneShot(url);
    if (!retry && !texts.signInAgain.isEmpty())
        texts.message += QStringLiteral("\n\n") + texts.signInAgain;
    const auto beside = back         ? LoadFailureView::Beside::wayBack
                        : m_signedIn ? LoadFailureView::Beside::logout
                                     : LoadFailureView::Beside::nothing;
    m_failureView->setTexts(texts, beside, retry || beside != LoadFailureView::Beside::logout);
    showContent(m_failureView);
    updateServerBar();
    updateBackBar();
}

void WebviewFlowPage::hideFailure()
{
    if (m_failureShown)
        showContent(m_view);
}

void WebviewFlowPage::showContent(QWidget* shown)
{
    // the keyboard follows what is shown, where the page had it: on the message Enter
    // retries, Escape and Alt+Left lead back
    const QWidget* focused = QApplication::focusWidget();
    const bool hadKeyboard = focused == nullptr || focused == this || isAncestorOf(focused);
    m_failureShown = shown == m_failureView;
    setFocusProxy(shown);
    m_content->setCurrentWidget(shown);
    if (hadKeyboard && !m_cover->isVisible())
        shown->setFocus(Qt::OtherFocusReason);
    updateLoader();
}

void WebviewFlowPage::updateCover()
{
    const bool shown = m_loading || m_page->isAwaitingDocument() || m_askedState != Asked::none;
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

void WebviewFlowPage::updateServerBar()
{
    const bool shown = m_serversOwnPage && !m_failureShown;
    if (shown) {
        const LoadFailure failure{LoadFailure::Kind::httpError, m_serversOwnStatus};
        const LoadFailureTexts texts = m_args.describeLoadFailure ? m_args.describeLoadFailure(failure, m_signedIn)
                                                                  : LoadFailureTexts{};
        m_serverBar->setTexts(texts, m_signedIn);
    }
    m_serverBar->setVisible(shown);
}

void WebviewFlowPage::updateLoader()
{
    // the white cover of the dashboard's first load gives way to the message when it fails
    m_loader->setVisible(m_dashboard->state().kind == DashboardStateKind::initializing && !m_failureShown);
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
        // from now on the way back leads to the web dashboard, no longer to the sign-in page
        m_home = QUrl(QString::fromStdString(m_args.dashboardUrl));
        m_signedIn = true;
        updateBackBar();
        m_dashboard->add(InitializeDashboardEvent{loggedIn->oneTimePassword, loggedIn->userId});
        call(m_args.hideLoadingIndicator);
        call(m_args.startTimer, kSignedInTimeoutSeconds);
        call(m_args.setOpenForTransaction, true);
    } else if (std::holds_alternative<LoginFailed>(state)) {
        // the sign-in page is still shown: the user may try again there
        call(m_args.hideLoadingIndicator);
        call(m_args.showSignInFailed);
    } else if (isLoggedOut(state)) {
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
