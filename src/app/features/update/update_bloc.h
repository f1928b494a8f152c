#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "app/features/popup/popup_bloc.h"
#include "app_update/download/installer_launcher.h"
#include "app_update/download/update_downloader.h"
#include "bloc/bloc.h"
#include "bloc/clock.h"
#include "sdk_handler/domain/sdk_handler_repo.h"
#include "sdk_handler/listeners/runtime_error_event_listener.h"
#include "sdk_handler/model/user_id_model.h"

#include <QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace sdk_handler {
class CorvaneApi;
}
namespace time_out {
class TimeOutBloc;
}

namespace app {

class SdkStarter;

// Called with true when a necessary update is closed, unusable or cannot be stored, and
// with false when its download failed or did not verify. Never called for an available one.
using UpdateCloseCallback = std::function<void(bool)>;

struct ShowUpdatePopEvent
{
    bool updateNecessary = false;
    sdk_handler::UserIdModel user;
    UpdateCloseCallback onClose;
    bool fromActivation = false;
};
struct ShowRunTimeErrorPopEvent
{
    std::int64_t code = 0;
};
using UpdateEvent = std::variant<ShowUpdatePopEvent, ShowRunTimeErrorPopEvent>;

// The update being offered; empty before the first usable update information. No equality:
// a new offer always replaces the last one.
struct UpdateState
{
    QString downloadAddress;
    std::shared_ptr<ProgressStream> progress;
    bool updateNecessary = false;
    std::optional<sdk_handler::UserIdModel> user;
    UpdateCloseCallback onClose;
    bool fromActivation = false;
};

// What the update holder acts through. The root fills it; tests give fakes.
struct UpdateServices
{
    // The SDK's update information; null when the SDK gave none.
    std::function<QCoro::Task<sdk_handler::EventRef<sdk_wrapper::fb_generated::UpdateInformationEventT>>()>
        updateInformation;
    SdkStarter& sdk;
    PopupBloc& popups;
    LoadingIndicatorBloc& loading;
    time_out::TimeOutBloc& timeOut;
    app_update::UpdateDownloader& downloader;
    app_update::ProcessStarter& starter;
    bloc::Clock& clock;
    std::function<void()> restartAppSdk;
    std::function<void()> closePopup; // closes the topmost route: the update popup
    // Returns to the signed-in page of `user`; after an activation through its success page.
    std::function<void(const sdk_handler::UserIdModel& user, bool fromActivation)> navigateToDashboard;
    std::function<void(const QString& address)> openInformation;
    std::function<void(int code)> exitApplication;
    std::string archiveMarker; // a download whose name contains it (lower case) is a ZIP archive
};

// Offers SDK-announced updates, downloads and verifies them and starts the installer; and
// turns the SDK's runtime errors into popups. Lives from its first use to the end of the run.
class UpdateBloc final : public bloc::Bloc<UpdateEvent, UpdateState>
{
    Q_OBJECT

public:
    // Registers its runtime-error listener on `api` (none in tests, which feed listener()).
    UpdateBloc(UpdateServices services, sdk_handler::CorvaneApi* api, QObject* parent = nullptr);
    ~UpdateBloc() override;

    sdk_handler::RuntimeErrorEventListener& listener() { return m_listener; }

    // The popup's "update now": downloads, verifies and starts the installer.
    QCoro::Task<void> updateAppPositiveButton();

protected:
    void onEvent(UpdateEvent event) override;

private:
    bloc::Handler<void> showUpdatePopEvent(ShowUpdatePopEvent event);
    void onUpdateInformation(const sdk_wrapper::fb_generated::UpdateInformationEventT* information,
                             const ShowUpdatePopEvent& event);
    void showRunTimeErrorPopEvent(std::int64_t code);
    void showUpdatePopup(std::int64_t validitySeconds);
    void navigateToDashboardScreen(bool fromActivation);
    void showUpdateError();
    void showDownloadProgress();
    QCoro::Task<app_update::DownloadOutcome> startDownload(bool archive);
    // Acts on a finished download; true when the installer was started.
    bool onDownloaded(const app_update::DownloadOutcome& outcome, bool archive);
    void restartSdk();

    UpdateServices m_services;
    sdk_handler::RuntimeErrorEventListener m_listener;
    std::string m_appName;
    QString m_informationUrl;
    std::vector<std::uint8_t> m_digest;
    bool m_busy = false; // a download is under way: a second "update now" starts nothing
};

} // namespace app
