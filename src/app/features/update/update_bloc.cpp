/*
 * Carries an update offer from the SDK's information to a started installer, and shows runtime
 * error codes as popups. An offer event fetches the information; a usable one is stored as state
 * and shown in a popup, whose buttons start the download, put it off or close it. A finished
 * download is handed to the launcher with the digest kept from the offer, and a successful start
 * ends the application after a short delay. When an offer fails or is declined, a necessary update
 * leads to an SDK restart and an optional one to the dashboard.
 */
#include "app/features/update/update_bloc.h"

#include "pym_ui/browser_opener.h"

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

Q_LOGGING_CATEGORY(lcUpdate, "corvane.update", QtInfoMsg)

namespace fb = sdk_wrapper::fb_generated;

constexpr std::int64_t kLoginFailedErrorCode = 500000030;
// Ten minutes, used for the timer that starts when the user goes on to the dashboard after an
// activation.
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
    // Codes from the listener become events, so they take the same path through onEvent as those
    // added by other callers.
    m_listener.errorCodeStream().subscribe(this, [this](std::uint32_t code) {
        add(ShowRunTimeErrorPopEvent{static_cast<std::int64_t>(code)});
    });
}

UpdateBloc::~UpdateBloc() = default; // the listener leaves the api by itself

// The else branch relies on the variant having exactly two alternatives: a third one would make
// std::get throw here.
void UpdateBloc::onEvent(UpdateEvent event)
{
    if (auto* update = std::get_if<ShowUpdatePopEvent>(&event))
        spawn(showUpdatePopEvent(std::move(*update)));
    else
        showRunTimeErrorPopEvent(std::get<ShowRunTimeErrorPopEvent>(event).code);
}

// Takes the event by value, since a reference could dangle while the coroutine is suspended. A
// standard exception from the fetch is only logged; the flow then goes on with no information, so
// the user still gets past the loading overlay.
bloc::Handler<void> UpdateBloc::showUpdatePopEvent(ShowUpdatePopEvent event)
{
    sdk_handler::EventRef<fb::UpdateInformationEventT> information;
    try {
        information = co_await m_services.updateInformation();
    } catch (const std::exception& error) {
        qCWarning(lcUpdate) << "no update information:" << error.what();
    }
    onUpdateInformation(information.get(), event);
}

void UpdateBloc::onUpdateInformation(const fb::UpdateInformationEventT* information, const ShowUpdatePopEvent& event)
{
    if (isUsable(information)) {
        // Digest and page address are copied into members because the information is released when
        // the calling coroutine ends, while the popup and the download need them later.
        m_digest = *information->digest;
        m_informationUrl = QString::fromStdString(information->infoUrl.value_or(""));
        m_services.loading.add(HideLoadingIndicatorEvent{});
        UpdateState next;
        next.downloadAddress = QString::fromStdString(*information->updateUrl);
        next.progress = std::make_shared<ProgressStream>();
        next.updateNecessary = event.updateNecessary;
        next.user = event.user;
        next.onClose = event.onClose;
        next.fromActivation = event.fromActivation;
        // Has to come before the popup is built, which reads updateNecessary from the state.
        emit_(std::move(next));
        showUpdatePopup(static_cast<std::int64_t>(information->expiresInSeconds));
        return;
    }
    // No offer can be made: the overlay the login or activation handed over ends here too.
    m_services.loading.add(HideLoadingIndicatorEvent{});
    // No new state was emitted on this path, so user and callback are taken from the event;
    // state() may still hold an earlier offer.
    if (event.updateNecessary) {
        if (event.onClose)
            event.onClose(true);
        restartSdk();
        return;
    }
    if (m_services.navigateToDashboard)
        m_services.navigateToDashboard(event.user, event.fromActivation);
}

// Builds the popup from the current state. The validity period is used only in the text of an
// optional update. Each action holds a guarded pointer, since the popup may outlive this object.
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
            self->restartSdk();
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
    // the address comes from the update server: only an https page is offered to open
    if (pym_ui::isBrowserAddress(QUrl(m_informationUrl))) {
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
    // Only plain locals live across the awaits, and the awaited calls take no temporaries but
    // the task: GCC 12 destroyed such temporaries twice here.
    if (m_busy || state().downloadAddress.isEmpty())
        co_return;
    // Set before the first suspension, so a second call during the download returns at the check
    // above.
    m_busy = true;
    QPointer<UpdateBloc> self(this);
    // Sets m_appName, which the archive check on the next line and the launcher later read.
    showDownloadProgress();
    const bool archive = app_update::isArchiveDownload(m_appName, m_services.archiveMarker);
    app_update::DownloadOutcome outcome = co_await startDownload(archive);
    // After the await this object may be gone. Then only the local outcome may be touched, and its
    // folder is removed because nobody will install from it.
    if (!self) {
        if (outcome.folder)
            outcome.folder->removeAll();
        co_return;
    }
    m_busy = false;
    // On false, onDownloaded has already shown an error or moved the user on, so there is nothing
    // left to do.
    if (!onDownloaded(outcome, archive))
        co_return;
    co_await bloc::delay(m_services.clock, app_update::kExitDelay);
    if (self && m_services.exitApplication)
        m_services.exitApplication(0);
}

