#include "webview_flow/page/flow_pages.h"

namespace webview_flow {

FlowPages::Verdict FlowPages::navigation(Role role, bool documentKept, QWebEnginePage::NavigationType type,
                                         const QString& scheme)
{
    if (role != Role::dashboard || !documentKept)
        return Verdict::goes;
    // The dashboard's page never leaves its document. Its history holds nothing else to step to.
    // A form's sending the page's own script made (the engine names neither its method nor its
    // body here) cannot be sent again elsewhere without guessing its method: our script hands
    // every sending it sees to a window of its own (WebEngineController), and this one goes nowhere.
    if (type == QWebEnginePage::NavigationTypeBackForward || type == QWebEnginePage::NavigationTypeFormSubmitted)
        return Verdict::refused;
    // a page of the web: loaded over it with a GET (a reload of its one-time address too, which
    // is refused there, with our message that says so, and the dashboard below as it was)
    if (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
        return Verdict::opensOver;
    return Verdict::refused;
}

bool FlowPages::mayTakeDashboardsPlace(Starter starter)
{
    return starter != Starter::otherSite;
}

void FlowPages::setDashboard(const QObject* page, bool documentCame)
{
    m_dashboard = page;
    m_dashboardCame = documentCame;
    if (m_over == page)
        m_over = nullptr;
    if (m_signIn == page)
        m_signIn = nullptr;
}

void FlowPages::forget(const QObject* page)
{
    if (page == nullptr)
        return;
    if (m_signIn == page)
        m_signIn = nullptr;
    if (m_dashboard == page) {
        m_dashboard = nullptr;
        m_dashboardCame = false;
    }
    if (m_over == page)
        m_over = nullptr;
}

FlowPages::Role FlowPages::roleOf(const QObject* page) const
{
    if (page == nullptr)
        return Role::none;
    if (page == m_dashboard)
        return Role::dashboard;
    if (page == m_over)
        return Role::over;
    if (page == m_signIn)
        return Role::signIn;
    return Role::none;
}

} // namespace webview_flow
