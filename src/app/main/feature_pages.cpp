#include "app/main/app_root.h"
#include "app/main/home_pages.h"
#include "app/main/pin_pages.h"
#include "app/main/webview_pages.h"
#include "app/main/tarsel_pages.h"

namespace app {

// One line per feature that brings pages: `registerXxxPages(context);` with the
// registering function declared in that feature's header. The shell's own pages (splash,
// welcome) are registered by the root itself.
void registerFeaturePages(const RootContext& context)
{
    registerPinPages(context);
    registerWebviewPages(context);
    registerTarselPages(context);
    registerHomePages(context);
}

} // namespace app
