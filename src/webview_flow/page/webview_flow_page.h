#pragma once

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include "bloc/clock.h"
#include "pym_ui/escape_handler.h"
#include "webview_flow/authentication_bloc.h"
#include "webview_flow/dashboard_bloc.h"
#include "webview_flow/page/flow_pages.h"
#include "webview_flow/page/flow_web_page.h"
#include "webview_flow/page/page_load.h"

class QLabel;
class QStackedWidget;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;

namespace pym_ui {
class PymHeader;
}

namespace webview_flow {

class FlowWebView;
class LoadFailureView;
class LoadingCover;
class ServerPageBar;
class WebEngineController;

// What the page says in place of a page that could not be shown, in the interface language.
struct LoadFailureTexts
{
    QString title;
    QString message;
    QString retry;
    QString back; // the way back: to the web dashboard once signed in, to the sign-in page before
    QString logout; // where the web dashboard itself failed: ends the session on this device
    // Where the web dashboard was lost once its one-time password had been sent: it cannot be
    // asked for again, and the way to it is a new sign-in (Log out).
    QString signInAgain;
    // over a page that is not responding: keeps it on screen, waiting for it
    QString wait = QStringLiteral("Wait");
};

// What the shell hands to the page with its route.
struct WebviewFlowRouteArgs
{
    std::string authUrl;      // the first page: token login of the user's tenant or token activation
    std::string dashboardUrl; // template holding "{otp}" and "{userId}"
    std::string certificate;  // PEM text of the identity server's trusted certificates
    std::string changePinUrl; // template holding "{access_token}"
    std::string redirectUri;  // the identity server's redirect address
    std::shared_ptr<AuthenticationBloc> authBloc;
    std::shared_ptr<SignInAuthService> authService;
    QByteArray loaderPicture; // the markup of the loader's picture, read from the asset archive
    QByteArray backPicture;   // the markup of the back control's picture, from the same archive

