#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "support/widget_test.h"

#include <QString>

#include <optional>

namespace pin_test {

// Loads the English texts once and records what the screens ask of the popup and overlay
// holders: the last popup, whether the overlay is up, and how often it was hidden.
class ShellRecorder
{
public:
    ShellRecorder();

    struct Popup
    {
        QString title;
        QString description;
        app::PopupAction action;
    };

    app::PopupBloc popups;
    app::LoadingIndicatorBloc loading;
    std::vector<Popup> shown;
    int overlaysShown = 0;
    int overlaysHidden = 0;

    [[nodiscard]] bool overlayUp() const { return app::isShowing(loading.state()); }
    // Presses the last popup's button.
    void press();
};

} // namespace pin_test
