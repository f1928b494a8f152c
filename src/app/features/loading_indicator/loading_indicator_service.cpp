/*
 * Translates the loading holder's states into overlay entries on the navigator's stack, and
 * reports back when the overlay vanishes by another route. Showing goes through open(), which
 * removes the old entry before pushing the new one. Without a navigator nothing is shown or
 * hidden.
 */
#include "app/features/loading_indicator/loading_indicator_service.h"

#include "app/features/loading_indicator/loading_indicator.h"

namespace app {

void LoadingIndicatorService::open(std::function<QWidget*()> build)
{
    if (!m_navigator)
        return;
    // The holder's state may already be a showing one while the old entry is gone and the new one
    // not yet pushed; the flag keeps the listener in listenTo() from taking that gap for a lost
    // overlay.
    m_opening = true;
    m_navigator->removeTopmost(EntryKind::overlay);
    m_opening = false;
    Route route;
    route.name = QString::fromLatin1(kRouteName);
    route.kind = EntryKind::overlay;
    route.build = std::move(build);
    m_navigator->push(std::move(route));
}

void LoadingIndicatorService::showProgressIndicator(const QString& title, const QString& message)
{
    open([=, this] { return new LoadingIndicator(title, message, m_primary, m_icon); });
}

void LoadingIndicatorService::showLoadingProgressIndicator(const QString& title, const QString& label,
                                                           std::shared_ptr<ProgressStream> progress)
{
    // The widget gets a plain pointer; the shared one captured here keeps the stream alive until
    // the route builds it.
    open([=, this] { return new LoadingIndicator(title, label, progress.get(), m_primary, m_icon); });
}

void LoadingIndicatorService::hideLoadingIndicator()
{
    if (m_navigator)
        m_navigator->removeTopmost(EntryKind::overlay);
}

// Both lambdas hold a plain `this`, so the service must outlive `context`.
void LoadingIndicatorService::listenTo(LoadingIndicatorBloc& bloc, const QObject* context)
{
    bloc::listen(bloc, context, [this](const LoadingIndicatorState& state) {
        if (const auto* show = std::get_if<ShowLoadingIndicator>(&state))
            showProgressIndicator(show->title, show->message);
        else if (const auto* progress = std::get_if<ShowLoadingProgressIndicator>(&state))
            showLoadingProgressIndicator(progress->title, progress->label, progress->progress);
        else if (std::holds_alternative<HideLoadingIndicator>(state))
            hideLoadingIndicator();
    });
    if (!m_navigator)
        return;
    QPointer<LoadingIndicatorBloc> holder(&bloc);
    QObject::connect(m_navigator, &Navigator::changed, context, [this, holder] {
        // After an ordinary hide the state is no longer a showing one, so no second hide event
        // follows.
        if (!m_opening && holder && m_navigator && isShowing(holder->state()) && !m_navigator->hasOverlay())
            holder->add(HideLoadingIndicatorEvent{});
    });
}

} // namespace app