    // the application's loading overlay, over the SDK's sign-in after the identity server's
    // redirect (the page's own loads have a cover of the page's own, which Escape stops)
    std::function<void(QString title, QString message)> showLoadingIndicator;
    std::function<void()> hideLoadingIndicator;
    std::function<void(QString title, QString description)> showSinglePopUp;
    std::function<void(std::function<void(bool)> answer)> registerBiometric;
    // tells the user (in the interface language) that this device has no biometric sign-in
    std::function<void()> showBiometricsUnavailable;
    // tells the user (in the interface language) that the sign-in failed; the sign-in page
    // stays for another try
    std::function<void()> showSignInFailed;
    // the texts of the message shown in place of a page that could not be shown
    std::function<LoadFailureTexts(const LoadFailure& failure, bool signedIn)> describeLoadFailure;
    // the texts of the boxes a page's script opens (alert, confirm, prompt), for the site that
    // asks ("https://host:port"), empty where its origin names none (a sandboxed frame's);
    // English ones where none is given
    std::function<ScriptDialogTexts(const QString& site)> describeScriptDialogs;
    // the inactivity timer (seconds) and the transaction holder
    std::function<void(int seconds)> startTimer;
    std::function<void()> stopTimer;
    std::function<void(bool open)> setOpenForTransaction;
    // times the loads that get no answer; the system clock where none is given
    bloc::Clock* clock = nullptr;
    // the label of the control that stops a load under way, in the interface language
    QString stopLoadingLabel;
    // the text of the white cover over the dashboard's first load, in the interface language;
    // English where none is given
    QString loadingLabel = QStringLiteral("Loading .....");
};

// The only page of the token mode: the identity server's sign-in pages, then the bank's web
// dashboard, in an embedded web view. Its script handlers answer only pages of the origins of
// the configured addresses. It closes the sign-in holder when it goes, so no timer or listener
// outlives it.
// Its home page is the sign-in page, and the web dashboard once the user is signed in. Every
// other page it shows gets a back bar above the view; the bar's back control, Escape (the route
// stack asks the page), Alt+Left and the mouse's back button (over the web page, the cover and
// the message alike) return to the home page the user came from.
// While a load is under way a cover lies over the page, with Stop; Stop and every way back
// stop the load. A load without an answer for kNoAnswerTimeout is stopped too (a box of the
// script of any of its pages holds the engine and every wait, which counts afresh once the last
// box has gone: the dashboard kept below a page over it opens its boxes too). So is the wait
// for the document's word once the server redirected to the redirect address (FlowWebPage): the
// cover stays from the form's sending until the sign-in is reported or refused, or the user
// leaves, and a document that gives no word in that time gets the message that the page stopped
// working. So does a page whose renderer went, wherever it went: Retry loads the page afresh
// (the form's page, for a form that was out), and the way back leads back as from any message. A form's
// sending stopped so may have reached the server: the page says so in place of the page (that
// no answer came, or that the user stopped the wait), with Retry and the way back. Any other load stopped leaves the page it started
// from, where there is one.
// A page that cannot be shown (no answer, a refused certificate, an HTTP error without a page)
// is never left to the engine's own error page: the page shows its message in its place, with
// Retry and, off the home page, the way back; where the web dashboard itself failed, Log out.
// An HTTP error that comes with the server's own page (a refusal, the tries left, a proxy's or
// a maintenance page) shows that page, with a bar below it holding Retry and, once signed in,
// Log out; where it stands at the home page's own address after a form, the back bar, Escape
// and Alt+Left bring back the form that was refused. Retry and every way back load their page
// with a GET, or take the web dashboard from the history, and never send a form again: after a
// failed form, Retry brings back the page that held it, empty; after a form that went through
// to a page of its result (a redirect), the result page.
class WebviewFlowPage final : public QWidget, public pym_ui::EscapeHandler, private PageLoad::Host
{
    Q_OBJECT

public:
    static constexpr int kSignedInTimeoutSeconds = 300;
    // How long a load may go without an answer before the page gives up on it and says so.
    static constexpr std::chrono::seconds kNoAnswerTimeout = PageLoad::kNoAnswerTimeout;
    // How long the document on screen has to answer a short question before the page takes its
    // renderer for one that hangs (a script that never ends): then its renderer is ended.
    static constexpr std::chrono::seconds kDocumentAnswerTimeout = PageLoad::kDocumentAnswerTimeout;
    // How long a page at rest has to answer a press of the user before it counts as stopped.
    static constexpr std::chrono::seconds kUnresponsiveTimeout = PageLoad::kUnresponsiveTimeout;

    explicit WebviewFlowPage(WebviewFlowRouteArgs args, QWidget* parent = nullptr);
    ~WebviewFlowPage() override;

    [[nodiscard]] DashboardBloc& dashboardBloc() { return *m_dashboard; }
    [[nodiscard]] FlowWebPage& webPage() { return *m_page; }
    // The page's loads and waits, for tests.
    [[nodiscard]] const PageLoad& pageLoad() const { return *m_load; }
    [[nodiscard]] bool isLoaderShown() const;

