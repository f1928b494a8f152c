#pragma once

#include <QWebEnginePage>

#include <QHash>
#include <QList>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWebEngineNewWindowRequest;
class QWebEngineUrlRequestInfo;
class QWebEngineUrlRequestInterceptor;

#include "bloc/clock.h"
#include "web_address/web_address.h"
#include "webview_flow/page/certificate_policy.h"
#include "webview_flow/page/flow_pages.h"
#include "webview_flow/page/script_dialog.h"

namespace webview_flow {

// The web view's page: stops at the identity server's redirect address (reporting it instead of
// loading it) and overrides a certificate error only for the configured certificates. The
// redirect is reported only when a site of `senders` asked for it, since it ends the sign-in
// with the token and code it carries: its server's redirect (an HTTP 3xx answering a request of
// the application or of that site's page), or its document itself (documentAskedForRedirect); a
// navigation there that the engine lets through on the word of no document (a meta refresh or a
// script of another site's page, another site's frame sending the whole window there) is never
// reported. The redirect address is recognised in any spelling (isRedirectAddress).
// It never sends a form again: a reload (its own action, as the web view's menu triggers it) of
// the answer to a form, or of a form's failed sending, loads the page that held the form
// afresh, so the user sends it again or not; a PIN is never posted twice on its own. A form
// whose answer is a redirect to a GET (303, and 301 or 302, as browsers treat a POST) went
// through: the page it leads to is a page of its own, which a reload asks for again. A
// redirect that keeps the POST (307, 308), however many, leads to the form's answer still.
// No POST of the main frame goes out but a form's own sending and the redirects that keep it:
// any other (a reload by the page's script, or by the engine wherever it is asked) is refused,
// and the page loads afresh as its reload does.
// The boxes a page's script opens (alert, confirm, prompt) are the application's (ScriptDialog),
// in its texts (setScriptDialogTexts), and name the site of the document that asks: its origin,
// never the page's address, whose query may hold a secret. A box offers to stop the page's further
// boxes, as browsers do, from a document's second box of the same site on (a frame's boxes count
// for the frame's site), and where it comes within kBoxesInARow
// of the close of the last box, that box of the same site (a page that opens a box at each of its
// loads). Once the user stopped them, the alerts of the site whose box offered the stop (the main
// frame's document's, or a frame's: an advert's in the bank's page) show nothing and its confirms
// and prompts are refused, wherever a document of that site asks, while the main frame holds
// documents of the site it held at the stop; a box of any other site still asks the user. The stop
// ends where the user leaves that site: the main frame's document of another site (not a move
// within the document, nor a navigation that brought no page or whose page has not come), the
// application's way back (leaveScriptBoxes), or any load the application asks for (liftBoxStop).
class FlowWebPage final : public QWebEnginePage
{
    Q_OBJECT

public:
    // How soon after the last box of a site closed a box of the same site offers the stop.
    static constexpr std::chrono::seconds kBoxesInARow{5};

    FlowWebPage(QWebEngineProfile* profile, QString redirectUri, CertificatePolicy certificates,
                web_address::OriginPolicy senders, QObject* parent = nullptr);
    ~FlowWebPage() override;

    // The identity server's redirect address, which no page loads.
    [[nodiscard]] const QString& redirectUri() const { return m_redirectUri; }

    // The decision of acceptNavigationRequest, callable from tests. `sender` is the address that
    // asked for the navigation: the server that answered with a redirect, the page on screen
    // for the application's own load, else nobody.
    bool allowNavigation(const QUrl& url, bool isMainFrame, const QUrl& sender);
    // The main frame's document of `origin` (its location.origin, read in that document) sent
    // the window to `url`, a navigation our script stopped there (WebEngineController).
    void documentAskedForRedirect(const QUrl& url, const QString& origin);
    // The main frame's document refused a navigation of its own that had cut its parsing short:
    // its parsing stopped there, it never got its load event, and the engine waits for that
    // navigation to end the load. Nothing else would: the load ends here, as a stop ends it, and
    // the document stays on screen, loaded (WebEngineController's script judges this in the
    // document, as it happens). The word crosses from the document a moment late, so the
    // document on screen is asked again when it comes, after every note sent to it: a
    // navigation let through from it meanwhile (whose request may not have gone out yet) is
    // left to end the load.
    void documentCutShort();