// Not a coroutine itself: it passes on the downloader's task. The progress stream is held weakly,
// so when a new offer replaces the state and the stream goes, later reports are dropped.
QCoro::Task<app_update::DownloadOutcome> UpdateBloc::startDownload(bool archive)
{
    QPointer<ProgressStream> progress(state().progress.get());
    return m_services.downloader.download(state().downloadAddress, archive, [progress](double percent) {
        if (progress)
            emit progress->progressed(percent);
    });
}

void UpdateBloc::showDownloadProgress()
{
    m_appName = app_update::getAppName(state().downloadAddress.toStdString());
    const QS texts = QS::current();
    // The overlay gets the same stream that startDownload reports into.
    m_services.loading.add(
        ShowLoadingProgressIndicatorEvent{texts.loadingStatus_labelInProgress(), texts.downloading(), state().progress});
}

bool UpdateBloc::onDownloaded(const app_update::DownloadOutcome& outcome, bool archive)
{
    m_services.loading.add(HideLoadingIndicatorEvent{});
    using Kind = app_update::DownloadOutcome::Kind;
    // With nowhere to store the file there is no error popup: a necessary update reports true to
    // onClose and restarts the SDK, an optional one goes on to the dashboard.
    if (outcome.kind == Kind::cannotStore) {
        if (state().updateNecessary) {
            if (state().onClose)
                state().onClose(true);
            restartSdk();
        } else {
            navigateToDashboardScreen(state().fromActivation);
        }
        return false;
    }
    if (outcome.kind != Kind::stored) {
        // refused, failed, without a length, too large: nothing is stored or started
        showUpdateError();
        return false;
    }
    const auto result = app_update::launchUpdater(outcome, m_digest, m_appName, archive, m_services.starter);
    if (result == app_update::LaunchResult::started)
        return true;
    if (outcome.folder)
        outcome.folder->removeAll(); // nothing unverified or half-unpacked stays behind
    showUpdateError();
    return false;
}

void UpdateBloc::restartSdk()
{
    // The SDK is a parameter and not a capture: parameters are kept in the coroutine's frame,
    // while captures would die with this temporary lambda at the end of the statement.
    spawn([](SdkStarter& sdk) -> QCoro::Task<void> { (void)co_await sdk.restartSdk(); }(m_services.sdk));
}

void UpdateBloc::showUpdateError()
{
    const QS texts = QS::current();
    QPointer<UpdateBloc> self(this);
    // A copy, because another offer may replace the state while the error popup is open. The
    // callback must act on the offer that failed.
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
            self->restartSdk();
        }});
}

// Does nothing before the first offer, when the state has no user. After an activation, a running
// timer is stopped first and a new one then started with the longer period above.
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
    // Returns before the overlay is hidden, so a connection error leaves the loading indicator as
    // it is.
    const auto& connection = ErrorMessageProvider::connectionErrorCode;
    if (std::find(connection.begin(), connection.end(), code) != connection.end())
        return; // the connectivity handling speaks for these
    m_services.loading.add(HideLoadingIndicatorEvent{});
    const QS texts = QS::current();
    const QString title =
        code == kLoginFailedErrorCode ? texts.loginError_errorTitleLoginFailed() : texts.activationMessages_labelError();
    // A code without its own message gets the general text with the number added: code 42 ends in
    // " [42]".
    const QString message = ErrorMessageProvider::getErrorMessageByErrorCode(code).value_or(
        texts.activationMessages_somethingWentWrongRestart() + QStringLiteral(" [") + QString::number(code)
        + QLatin1Char(']'));
    // The callback is copied by itself, so the popup's button works even after this object is
    // gone.
    auto restart = m_services.restartAppSdk;
    m_services.popups.add(ShowSingleButtonPopupEvent{title, message, [restart] {
                                                         if (restart)
                                                             restart();
                                                     }});
}

} // namespace app
