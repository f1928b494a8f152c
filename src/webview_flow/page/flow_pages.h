#pragma once

#include <QWebEnginePage>

namespace webview_flow {

// The flow's pages, and who may take whose place. The sign-in page comes first. Once the sign-in
// is reported, the bank's dashboard loads in a page of its own (nothing of the sign-in page is
// asked or kept), and from the moment its document came that page keeps it until Log out: every
// later navigation of it, whatever starts it (a link, a form, its script, a meta refresh, a
// reload), opens in a page of its own over it, or goes nowhere. The ways back close the page
// over it and show the same document again, so the dashboard's one-time address goes out once.
// Only a step of the bank's own (or of the application's) may put another dashboard in its place:
// a page over it that comes to the dashboard's address through another site's page or server
// stays a page over it.
class FlowPages
{
public:
    enum class Role
    {
        none,
        signIn,    // the identity server's sign-in pages, before the sign-in is reported
        dashboard, // the page the dashboard loads in, from its first load on
        over       // a page over the dashboard (change PIN, a page the dashboard leads to)
    };
    // Who set off the navigation that brought a document, and every server that answered it with
    // a redirect on the way.
    enum class Starter
    {
        application, // the application's own load, reload or step in the history
        bank,        // a document or a server of a configured site
        otherSite    // another site's document or server, somewhere on the way
    };
    // What becomes of a main-frame navigation of a page.
    enum class Verdict
    {
        goes,      // it loads in that page
        opensOver, // it goes nowhere there and opens in a page of its own over it
        refused    // it goes nowhere
    };

    // The rule for a main-frame navigation of a page of `role` to an address of `scheme`;
    // `documentKept`: the dashboard's document came in it.
    [[nodiscard]] static Verdict navigation(Role role, bool documentKept, QWebEnginePage::NavigationType type,
                                            const QString& scheme);
    // Whether a document a page over the dashboard came to at the dashboard's address takes the
    // dashboard's place below it (a dashboard of its own), by who led there.
    [[nodiscard]] static bool mayTakeDashboardsPlace(Starter starter);

    void setSignIn(const QObject* page) { m_signIn = page; }
    // The dashboard's first load goes out in `page`, or a page over it took its place.
    void setDashboard(const QObject* page, bool documentCame = false);
    // The dashboard's document came in its page: kept from now on.
    void dashboardCame() { m_dashboardCame = m_dashboard != nullptr; }
    void setOver(const QObject* page) { m_over = page; }
    // A page of the flow went: it holds no role any longer.
    void forget(const QObject* page);

    [[nodiscard]] Role roleOf(const QObject* page) const;
    // `page` is the dashboard's and holds its document, which it keeps.
    [[nodiscard]] bool keepsDocument(const QObject* page) const
    {
        return page != nullptr && page == m_dashboard && m_dashboardCame;
    }
    [[nodiscard]] Verdict navigationOf(const QObject* page, QWebEnginePage::NavigationType type,
                                       const QString& scheme) const
    {
        return navigation(roleOf(page), keepsDocument(page), type, scheme);
    }

private:
    const QObject* m_signIn = nullptr;
    const QObject* m_dashboard = nullptr;
    const QObject* m_over = nullptr;
    bool m_dashboardCame = false;
};

} // namespace webview_flow