    // The page that held the form whose sending led to the page on screen (or to the load that
    // failed in its place); empty when that page is no answer to a form, or when a redirect on
    // the way turned the form's POST into a GET. A load still on its way changes nothing here
    // until it ends: till then the page on screen is the one to reload.
    [[nodiscard]] QUrl formPage() const { return m_shown.formPage; }
    // Loads the page on screen again with a GET: the page that held the form in place of a
    // form's answer, else the same address (afresh where the history led to it, or where the
    // page stands for a navigation that was stopped).
    void reloadAfresh();

    // The main-frame navigation under way began with a form's sending: the server may have
    // taken the form, also where its answer is a redirect on the way to the form's result.
    // Meaningful while the page is loading.
    [[nodiscard]] bool isSendingForm() const { return m_coming.fromForm; }
    // A document came since the last main-frame navigation was let through: its server answered,
    // and the page is at work on that answer while the load goes on.
    [[nodiscard]] bool isAnswerCome() const { return m_documents != m_documentsAtNavigation; }
    // The page on screen, or the load that failed or was stopped in its place, began with a
    // form's sending.
    [[nodiscard]] bool shownFromForm() const { return m_shown.fromForm; }
    // Who led to the page on screen: the application, the configured sites, or another site on the way.
    [[nodiscard]] FlowPages::Starter shownStarter() const;
    // Stops the navigation under way, and the wait for its document's word. `asFailed`: it
    // counts as a load that failed in place of the page on screen, as a message shown in its
    // place says, and reloadAfresh asks for it (or for its form's page) again; else the page on
    // screen stays the page to reload.
    void stopNavigation(bool asFailed);
    // The page on screen is a message in place of a navigation that was stopped; the page
    // before it is still there behind the message.
    [[nodiscard]] bool isStoppedInPlace() const { return m_shown.stopped; }
    // The address of the page on screen. The engine may keep the address of a load the
    // application asked for in view after that load stopped, so that url() names a page that
    // never came; from a stop until the next load ends, the history's entry at the stop says
    // what is on screen. Everything that asks which page is on screen (which page held a form,
    // which one to reload) reads this. It is no proof of which document runs: another site's page
    // may already run its scripts while this still names the page before it, so trust is judged
    // in the document itself (WebEngineController).
    [[nodiscard]] QUrl shownUrl() const;
    // The address of the navigation that was stopped, or that the page on screen stands for.
    [[nodiscard]] QUrl shownAddress() const { return m_shown.address; }
    // The message in place of a stopped navigation gave way to the page still behind it: that
    // page is again the one on screen, to reload.
    void showPageBehind();

    // The server's redirect to the redirect address answered a request of the main frame; the
    // document that request left is asked whether it is still on screen (a busy document is
    // slow to say so, and a renderer that stalls never does). Till it answers, the page waits
    // for it, as it waits for a load: the sign-in is reported, or not, once it answers. A
    // navigation let through, a stop, the renderer's end or giving the wait up ends it; an
    // answer that comes after it reports nothing.
    [[nodiscard]] bool isAwaitingDocument() const { return m_awaited.has_value(); }
    // The page's renderer went (killed, crashed, out of memory) and no document came since: the
    // web view shows nothing of the page, and nothing in it answers.
    [[nodiscard]] bool isRendererGone() const { return m_rendererGone; }

    void triggerAction(WebAction action, bool checked = false) override;