    // True when the page shown is not the home page and the home page lies behind it in the
    // view's history, or the home page is on screen behind the message (the back bar is shown
    // exactly then).
    [[nodiscard]] bool canGoHome() const;
    // While a load is under way: stops it. Else returns to the nearest home page behind the
    // page shown in the view's history: the sign-in page loaded afresh, the web dashboard from
    // the history (never a form sent again). On the message of a page that could not be shown
    // without a home page behind it: the page still on screen behind the message of a stopped
    // load, else the page that held the form whose sending failed, else before the sign-in the
    // sign-in page; the home page that failed itself has nothing behind it, and nothing happens.
    // Under the application's press guard, a press within the double-click interval of the
    // previous one is the rest of that press (Escape or Alt+Left twice, a double click on the
    // back bar) and does nothing.
    void goHome();
    void handleEscape() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Where the way back leads from what is on screen.
    struct WayBack
    {
        enum class Kind
        {
            none,
            stop,    // the load under way
            history, // to the history's entry `index`
            load,    // to `url`, afresh with a GET
            reveal,  // to the page still behind the message of a stopped load
            kept     // to the dashboard kept below the page over it
        };
        Kind kind = Kind::none;
        int index = -1;
        QUrl url;
    };
    [[nodiscard]] WayBack wayBack() const;
    // Where the way back leads from what is on screen once the wait is over: what our message offers.
    [[nodiscard]] WayBack wayOut() const;
    void go(const WayBack& way);
    // The history index of the entry just before the page on screen when it is the page that
    // held the form, the home page, once signed in; else -1. The web dashboard's address holds
    // the one-time password of the sign-in: the way to it is the history, never a fresh load.
    [[nodiscard]] int formEntryBehind() const;
    // A page stands on screen that the user can go on from: loaded, and not the white cover
    // of the dashboard's first load, nor a page whose renderer went or is ending.
    [[nodiscard]] bool pageShown() const override;
    [[nodiscard]] bool waiting() const { return m_load->waiting(); }
    // A load the application asks for (Retry, a way back, the holders' own loads, `target` the
    // address it leads to): the page's load model asks the document first (PageLoad::leadOn).
    // `over`: its page opens over the dashboard on screen, which is asked nothing.
    void leadOn(const QUrl& target, std::function<void()> load, bool over = false);
    // Whether the load asked for next leaves the page on screen without the box it may open to
    // ask whether to leave.
    void prepareLeave();
    // The address of the web dashboard with the one-time password of its sign-in, once its
    // request went out: never asked of the server again.
    [[nodiscard]] bool isSpentOneShot(const QUrl& url) const;
    // Its request went out (or, `spent` false, surely never reached the server): the web page
    // blocks any other request of it.
    void spendOneShot(bool spent);
    [[nodiscard]] bool messageShown() const { return m_load->messageShown(); }
    // The white cover of the dashboard's first load: signed in, no page came since.
    [[nodiscard]] bool firstCoverShown() const;
    // Signed in, the dashboard's first load ended at another page of the bank's: it is shown, with
    // Log out below it.
    [[nodiscard]] bool dashboardElsewhere() const;

    // PageLoad::Host: what the load model reads of the engine and moves in it
    [[nodiscard]] bool engineLoading() const override;
    [[nodiscard]] bool awaitingDocument() const override;
    [[nodiscard]] bool rendererGone() const override;
    [[nodiscard]] bool rendererRunning() const override;
    [[nodiscard]] bool sendingForm() const override;
    [[nodiscard]] bool answerCame() const override;
    [[nodiscard]] bool scriptBoxOpen() const override;
    [[nodiscard]] QUrl shownAddress() const override;
    [[nodiscard]] QUrl shownUrl() const override;
    void askDocument(std::function<void()> answered) override;
    bool endRenderer() override;
    void stopNavigation(bool asFailed) override;
    void showMessage(const LoadFailure& failure, const QUrl& address) override;
    void hideMessage() override;
    void askedDropped() override;
    void changed() override;

    // A page of the flow, set up as every page of it is.
    [[nodiscard]] FlowWebPage* makePage();
    // Hands the engine's words of `page`, the page on screen, to this page and its load model,
    // or no longer.
    void attach(FlowWebPage* page);
    void detach(FlowWebPage* page);
    // A load asked for from the dashboard on screen that opens in a page of its own over it:
    // change PIN. The dashboard stays below as it is, and its address, which holds the one-time
    // password of its sign-in, is never asked of the bank again on the way back to it.
    [[nodiscard]] bool opensOver(const QUrl& url) const;
    // The dashboard's page is on screen, holding its document, with nothing over it: a page may
    // open over it (change PIN, a page its document leads to).
    [[nodiscard]] bool canOpenOver() const;
    // The dashboard whose link was clicked with `asked` loads asked so far is still on screen, and
    // no load was asked for since: its link's page opens over it (the link's own navigation,
    // which goes nowhere, may still be under way).
    [[nodiscard]] bool linkStillOpens(quint64 asked) const;
    // Makes the page over the dashboard for `url` (change PIN, a link of the dashboard's), out of
    // sight, on the entry that stands for the dashboard below it; then asks for the load, which
    // opens it over the dashboard.
    // `link`: a link of the dashboard's, clicked with `*link` loads asked so far; else change PIN.
    void prepareOver(const QUrl& url, std::optional<quint64> link);
    // The dashboard's first load, to `url`, in a page of its own, which takes the sign-in page's place.
    void openDashboard(const QUrl& url);
    // `fresh` takes the place of the page on screen, which goes without being asked anything.
    void replacePage(FlowWebPage* fresh);
    // Puts `over` over the dashboard on screen.
    void openOver(FlowWebPage* over);
    // Discards a page of this page's from the event loop.
    void discardLater(FlowWebPage* page);
    // Stop, and the way back while the page waits.
    void stopLoad();
    // The page over the dashboard shows nothing of its own, its load over (stopped, answered
    // without a page): the dashboard below again.
    void leaveEmptyOver();
    // A load stopped before any page came, nothing waited for any longer: our message in place
    // of the empty window.
    void leaveNothingEmpty();
    // The page over the dashboard came to a dashboard of its own: the one below is discarded.
    void leaveKeptBehind();
    // The way back from the page over the dashboard: the dashboard kept below it again, as it
    // was; the page over it goes.
    void returnToKept();

