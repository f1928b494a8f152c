/*
 * Fetches the settings document at start and, when it announces a newer build, covers the wrapped
 * screen with a background and a one-button notice. AppUpdateWrapper starts
 * AppUpdateCubit::checkVersion in its constructor; the cubit awaits the service, passes the
 * document to decide and emits a state, which the wrapper's render draws. The notice's OK goes
 * back the same way: it resets the cubit, whose new state brings the screen back, or calls the
 * exit function when the update-by date has passed. A failed fetch leaves the wrapped screen
 * showing.
 */
#include "app_update/wrapper/app_update_wrapper.h"

#include "pym_ui/focus_ring.h"
#include "pym_ui/pym_buttons.h"

#include <QCoro/QCoroNetworkReply>
#include <QLoggingCategory>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QVBoxLayout>

namespace app_update {

namespace {

Q_LOGGING_CATEGORY(lcNotice, "corvane.update.notice", QtInfoMsg)

} // namespace

NetworkAppUpdateService::NetworkAppUpdateService(QNetworkAccessManager& network, QString serverAddress)
    : m_network(network), m_serverAddress(std::move(serverAddress))
{
}

// The ways of failing handled here end in nothing, which decide reads as no notice required, so an
// unreachable server leaves the wrapped screen shown.
QCoro::Task<std::optional<AppUpdateModel>> NetworkAppUpdateService::getAppUpdateDetails()
{
    try {
        const QUrl url(m_serverAddress + QString::fromUtf8(kAppSettingsPath.data(), kAppSettingsPath.size()));
        const bool loopback = url.host() == QStringLiteral("127.0.0.1") || url.host() == QStringLiteral("localhost");
        if (url.scheme() != QStringLiteral("https") && !(url.scheme() == QStringLiteral("http") && loopback))
            co_return std::nullopt; // the settings come over a secure channel only
        QNetworkRequest request(url);
        // A redirect is not followed: it arrives as its own reply, fails the test for 200, and
        // cannot lead past the scheme check above.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // The caller owns the reply that get returns; the unique_ptr deletes it on each way out.
        std::unique_ptr<QNetworkReply> reply(co_await m_network.get(request));
        if (reply->error() != QNetworkReply::NoError
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            // Codes below ContentAccessDenied are network and proxy errors; answers such as 404
            // are not logged.
            if (reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
                qCDebug(lcNotice).noquote() << reply->errorString();
            co_return std::nullopt;
        }
        const QByteArray body = reply->readAll();
        co_return AppUpdateModel::fromJson(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const std::exception& error) {
        qCDebug(lcNotice).noquote() << error.what();
        co_return std::nullopt;
    }
}

AppUpdateCubit::AppUpdateCubit(std::shared_ptr<AppUpdateService> service, bloc::Clock& clock, QObject* parent)
    : bloc::Cubit<AppUpdateState>(AppUpdateState{}, parent), m_service(std::move(service)), m_clock(clock)
{
}

bloc::Handler<void> AppUpdateCubit::checkVersion(std::int64_t buildNumber)
{
    if (!m_service) {
        reset(); // no settings address: nothing to compare with
        co_return;
    }
    auto fetch = m_service->getAppUpdateDetails();
    const auto document = co_await std::move(fetch);
    const auto decision = decide(document, buildNumber, m_clock.nowUtc().toSecsSinceEpoch());
    if (decision.state == NoticeState::initial)
        co_return; // a document that breaks the rules ends the check without a notice
    emit_(AppUpdateState{decision.state, decision.status, decision.document});
}

// Used without a service and by the available notice's OK: the emitted state makes the wrapper
// show the wrapped screen.
void AppUpdateCubit::reset()
{
    emit_(AppUpdateState{NoticeState::notRequired, AppUpdateStatus::latestVersion, std::nullopt});
}

AppUpdateWrapper::AppUpdateWrapper(UpdateMsgModel texts, std::int64_t buildNumber, QWidget* child,
                                   std::shared_ptr<AppUpdateService> service, bloc::Clock& clock,
                                   std::function<void(int)> exitApplication, QWidget* parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
    , m_cubit(std::move(service), clock)
    , m_stack(new QStackedWidget(this))
    , m_background(new QWidget(this))
    , m_child(child)
    , m_exit(std::move(exitApplication))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    auto* backgroundLayout = new QVBoxLayout(m_background);
    backgroundLayout->setContentsMargins(0, 0, 0, 0);
    auto* band = new QWidget(m_background);
    band->setObjectName(QStringLiteral("updateBand"));
    band->setFixedHeight(250);
    band->setStyleSheet(QStringLiteral(
        "#updateBand { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #144B3C, stop:1 #5f8a7d); }"));
    backgroundLayout->addWidget(band);
    backgroundLayout->addStretch(1);
    // the notice's barrier: the background darkened to 24 %
    auto* barrier = new QWidget(m_background);
    // The barrier is in no layout, so eventFilter gives it its size; made after the band, it lies
    // above it. Alpha 61 of 255 is the 24 %.
    barrier->setObjectName(QStringLiteral("updateBarrier"));
    barrier->setStyleSheet(QStringLiteral("#updateBarrier { background: rgba(0, 0, 0, 61); }"));
    barrier->setAttribute(Qt::WA_StyledBackground);
    m_background->installEventFilter(this);
    m_barrier = barrier;
    m_stack->addWidget(m_background);
    m_stack->addWidget(m_child);
    m_stack->setCurrentWidget(m_child);
    // Connected before the check begins, so that a state emitted without waiting, as can happen
    // with no service, is drawn too.
    connect(&m_cubit, &bloc::BlocBase::stateChanged, this, [this] { render(); });
    m_cubit.begin(m_cubit.checkVersion(buildNumber));
}

void AppUpdateWrapper::render()
{
    const AppUpdateState& state = m_cubit.state();
    if (state.state != NoticeState::available) {
        m_stack->setCurrentWidget(m_child);
        return;
    }
    m_stack->setCurrentWidget(m_background);
    // A further check replaces the open notice. m_notice is a QPointer, so it reads null once the
    // old dialog is deleted.
    if (m_notice)
        m_notice->close();
    const bool available = state.status == AppUpdateStatus::versionAvailable;
    const QString title = available ? m_texts.availableTitle : m_texts.expiredTitle;
    // decide fills the document whenever it sets available, so there is one to dereference here.
    const QString message = available ? QString::fromStdString(availableMessage(*state.document)) : m_texts.expiredMessage;
    // The action needs a guard on the dialog itself, so the dialog is made with an empty action
    // and gets the real one through setOnOk.
    auto* dialog = new SingleButtonAlertDialog(title, message, {}, this);
    QPointer<QDialog> guard(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto onOk = [this, guard, available] {
        if (available) {
            // Closing only schedules the deletion, so the dialog outlives this call made from its
            // own handler. The reset then brings the wrapped screen back.
            if (guard)
                guard->close();
            m_cubit.reset();
        } else if (m_exit) {
            m_exit(0);
        }
    };
    dialog->setOnOk(onOk);
    pym_ui::returnKeyboardOnClose(dialog); // a window of its own: the application's gets the keyboard back
    m_notice = dialog;
    // The size has to be settled before the move, which centres by it: a dialog 300 wide over a
    // centre at x 500 starts at x 350.
    dialog->adjustSize();
    dialog->move(mapToGlobal(rect().center()) - QPoint(dialog->width() / 2, dialog->height() / 2));
    dialog->show();
}

bool AppUpdateWrapper::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_background && event->type() == QEvent::Resize && m_barrier)
        m_barrier->setGeometry(m_background->rect());
    return QWidget::eventFilter(watched, event);
}

SingleButtonAlertDialog::SingleButtonAlertDialog(const QString& title, const QString& message,
                                                 std::function<void()> onOk, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), m_onOk(std::move(onOk))
{
    setModal(true);
    setObjectName(QStringLiteral("singleButtonAlert"));
    setStyleSheet(QStringLiteral("#singleButtonAlert { background: white; border: 1px solid #ADB7CA; }"
                                 " QLabel { font-size: 14px; } QPushButton { color: #144B3C; font-size: 17px; font-weight: 600;"
                                 " border: none; border-top: 1px solid #E7EAF0; padding: 10px; background: transparent; }"));
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setStyleSheet(QStringLiteral("font-weight: 600; font-size: 17px;"));
    titleLabel->setAlignment(Qt::AlignCenter);
    auto* messageLabel = new QLabel(message, this);
    // The message can carry text from the server; as plain text, tags in it show as characters.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setFixedWidth(250);
    auto* ok = new pym_ui::PymFlatButton(QStringLiteral("OK"), pym_ui::palette::kPrimary, this);
    // m_onOk is read at the click, so an action set later through setOnOk counts.
    connect(ok, &QPushButton::clicked, this, [this] {
        if (m_onOk)
            m_onOk();
    });
    layout->addWidget(titleLabel);
    layout->addWidget(messageLabel);
    layout->addWidget(ok);
    layout->setSizeConstraint(QLayout::SetFixedSize); // the wrapped message keeps all its lines
    // the keyboard rests on the OK, which shows it with the kit's ring; its Enter keys are the
    // notice's, so that the notice is answered by its own rules
    ok->installEventFilter(this);
    setFocusProxy(ok);
    setFocus();
}

bool SingleButtonAlertDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // The button does not see Return or Enter, so one press cannot run the action twice,
            // as a click and again here.
            keyPressEvent(key);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void SingleButtonAlertDialog::keyPressEvent(QKeyEvent* event)
{
    // Return and the keypad's Enter (Key_Enter) answer it as its button does, as on every message
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        if (m_onOk)
            m_onOk();
        return;
    }
    // QDialog would close on Escape without the action, leaving the background with no notice;
    // keyReleaseEvent runs the action instead.
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // the action runs on release; the dialog does not close by itself
        return;
    }
    QDialog::keyPressEvent(event);
}

void SingleButtonAlertDialog::keyReleaseEvent(QKeyEvent* event)
{
    // A held key may send repeated releases; only the one that ends the press counts.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        if (m_onOk)
            m_onOk();
        return;
    }
    QDialog::keyReleaseEvent(event);
}

} // namespace app_update
