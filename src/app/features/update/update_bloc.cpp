#include "app/features/update/update_bloc.h"

#include "app/generated/qt/qs.h"
#include "app/init/sdk_init_service.h"
#include "app/utils/date_time_formater_util.h"
#include "app/utils/error_message_provider.h"
#include "app_update/installer/update_file_names.h"
#include "sdk_handler/corvane_api.h"
#include "time_out/time_out_bloc.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>

namespace app {

namespace {

Q_LOGGING_CATEGORY(lcUpdate, "corvane.update")

namespace fb = sdk_wrapper::fb_generated;

constexpr std::int64_t kLoginFailedErrorCode = 500000030;
constexpr std::chrono::seconds kActivationTimeOut{600};

// Usable: an https download address and a digest of the length SHA-256 gives. Without a
// digest nothing downloaded could be verified, so nothing is offered.
bool isUsable(const fb::UpdateInformationEventT* information)
{
    return information && app_update::isSecureDownloadAddress(information->updateUrl.value_or(""))
        && information->digest && information->digest->size() == std::tuple_size_v<app_update::Sha256Digest>;
}

} // namespace

UpdateBloc::UpdateBloc(UpdateServices services, sdk_handler::CorvaneApi* api, QObject* parent)
    : Bloc(UpdateState{}, parent)
    , m_services(std::move(services))
{
    if (api)
        api->addListener(m_listener);
    m_listener.errorCodeStream().subscribe(this, [this](std::uint32_t code) {
        add(ShowRunTimeErrorPopEvent{static_cast<std::int64_t>(code)});
    });
}

UpdateBloc::~UpdateBloc() = default; // the listener leaves the api by itself

void UpdateBloc::onEvent(UpdateEvent event)
{
    if (auto* update = std::get_if<ShowUpdatePopEvent>(&event))
        spawn(showUpdatePopEvent(std::move(*update)));
    else
        showRunTimeErrorPopEvent(std::get<ShowRunTimeErrorPopEvent>(event).code);
}

QCoro::Task<void> UpdateBloc::showUpdatePopEvent(ShowUpdatePopEvent event)
{
    QPointer<UpdateBloc> self(this);
    sdk_handler::EventRef<fb::UpdateInformationEventT> information;
    try {
        information = co_await m_services.updateInformation();
    } catch (const std::exception& error) {
        qCWarning(lcUpdate) << "no update information:" << error.what();
    }
    if (!self)
        co_return;

    if (isUsable(information.get())) {
        m_digest = *information->digest;
        m_informationUrl = QString::fromStdString(information->infoUrl.value_or(""));
        m_services.loading.add(HideLoadingIndicatorEvent{});
        UpdateState state;
        state.downloadAddress = QString::fromStdString(*information->updateUrl);
        state.progress = std::make_shared<ProgressStream>();
        state.updateNecessary = event.updateNecessary;
        state.user = event.user;
        state.onClose = event.onClose;
        state.fromActivation = event.fromActivation;
        emit_(std::move(state));
        showUpdatePopup(static_cast<std::int64_t>(information->expiresInSeconds));
        co_return;
    }

    if (event.updateNecessary) {
        if (event.onClose)
            event.onClose(true);
        (void)co_await m_services.sdk.restartSdk();
        co_return;
    }
    m_services.loading.add(HideLoadingIndicatorEvent{});
    if (m_services.navigateToDashboard)
        m_services.navigateToDashboard(event.user, event.fromActivation);
}

void UpdateBloc::showUpdatePopup(std::int64_t validitySeconds)
{
    const QS texts = QS::current();
    const bool necessary = state().updateNecessary;
    QPointer<UpdateBloc> self(this);

    ShowTripleButtonPopupEvent popup;
    popup.title = necessary ? texts.update_necessary_title() : texts.update_available_title();
    popup.description = necessary
        ? texts.update_necessary_content()
        : DateTimeFormaterUtil::getExpiration(validitySeconds, m_services.clock.nowUtc());
    popup.positiveLabel = texts.update_now();
    popup.positiveAction = [self] {
        if (!self)
            return;
        self->m_services.closePopup();
        self->spawn(self->updateAppPositiveButton());
    };
    if (necessary) {
        popup.negativeLabel = texts.update_close();
        popup.negativeAction = [self] {
            if (!self)
                return;
            self->m_services.closePopup();
            if (self->state().onClose)
                self->state().onClose(true);
            self->spawn([](SdkStarter& sdk) -> QCoro::Task<void> { (void)co_await sdk.restartSdk(); }(self->m_services.sdk));
        };
    } else {
        popup.negativeLabel = texts.update_later();
        popup.negativeAction = [self] {
            if (!self)
                return;
            self->m_services.closePopup();
            self->navigateToDashboardScreen(self->state().fromActivation);
        };
    }
    if (!m_informationUrl.isEmpty()) {
        popup.thirdLabel = texts.update_information();
        popup.thirdAction = [self] {
            if (self && self->m_services.openInformation)
                self->m_services.openInformation(self->m_informationUrl); // the popup stays open
        };
    }
    m_services.popups.add(std::move(popup));
}

QCoro::Task<void> UpdateBloc::updateAppPositiveButton()
{
    if (m_busy || state().downloadAddress.isEmpty())
        co_return;
    m_busy = true;
    QPointer<UpdateBloc> self(this);
    const UpdateState offer = state();
    m_services.loading.add(ShowLoadingProgressIndicatorEvent{QS::current().loadingStatus_labelInProgress(),
                                                             QS::current().downloading(), offer.progress});

    m_appName = app_update::getAppName(offer.downloadAddress.toStdString());
    const bool archive = app_update::isArchiveDownload(m_appName, m_services.archiveMarker);
    std::weak_ptr<ProgressStream> progress = offer.progress;
    app_update::DownloadOutcome outcome = co_await m_services.downloader.download(
        offer.downloadAddress, archive, [progress](double percent) {
            if (auto stream = progress.lock())
                emit stream->progressed(percent);
        });
    if (!self) {
        if (outcome.folder)
            outcome.folder->removeAll();
        co_return;
    }
    m_busy = false;
    m_services.loading.add(HideLoadingIndicatorEvent{});

    using Kind = app_update::DownloadOutcome::Kind;
    if (outcome.kind == Kind::cannotStore) {
        if (offer.updateNecessary) {
            if (offer.onClose)
                offer.onClose(true);
            (void)co_await m_services.sdk.restartSdk();
        } else {
            navigateToDashboardScreen(offer.fromActivation);
        }
        co_return;
    }
    if (outcome.kind != Kind::stored) {
        // refused, failed, without a length, too large: nothing is stored or started
        showUpdateError();
        co_return;
    }

    const auto result = app_update::launchUpdater(outcome, m_digest, m_appName, archive, m_services.starter);
    if (result != app_update::LaunchResult::started) {
        if (outcome.folder)
            outcome.folder->removeAll(); // nothing unverified or half-unpacked stays behind
        showUpdateError();
        co_return;
    }
    co_await bloc::delay(m_services.clock, app_update::kExitDelay);
    if (self && m_services.exitApplication)
        m_services.exitApplication(0);
}

void UpdateBloc::showUpdateError()
{
    const QS texts = QS::current();
    QPointer<UpdateBloc> self(this);
    const UpdateState offer = state();
    m_services.popups.add(ShowSingleButtonPopupEvent{
        texts.update_error_title(), texts.update_error_content(), [self, offer] {
            if (!self)
                return;
            if (!offer.updateNecessary) {
                if (self->m_services.navigateToDashboard && offer.user)
                    self->m_services.navigateToDashboard(*offer.user, false);
                return;
            }
            if (offer.onClose)
                offer.onClose(false);
            self->spawn([](SdkStarter& sdk) -> QCoro::Task<void> { (void)co_await sdk.restartSdk(); }(self->m_services.sdk));
        }});
}

void UpdateBloc::navigateToDashboardScreen(bool fromActivation)
{
    const auto& user = state().user;
    if (!user)
        return;
    if (fromActivation) {
        m_services.timeOut.add(time_out::StopTimerIfActive{});
        m_services.timeOut.add(time_out::StartTimer{kActivationTimeOut});
    }
    if (m_services.navigateToDashboard)
        m_services.navigateToDashboard(*user, fromActivation);
}

void UpdateBloc::showRunTimeErrorPopEvent(std::int64_t code)
{
    const auto& connection = ErrorMessageProvider::connectionErrorCode;
    if (std::find(connection.begin(), connection.end(), code) != connection.end())
        return; // the connectivity handling speaks for these
    m_services.loading.add(HideLoadingIndicatorEvent{});
    const QS texts = QS::current();
    const QString title =
        code == kLoginFailedErrorCode ? texts.loginError_errorTitleLoginFailed() : texts.activationMessages_labelError();
    const QString message = ErrorMessageProvider::getErrorMessageByErrorCode(code).value_or(
        texts.activationMessages_somethingWentWrongRestart() + QStringLiteral(" [") + QString::number(code)
        + QLatin1Char(']'));
    auto restart = m_services.restartAppSdk;
    m_services.popups.add(ShowSingleButtonPopupEvent{title, message, [restart] {
                                                         if (restart)
                                                             restart();
                                                     }});
}

} // namespace app