    // The texts of the boxes a page's script opens, for the site that asks ("https://host:port"),
    // empty where its origin names none (a sandboxed frame's); English ones where none are given.
    void setScriptDialogTexts(std::function<ScriptDialogTexts(const QString& site)> texts);
    // Deletes the page, for its owner that goes: at once, or, while a box of a page's script is
    // open, once that box has gone (it goes with its view). The box is a nested event loop, and
    // the engine's call that opened it goes on with the page when it returns. The page belongs to
    // nobody from here on.
    void discard();
    // Whether a box of a page's script is open: the engine runs nothing of the page meanwhile,
    // neither its loads nor its scripts.
    [[nodiscard]] bool isScriptBoxOpen() const { return m_openBoxes > 0; }
    // Times the boxes of a page's script (kBoxesInARow); the system clock until one is given.
    // The clock outlives the page.
    void setClock(bloc::Clock& clock) { m_clock = &clock; }
    // Back to the page's own clock: the one given goes before this page.
    void useOwnClock() { m_clock = m_ownClock.get(); }
    // A control of the window that takes its presses while a box of a page's script is open (the
    // page's way back), where the box holds the rest of the window (ScriptDialog).
    void letThroughScriptBoxes(QWidget& control);
    // The user leaves the page on screen by one of the application's ways (a way back): the boxes
    // of its script that are open close as if cancelled, and where there were any its document
    // opens no further box (its question whether to leave it is answered: leave); the main
    // frame's next document,
    // whatever its site, opens its boxes afresh: a stop of its site's boxes ends. Where a box was
    // open, the page's script goes on with that answer once the call that opened the box returns
    // to the engine, and navigates nowhere by itself: `then` runs once it has run to its end (not
    // where the page goes or its renderer went meanwhile), for the way out to lead on.
    void leaveScriptBoxes(std::function<void()> then = {});
    // The next navigation leaves the document on screen without the box its page may open to ask
    // whether to leave (its beforeunload): a load the application asks for where that page is out
    // of sight or done with (the sign-in page once the sign-in was reported). Until a load starts.
    void leaveWithoutAsking(bool unasked) { m_leaveUnasked = unasked; }
    // The main frame never asks for `address` again (the web dashboard's, which holds the
    // one-time password of its sign-in, once its request went out; empty: none): a load, a
    // reload or a refused POST's fresh load of its page is blocked as its request goes out, and
    // fails as a load the engine never sent. A form posted to it is the page's own, and a step
    // in the history to its entry is left to the engine.
    void setSpentAddress(const QUrl& address) { m_spentAddress = address; }
    // The load that ended last asked for the spent address, and its request was kept from going
    // out: the server was never asked. A server's redirect to it, answering the application's
    // request, is the server's own step, and goes out.
    [[nodiscard]] bool spentAddressBlocked() const { return m_spentBlocked; }
    // Whether two addresses name the same request as the engine writes it: whatever their
    // fragments, and with a scheme's default port written or not.
    [[nodiscard]] static bool sameRequest(const QUrl& a, const QUrl& b);
    // For a page shown over another (change PIN over the dashboard): its history begins with an
    // entry of its own, an empty document that stands for the page below it, so that its pages'
    // own way back (history.back()) has a step to take there. That step goes nowhere here and is
    // told instead (backToPageBelow), for the page below to be shown again. standInReady tells
    // whether the entry stands, once its load ended.
    void openOnStandIn();
    // The entry that stands for the page below is the one on screen: an empty document, no page.
    [[nodiscard]] bool showsStandIn() const;
    // A page out of sight (the dashboard below the page over it) goes nowhere: every navigation of
    // its main frame is refused, its own document's too, so that it is shown again as it was.
    // Nor does its script open windows of its own, which no press of the user's can have asked for.
    void setOutOfSight(bool outOfSight);
    // Where the boxes of the page's script show while no view shows the page (out of sight, below
    // the page over it): over `host`, the site that asks named in them, as every box names it;
    // they are never answered in the user's place.
    void setBoxHost(QWidget* host) { m_boxHost = host; }
    // The application leads on (a load it asks for): the user's stop of a site's boxes ends with
    // the main frame's next document, as where the user leaves the site (the document on screen
    // keeps it till then); the site's own reloads keep it.
    void liftBoxStop() { m_leaving = true; }
    // The page keeps the document on screen for good (the dashboard's, once it came): every
    // navigation of its main frame, whatever starts it, goes nowhere here and is told
    // (leaveRefused), for the owner to open it in a page of its own over this one; a form's sending
    // that our script sees goes to a window of its own (newWindowRequested), which carries its body.
    void setKeepsDocument(bool keeps);
    // The document on screen may send a form again: the sending it held back went nowhere, or went
    // to a page over it that is gone.
    void letFormsGoAgain();
    // Opens the window that `request` asks for in this page, new and never loaded; `opener`: the
    // address of the document that asked for it, which its first navigation comes from.
    void openWindow(QWebEngineNewWindowRequest& request, const QUrl& opener);
    // No page of its own stands in it: the entry that stands for the page below (openOnStandIn), or
    // nothing yet in a window's page (openWindow).
    // The page on screen answers a form that the document which opened this window sent into it.
    [[nodiscard]] bool answersOpenersForm() const
    {
        return m_opener.isValid() && m_shown.fromForm && !m_shown.formPage.isValid();
    }
    [[nodiscard]] bool showsNoPageOfItsOwn() const { return showsStandIn() || (m_opener.isValid() && m_pagesCame == 0); }
    [[nodiscard]] bool keepsDocument() const { return m_keepsDocument; }
    // A document that came without the application's handlers, whose own scripts then ran without
    // them, is loaded afresh where `loadAfresh` does so (it says whether it did): the page may
    // hold that there are none. Not a form's answer (its form is not sent again), and once in a
    // row: else the document gets the scripts late. That load is the page's own: the user's stop
    // of its site's boxes holds across it.
    void setLoadAfresh(std::function<bool()> loadAfresh) { m_loadAfresh = std::move(loadAfresh); }
    // The user pressed a key or clicked in the view that shows this page, as its owner sees it: the
    // document on screen took input of the user, also where none of our scripts runs in it to say
    // so (inputTaken). Until the next load starts.
    void noteUserInput() { m_inputTakenHere = true; }
    // The engine's load under way is only that of a navigation refused here because the page keeps
    // its document (a link's, which the engine counts as a load of this page's).
    [[nodiscard]] bool loadsOnlyARefusedLink() const { return m_linkRefused && isLoading(); }

signals:
    void iamRedirect(const QUrl& url);
    // The last box of a page's script that was open has gone (see isScriptBoxOpen).
    void scriptBoxesClosed();
    // The user asked for the way back in a box of the page's script (Alt+Left, the mouse's back
    // button over it), which holds the keyboard and the pointer over it.
    void wayBackAsked();
    // The user answered the box of a page that asks not to be left: stay. The navigation that
    // would have left it does not start.
    void stayChosen();
    // A request of the main frame goes out (a navigation's first, or one a redirect leads on to).
    void mainFrameRequestOut(const QUrl& url);
    // A main-frame navigation was let through: a new one, or a server's redirect answering the
    // previous request of one.
    void navigationAccepted();
    // The load under way ended as its document's own refused navigation had cut it short
    // (documentCutShort): the document on screen is the page loaded. Emitted before the engine
    // is told to stop, whose word of the stop comes later.
    void loadCutShort();
    // The wait for the document's word began or ended (isAwaitingDocument).
    void documentWaitChanged();
    // The page's renderer went. `documentAwaited`: the page was waiting for its document's word
    // (that wait is over, and nothing is reported for it).
    void rendererGone(bool documentAwaited);
    // See openOnStandIn.
    void standInReady(bool standing);
    // The main frame's document took a key or a click of the user: it is at work (WebEngineController).
    void inputTaken();
    // A document of the flow came without the application's script (checkDocument).
    void documentUnfit();
    // A step back in the history to the entry that stands for the page below (openOnStandIn):
    // refused, told from within the engine's call that asked.
    void backToPageBelow();
    // A navigation of the main frame to `url` that the page refused, keeping its document
    // (setKeepsDocument): told from within the engine's call that asked.
    void leaveRefused(const QUrl& url, QWebEnginePage::NavigationType type);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int lineNumber,
                                  const QString& sourceId) override;
    // The boxes of a page's script, modal over the view, as the engine's own: the message as
    // plain text, Qt's buttons in the interface language, the prompt's default text as given.
    // Without a view there is nobody to ask, nor once the user stopped the page's boxes: an alert
    // shows nothing, a confirm and a prompt are refused.
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    // acceptNavigationRequest's decision.
    bool judgeNavigation(const QUrl& url, NavigationType type, bool isMainFrame);
    // Notes the page on screen once a load stopped (see shownUrl).
    void keepShownUrl();
    // Each request of the main frame as it goes out, the redirects' too.
    void onMainFrameRequest(QWebEngineUrlRequestInfo& info);
    // A request of the main frame goes out: a server's redirect may answer it.
    void noteUnanswered(const QWebEngineUrlRequestInfo& info);
    // `url` is of a configured site.
    [[nodiscard]] bool isConfigured(const QUrl& url) const;
    // Ends the wait for the document's word; true where there was one.
    bool endDocumentWait();