    void updateCover();
    void updateServerBar();
    void onAuthState(const AuthenticationState& state);
    void onDashboardState(const DashboardState& state);
    [[nodiscard]] bool isHome(const QUrl& url) const;
    // The history index of the nearest home page behind the page shown, or -1.
    [[nodiscard]] int homeIndex() const;
    // The page shown is the server's own page that refused a form sent from the home page to
    // the home page's own address: the way back brings the form back.
    [[nodiscard]] bool refusalAtHome() const;
    void updateBackBar();
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    // Puts the web view or the message in the content's place.
    void showContent(QWidget* shown);
    void updateLoader();
    void retry();
    void logout();

    WebviewFlowRouteArgs m_args;
    std::unique_ptr<bloc::Clock> m_ownClock; // where the route gave none
    QUrl m_oneShot;              // the web dashboard's address with its one-time password
    bool m_oneShotSpent = false; // its request went out
    std::unique_ptr<DashboardBloc> m_dashboard;
    QWebEngineProfile* m_profile = nullptr;
    FlowWebPage* m_page = nullptr; // the page on screen, in the view
    FlowWebView* m_view = nullptr;
    pym_ui::PymHeader* m_backBar = nullptr;
    QWidget* m_loader = nullptr;
    LoadingCover* m_cover = nullptr;
    ServerPageBar* m_serverBar = nullptr;
    QStackedWidget* m_content = nullptr; // the view, or the message in its place
    LoadFailureView* m_failureView = nullptr;
    bool m_serversOwnPage = false; // the last load ended on an HTTP error with the server's own page
    int m_serversOwnStatus = 0;
    bool m_signedIn = false;
    bool m_dashboardShown = false; // the web dashboard came, once signed in
    bool m_pageSinceSignIn = false; // a page came (the dashboard or another), once signed in
    FlowPages m_pages; // the sign-in page, the dashboard's, the page over it, and who may replace which
    bool m_pageCame = false;       // a page of a site came (not the engine's empty first document)
    QUrl m_home; // the sign-in page's address, then the web dashboard's (its template)
    // a load stopped before any page came, with the engine's error: our message once nothing waits
    std::optional<int> m_stoppedWithNothing;
    bool m_signInPending = false; // a sign-in reported, its outcome not yet come
    std::shared_ptr<WebEngineController> m_controller;
    std::vector<std::string> m_configured; // the configured sites' addresses
    // The dashboard below the page over it (change PIN), with what its last load ended on.
    struct Kept
    {
        FlowWebPage* page = nullptr;
        bool serversOwnPage = false;
        int serversOwnStatus = 0;
    };
    Kept m_kept;
    std::shared_ptr<WebEngineController> m_overController; // the page over the dashboard's
    QPointer<FlowWebPage> m_pendingOver; // a page over the dashboard being made (prepareOver)
    // pages out of sight that windows of the dashboard's page went to, refused, until it shows again
    QList<QPointer<FlowWebPage>> m_refusedWindows;
    // the controller of the dashboard's page (its own from its first load; a page that was over
    // the dashboard and took its place, leaveKeptBehind)
    std::shared_ptr<WebEngineController> m_baseController;
    quint64 m_wayBacks = 0;              // ways back pressed so far
    std::unique_ptr<PageLoad> m_load; // last: it asks the members above as it goes
};

} // namespace webview_flow
