#pragma once

#include "app/main/modes/root_context.h"
#include "app/route/route_args.h"

#include <QColor>

namespace activation {
class ActivationPage;
}

namespace app {

// What the branded flow's wiring uses of the root.
struct TarselContext
{
    ServiceLocator& locator;
    AppRouter& router;
    PopupBloc& popups;
    LoadingIndicatorBloc& loading;
    const StorageService& storage;
    QColor primaryColour; // the theme's: the flow's spinner and its error popup's OK label
};

// Registers the branded bank-login flow: the login repository (unless one is registered
// already) and the flow's state holders in the locator, and TarselRoute with the router.
// The flow is optional: this does nothing when it is not configured (neither a login
// repository nor a start address in the locator). Where it is, a service the flow needs that
// is missing throws common::StateError naming it.
void registerTarselPages(const TarselContext& context);
void registerTarselPages(const RootContext& context);

// Connects the activation page's branded-flow link to the flow: it is shown only when the
// flow is registered, and a tap starts a new holder, shows the overlay while the bank's
// page configuration loads and opens TarselRoute on the first page. The code the flow
// obtains goes to the set-new-PIN page, above the activation page.
void connectBrandedFlow(const TarselContext& context, activation::ActivationPage* page,
                        const ActivationRouteArgs& args);
void connectBrandedFlow(const RootContext& context, activation::ActivationPage* page, const ActivationRouteArgs& args);

} // namespace app
