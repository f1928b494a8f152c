/*
 * Maps each loading event to its matching state without consulting the current one.
 */
#include "app/features/loading_indicator/loading_indicator_bloc.h"

namespace app {

void LoadingIndicatorBloc::onEvent(LoadingIndicatorEvent event)
{
    std::visit(
        [this](auto&& e) {
            using E = std::decay_t<decltype(e)>;
            // The last branch takes whatever type is left: a new event type without its own branch
            // would hide the overlay.
            if constexpr (std::is_same_v<E, ShowLoadingIndicatorEvent>)
                emit_(ShowLoadingIndicator{std::move(e.title), std::move(e.message)});
            else if constexpr (std::is_same_v<E, ShowLoadingProgressIndicatorEvent>)
                emit_(ShowLoadingProgressIndicator{std::move(e.title), std::move(e.label), std::move(e.progress)});
            else
                emit_(HideLoadingIndicator{});
        },
        std::move(event));
}

} // namespace app
