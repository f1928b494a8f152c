#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "app/init/app_init_bloc.h"
#include "app/route/app_router.h"

namespace app {

class ServiceLocator;
class StorageService;

// What the pages of every sign-in mode get from the root when they register with the router.
struct RootContext
{
    ServiceLocator& locator;
    AppRouter& router;
    AppInitBloc& appInit;
    PopupBloc& popups;
    LoadingIndicatorBloc& loading;
    const StorageService& storage;
};

} // namespace app
