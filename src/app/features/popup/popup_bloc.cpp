/*
 * Answers each popup event with one new state of the matching kind, moving the event's fields into
 * it.
 */
#include "app/features/popup/popup_bloc.h"

namespace app {

void PopupBloc::onEvent(PopupEvent event)
{
    std::visit(
        [this](auto&& e) {
            using E = std::decay_t<decltype(e)>;
            // The last else takes whatever is left, so a new event type needs its own branch.
            if constexpr (std::is_same_v<E, ShowSingleButtonPopupEvent>)
                emit_(PopupState{ShowSingleButtonPopup{std::move(e)}});
            else if constexpr (std::is_same_v<E, ShowDoubleButtonPopupEvent>)
                emit_(PopupState{ShowDoubleButtonPopup{std::move(e)}});
            else
                emit_(PopupState{ShowTripleButtonPopup{std::move(e)}});
        },
        std::move(event));
}

} // namespace app
