#include "app/features/home/dashboard_page.h"

#include "app/features/home/custom_controls.h"

#include "menu/menu_bottom_sheet.h"
#include "pym_ui/pym_svg_image.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace home {

namespace {

// Drawn in white in the bar; the logout picture of the asset archive is preferred.
const QByteArray kLogoutIcon = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M10 17l1.4-1.4L8.8 13H20v-2H8.8l2.6-2.6L10 7l-5 5zM4 5h8V3H4c-1.1 0-2 .9-2 2v14c0 1.1.9 2 2 2h8v-2H4z"/></svg>)");
const QByteArray kMenuIcon = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M3 18h18v-2H3zm0-5h18v-2H3zm0-7v2h18V6z"/></svg>)");

} // namespace

DashboardPage::DashboardPage(Inputs inputs, bloc::Clock& clock, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_clock(clock)
{
    setObjectName(QStringLiteral("DashboardPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("dashboardBar"));
    bar->setStyleSheet(QStringLiteral("#dashboardBar { background: #144B3C; } QLabel { color: white; font-size: 18px; }"
                                      " QToolButton { color: white; background: transparent; border: none; font-size: 15px; }"));
    auto* row = new QHBoxLayout(bar);
    const auto picture = [this](const char* path) {
        return m_inputs.picture ? m_inputs.picture(path) : QByteArray();
    };
    QByteArray logoutPicture = picture("assets/commons/logout.svg");
    if (logoutPicture.isEmpty())
        logoutPicture = kLogoutIcon;
    auto* logout = new pym_ui::PymIconButton(logoutPicture, m_inputs.menuTexts.logout, Qt::white, 24, 24, bar);
    auto* title = new QLabel(m_inputs.fullName, bar);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    auto* menuButton = new pym_ui::PymIconButton(kMenuIcon, QString::fromStdString(m_inputs.textConfig.menuText),
                                                 Qt::white, 24, 24, bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->addWidget(logout);
    row->addWidget(title, 1);
    row->addWidget(menuButton);
    layout->addWidget(bar);
    layout->addStretch(1);
    const QByteArray waitingPicture = picture("assets/icons/waiting_trans.svg");
    if (!waitingPicture.isEmpty())
        layout->addWidget(new pym_ui::PymSvgImage(waitingPicture, std::nullopt, 150, std::nullopt, this), 0, Qt::AlignCenter);
    auto* waiting = new QLabel(m_inputs.content, this);
    waiting->setAlignment(Qt::AlignCenter);
    waiting->setStyleSheet(QStringLiteral("font-size: 20px;"));
    layout->addWidget(waiting);
    layout->addStretch(1);
    auto* device = new QLabel(QString::fromStdString(m_inputs.textConfig.loggedIntoText) + m_inputs.deviceName, this);
    device->setTextFormat(Qt::PlainText);
    device->setWordWrap(true);
    device->setAlignment(Qt::AlignCenter);
    device->setContentsMargins(16, 0, 16, 24);
    layout->addWidget(device);
    connect(logout, &pym_ui::PymIconButton::tapped, this, [this] { startLogout(); });
    connect(menuButton, &pym_ui::PymIconButton::tapped, this, [this] { openMenu(); });
    if (m_inputs.openForTransactions)
        m_inputs.openForTransactions(true);
}

DashboardPage::~DashboardPage()
{
    if (m_inputs.openForTransactions)
        m_inputs.openForTransactions(false);
}

void DashboardPage::retire()
{
    if (auto open = std::exchange(m_inputs.openForTransactions, nullptr))
        open(false);
    for (auto* window : findChildren<QWidget*>())
        if (window->isWindow())
            window->hide(); // the page's sheet and alerts go with it, not on their own
}

QDialog* DashboardPage::makeSheet()
{
    if (m_sheet)
        m_sheet->close();
    QDialog* sheet = newSheet(this);
    m_sheet = sheet;
    return sheet;
}

void DashboardPage::openMenu()
{
    QDialog* sheet = makeSheet();
    menu::MenuBottomSheet::Inputs in;
    in.isLoggedIn = true;
    in.helpUrl = m_inputs.helpUrl;
    in.texts = m_inputs.menuTexts;
    in.openUrl = closingSheetFirst(sheet, m_inputs.openUrl);
    QPointer<QDialog> guard(sheet);
    in.close = [guard] {
        if (guard)
            guard->close();
    };
    in.logout = [this, guard] {
        if (guard)
            guard->close();
        startLogout();
    };
    in.removeDevice = [this] { openRemoveDevice(); };
    in.changePin = [this] { openChangePin(); };
    auto* menuSheet = new menu::MenuBottomSheet(std::move(in), sheet);
    if (!m_inputs.version.isEmpty())
        menuSheet->setVersion(m_inputs.version, m_inputs.buildText);
    else
        menuSheet->setVersion(QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral("1.0.0")
                                                                               : QCoreApplication::applicationVersion(),
                              QStringLiteral("1"));
    sheet->layout()->addWidget(menuSheet);
    sheet->show();
}

headless_v2::HeadlessV2Screen::Inputs DashboardPage::flowInputs(headless_v2::JsonFormScope scope, QDialog* sheet)
{
    QPointer<QDialog> guard(sheet);
    headless_v2::HeadlessV2Screen::Inputs in;
    in.config = m_inputs.config(); // read anew for each flow
    in.scope = scope;
    in.service = m_inputs.service();
    in.textConfig = m_inputs.textConfig;
    in.requestBytes = m_inputs.requestBytes;
    in.onClose = m_inputs.restart;
    in.onRestart = m_inputs.restart;
    in.onBack = [guard] {
        if (guard)
            guard->close();
    };
    return in;
}

void DashboardPage::openChangePin()
{
    QDialog* sheet = makeSheet();
    QPointer<QDialog> guard(sheet);
    auto in = flowInputs(headless_v2::JsonFormScope::changePin, sheet);
    // A form of the sheet may switch to another flow (a sign-in, a forgotten PIN): only the
    // change-PIN flow's own end changed the PIN. Any other end just closes the sheet; its
    // code is for no one here (this page signs nobody in).
    in.onSuccess = [this, guard](headless_v2::JsonFormScope scope, auto, auto) {
        if (guard)
            guard->close();
        if (scope != headless_v2::JsonFormScope::changePin)
            return;
        const auto& changed = m_inputs.textConfig.pinChanged;
        auto* done = new AlertDialog(QString::fromStdString(changed.title), QString::fromStdString(changed.message),
                                     {{QString::fromStdString(m_inputs.textConfig.okText), nullptr}}, this);
        done->present();
    };
    sheet->layout()->addWidget(new headless_v2::HeadlessV2Screen(std::move(in), m_clock, sheet));
    sheet->show();
}

void DashboardPage::openRemoveDevice()
{
    QDialog* sheet = makeSheet();
    QPointer<QDialog> guard(sheet);
    auto in = flowInputs(headless_v2::JsonFormScope::removeDevice, sheet);
    // the flow's success removes this device's user and restarts (instead of a sheet
    // left loading for ever). The page may go while the SDK answers (an inactivity time-out
    // or a restart deletes it at once): a confirmed removal still restarts, to a start
    // without the user, and a refusal closes the sheet, whose flow has ended and would stay
    // loading, and is shown on the dashboard while the page is there.
    // A form of the sheet may switch to another flow (a sign-in, a forgotten PIN): only the
    // removal flow's own end removes anyone; any other end just closes the sheet.
    in.onSuccess = [this, guard](headless_v2::JsonFormScope scope, auto, auto) {
        if (scope != headless_v2::JsonFormScope::removeDevice) {
            if (guard)
                guard->close();
            return;
        }
        if (!m_inputs.removeUser)
            return;
        const QPointer<DashboardPage> page(this);
        std::function<void()> restart = m_inputs.restart;
        (void)finishRemoveDevice(
            *m_inputs.removeUser, m_inputs.userId, m_inputs.tenantId,
            [page, guard, message = m_inputs.textConfig.removeFailedMessage] {
                if (guard)
                    guard->close();
                if (page)
                    page->showFailure(message);
            },
            [guard, restart = std::move(restart)] {
                if (guard)
                    guard->close();
                if (restart)
                    restart();
            }); // detached: the locator's use case, copies, the root's restart; the page by QPointer
    };
    sheet->layout()->addWidget(new headless_v2::HeadlessV2Screen(std::move(in), m_clock, sheet));
    sheet->show();
}

void DashboardPage::showFailure(const std::string& message)
{
    auto* alert = new AlertDialog(QString(), QString::fromStdString(message),
                                  {{QString::fromStdString(m_inputs.textConfig.okText), nullptr}}, this);
    alert->present();
}

void DashboardPage::startLogout()
{
    if (!m_inputs.logout) {
        if (m_inputs.restart)
            m_inputs.restart();
        return;
    }
    // the restart that ends the logout deletes this page: the task holds the locator's use case
    // and a copy of the root's restart
    (void)logoutAndRestart(*m_inputs.logout, m_inputs.restart); // detached: holds only root-level parts
}

} // namespace home