    // Asks in a box over `view` for the document of `securityOrigin`: the prompt's text (empty
    // for the other boxes) where the user pressed OK; nothing where they cancelled, or the box
    // went unanswered with its view.
    [[nodiscard]] std::optional<QString> askInBox(QWidget& view, ScriptDialog::Kind kind, const QUrl& securityOrigin,
                                                  const QString& message, const QString& defaultText = {});
    // Counts the boxes open (see discard).
    void boxOpened() { ++m_openBoxes; }
    void boxClosed();
    // Asks the document that came whether the application's script runs in it (documentUnfit).
    void checkDocument();
    // Asks the document on screen whether our bridge and the handlers stand in it; no answer where
    // a load started since.
    void askScripts(std::function<void(bool bridge, bool handlers)> answer);
    // Has each new document of the main frame say so as the engine creates it (newDocument),
    // with its origin.
    void watchNewDocuments();
    void newDocument(const QString& site);
    // The boxes of the document of `securityOrigin` show nothing now: the user stopped its site's,
    // or is leaving the main frame's document.
    [[nodiscard]] bool boxesRefused(const QUrl& securityOrigin) const;
    // What a box of the page's script shows over: its view, else the box host; none: no box.
    [[nodiscard]] QWidget* boxParent() const;

    QString m_redirectUri;
    CertificatePolicy m_certificates;
    web_address::OriginPolicy m_senders;
    std::function<ScriptDialogTexts(const QString& site)> m_scriptDialogTexts;
    int m_openBoxes = 0;
    bool m_leaveUnasked = false; // see leaveWithoutAsking
    QUrl m_spentAddress;         // see setSpentAddress
    bool m_discarded = false; // discard() was called while a box was open
    QString m_newDocumentWord; // what a new document of the main frame says, which no page knows
    quint64 m_documents = 0;   // documents the main frame has had
    quint64 m_documentsAtNavigation = 0; // m_documents as the last main-frame navigation was let through
    QHash<QString, int> m_documentBoxes; // boxes of each site in the main frame's document (its frames')
    QString m_documentSite;    // the origin of the main frame's document
    std::optional<QString> m_stoppedSite; // the site whose boxes the user stopped
    QString m_stoppedIn;                  // the site of the main frame's document at the stop
    bool m_leaving = false;   // the user leaves the main frame's document (leaveScriptBoxes)
    bool m_boxesLeft = false; // with its box open: the document opens no further box
    // The hold on the main frame's document's own navigations, from its box that the user left
    // until its script has run on (0: none), and the holds so far.
    quint64 m_heldBy = 0;
    quint64 m_holds = 0;
    // The site that asked in the last box, and when it closed (m_clock).
    struct LastBox
    {
        QString site;
        std::chrono::milliseconds closedAt{0};
    };
    std::optional<LastBox> m_lastBox;
    std::unique_ptr<bloc::Clock> m_ownClock; // until setClock
    bloc::Clock* m_clock = nullptr;
    QList<QPointer<QWidget>> m_passages;         // see letThroughScriptBoxes
    QList<QPointer<ScriptDialog>> m_openDialogs; // the boxes open, the newest last
    // The main-frame request that went out last and has no answer yet: a server's redirect
    // answers it. Any main-frame navigation the engine asks about, or a load that ends or stops
    // ends it, and a navigation that is refused never sends one. Its own document (its answer)
    // comes before its load ends: the document on screen says whether the request left it (a
    // change of address within the document leaves it the same document).
    struct Unanswered
    {
        QUrl address;
        // its navigation began with the application (a load, a reload, a step in the history
        // to an entry it loaded) or a document of a configured site, not with another site's
        // document
        bool startedByUs = false;
        quint64 id = 0; // the number the document it left notes
    };
    std::optional<Unanswered> m_unanswered;
    // How a page was reached: after a form's sending (the page that held it), or through the history.
    struct Arrival
    {
        QUrl formPage;
        bool fromForm = false; // began with a form's sending, whether a redirect answered it or not
        bool fromHistory = false;
        QUrl address;            // the address asked for last: the end of the redirects so far
        bool redirected = false; // the address is where a server's redirect led
        bool stopped = false;    // stopped on its way, and standing in place of the page on screen
        // another site's document started it, or another site's server answered it with a
        // redirect on the way
        bool throughOtherSite = false;
        bool byApplication = false; // the application's load, reload or step in the history started it
    };
    Arrival m_shown;  // the page on screen, or the load that failed in its place
    Arrival m_coming; // the main-frame navigation under way, the page on screen once it ends
    Arrival m_behind; // the page behind a message in place of a stopped navigation
    bool m_afterStop = false; // a navigation was stopped, and no load has ended since
    quint64 m_wentOn = 0;     // main-frame navigations let through and stops asked for so far
    quint64 m_requests = 0;   // notes so far: main-frame navigations let through, requests gone out
    QUrl m_shownAfterStop;    // the page on screen since
    std::optional<quint64> m_awaited; // the question to the document whose answer is awaited
    quint64 m_questions = 0;          // questions asked of documents about a server's redirect
    bool m_rendererGone = false;
    quint64 m_loadsStarted = 0; // main-frame loads the engine said it started
    QPointer<QWidget> m_boxHost; // see setBoxHost
    bool m_serversStep = false;   // the request going out next is a server's step of the chain below
    bool m_spendingChain = false; // the navigation under way asked for the spent address
    bool m_spentBlocked = false; // the load under way asked for the spent address, blocked
    enum class StandIn
    {
        none,
        loading,
        standing
    };
    StandIn m_standIn = StandIn::none; // see openOnStandIn
    bool m_outOfSight = false;         // see setOutOfSight
    bool m_keepsDocument = false;                  // see setKeepsDocument
    QUrl m_opener;                                 // see openWindow
    quint64 m_pagesCame = 0;                       // pages of a site (or the server's own error pages) that came
    QWebEngineUrlRequestInterceptor* m_requestWatch = nullptr; // each request of the main frame, as it goes out
    std::function<bool()> m_loadAfresh;            // see setLoadAfresh
    bool m_loadedAfresh = false;                   // the last document judged was loaded afresh for it
    bool m_loadingAgain = false; // reloadAfresh asked for the document on screen again, not judged yet
    bool m_inputTakenHere = false;                 // a key or a click taken since the last load started
    bool m_linkRefused = false; // see loadsOnlyARefusedLink
};

} // namespace webview_flow
