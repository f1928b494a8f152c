#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "app/route/navigator.h"
#include "network_connectivity_handler/network_connectivity_bloc.h"
#include "network_connectivity_handler/network_connectivity_handler.h"
#include "support/widget_test.h"

#include <QString>

#include <functional>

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

// The connectivity handling as the root wires it, during a login dialogue and without a
// window: its popup (the no-internet message) goes to the recorder's popup holder.
class ConnectivityRecorder
{
public:
    explicit ConnectivityRecorder(ShellRecorder& shell);

    // The SDK reports its connection state (2: lost, 0: connected).
    void connection(int state);
    // How many no-connection popups the recorder saw.
    [[nodiscard]] int popupsShown() const;

    network_connectivity_handler::NetworkConnectivityBloc bloc{nullptr};
    std::unique_ptr<network_connectivity_handler::NetworkConnectivityHandler> handler;

private:
    ShellRecorder& m_shell;
};

// When the SDK's disconnection event comes beside a "not reachable" answer: before it, after
// it, or not at all. The user sees the no-connection popup once in every case.
struct UnreachableCase
{
    const char* name;
    bool eventBefore;
    bool eventAfter;
};
inline constexpr UnreachableCase kUnreachableCases[] = {
    {"no event", false, false}, {"event after", false, true}, {"event before", true, false}};

// A navigator window showing one page, to see where the keyboard goes when a page above it
// closes again.
class PageStack
{
public:
    explicit PageStack(std::function<QWidget*()> build);
    // Opens a page above the first one, runs `whileCovered` and closes that page again;
    // returns the widget with the keyboard.
    QWidget* coverAndUncover(const std::function<void()>& whileCovered = {});

    app::Navigator navigator;
};

} // namespace pin_test
