/*
 * Builds the signed-in page and turns what the user does into events for the bloc it owns. Text
 * from the code field goes to the bloc as UpdatePinEvent, and the new state comes back through
 * render, which switches the send button and empties the field on request. A code is sent by the
 * button or by Enter in the field. Apart from that, a timer opens the transaction holder after a
 * delay, and the destructor closes it only if it was opened.
 */
#include "app/features/dashboard/dashboard_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_pin_code_field.h"
#include "pym_ui/pym_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace dashboard {

// closeVariant changes just the right-hand picture and its accessible name. Both variants report
// through the same rightTapped signal, so the page using the header decides what the tap does.
pym_ui::HeaderOptions dashboardHeader(const screen_frame::ScreenLook& look, const QString& userId, bool closeVariant)
{
    pym_ui::HeaderOptions header;
    header.leftPicture = look.image("assets/commons/logout.svg");
    header.leftHeight = 24;
    header.leftWidth = 24;
    header.leftAccessibleName = app::QS::current().settingsScreen_settingsLogout();
    header.rightPicture = look.image(closeVariant ? "assets/commons/close_square.svg" : "assets/commons/setting.svg");
    header.rightAccessibleName = closeVariant ? QStringLiteral("close") : QStringLiteral("settings");
    header.title = app::QS::current().activationScreen_labelUsername() + QStringLiteral(": ") + userId;
    header.background = look.primaryLight;
    return header;
}

// The user id is read from the bloc parameter while the base class is initialised, before m_bloc
// takes the pointer over. Reading it through m_bloc there would use a member that is not
// constructed yet.
DashboardPage::DashboardPage(const screen_frame::ScreenLook& look, const DashboardPageOptions& options,
                             std::unique_ptr<DashboardBloc> bloc, QWidget* parent)
    : screen_frame::ScreenFrame(look, dashboardHeader(look, bloc->state().userId, false), parent)
    , m_bloc(std::move(bloc))
    , m_options(options)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.sendTransactionScreen_labelSendTransactionId());
    connect(header(), &pym_ui::PymHeader::leftTapped, this, [this] { m_bloc->add(LogoutEvent{}); });
    connect(header(), &pym_ui::PymHeader::rightTapped, this, &DashboardPage::settingsRequested);

    auto* steps = new QHBoxLayout;
    // the steps wrap beside the website button in a widget of their own: a grid nested
    // straight into the row came out lower than its wrapped text needs on the narrow windows
    auto* stepsBox = new QWidget(this);
    auto* rows = new QGridLayout(stepsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    const QString descriptions[] = {texts.sendTransactionScreen_description(), texts.sendTransactionScreen_description2(),
                                    texts.sendTransactionScreen_description3(), texts.sendTransactionScreen_description4()};
    const pym_ui::TextStyle style{QColor(0x34, 0x38, 0x40), 13, 400, Qt::AlignLeft | Qt::AlignTop, true};
    // The bound must match the length of descriptions; i = 0 puts "1.  " beside the first text.
    for (int i = 0; i < 4; ++i) {
        rows->addWidget(new pym_ui::PymPrimaryText(QString::number(i + 1) + QStringLiteral(".  "), style, stepsBox), i, 0);
        rows->addWidget(new pym_ui::PymPrimaryText(descriptions[i], style, stepsBox), i, 1);
    }
    rows->setColumnStretch(1, 1);
    steps->addWidget(stepsBox, 1);
    auto* link = new pym_ui::PymOutlineButton(texts.sendTransactionScreen_linkLabel(), this);
    connect(link, &pym_ui::PymOutlineButton::tapped, this, &DashboardPage::bankSiteRequested);
    steps->addWidget(link, 0, Qt::AlignTop);
    body()->addLayout(steps);
    // the gaps give way first where the window is too low for everything (340 x 591)
    body()->addSpacerItem(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Preferred));

    addLabel(texts.sendTransactionId_verificationCodeLabel());
    auto* pasteButton =
        new pym_ui::PymIconTextButton(look.image("assets/token_login_screen/paste-icon.svg"), texts.dashboardScreen_pasteBtn());
    m_code = new pym_ui::PymPinCodeField(texts.sendTransactionId_verificationCodeLabel(), pasteButton, this);
    connect(pasteButton, &pym_ui::PymIconTextButton::tapped, this, &DashboardPage::paste);
    connect(m_code, &pym_ui::PymPinCodeField::changed, this,
            [this](const QString& text) { m_bloc->add(UpdatePinEvent{text}); });
    connect(m_code, &pym_ui::PymPinCodeField::submitted, this, &DashboardPage::sendIfComplete);
    body()->addWidget(m_code);
    body()->addSpacerItem(new QSpacerItem(0, 12, QSizePolicy::Minimum, QSizePolicy::Preferred));

    pym_ui::PrimaryButtonOptions buttonOptions = look.wideButton();
    buttonOptions.buttonTextSize = 14;
    // Disabled from the start, since no code is typed yet; render switches it with the length of
    // the pin.
    buttonOptions.isDisabled = true;
    m_send = new pym_ui::PymPrimaryButton(texts.sendTransactionScreen_labelSendTransactionId(), buttonOptions, this);
    connect(m_send, &pym_ui::PymPrimaryButton::tapped, this,
            [this] { m_bloc->add(SendLoginTransactionEvent{m_bloc->state().pin.trimmed()}); });
    body()->addWidget(m_send);
    body()->addStretch(1);

    bloc::listen(*m_bloc, this, [this](const DashboardState& state) { render(state); });
    // also back from a page above: Enter must not reach the header's logout icon
    setFocusOnShow(m_code->lineEdit());

    // The transaction holder opens a moment after the start. The timer belongs to the page,
    // so a page that ends before it fires never opens the holder.
    if (m_options.clock && m_options.setOpenForTransactions) {
        m_openTimer = m_options.clock->createTimer();
        connect(m_openTimer.get(), &bloc::Timer::timeout, this, [this] {
            // Tells the destructor that there is something to close: a page ending after 300 ms
            // leaves this false and makes no closing call, one ending after 700 ms closes the
            // holder.
            m_openedTransactions = true;
            m_options.setOpenForTransactions(true);
        });
        m_openTimer->start(std::chrono::milliseconds(kTransactionsDelayMs));
    }
}

DashboardPage::~DashboardPage()
{
    // The child widgets outlive m_bloc: the base destructor deletes them after this class's
    // members are gone. Cutting the field off first keeps a late signal from reaching a slot that
    // uses the bloc.
    m_code->disconnect(this);
    if (m_openTimer)
        m_openTimer->stop();
    // The flag is set only by the timer, which exists only when the callback does, so the callback
    // needs no test here.
    if (m_openedTransactions)
        m_options.setOpenForTransactions(false);
    m_bloc->close();
}

void DashboardPage::render(const DashboardState& state)
{
    m_send->setIsDisabled(state.pin.size() != DashboardBloc::kCodeLength);
    if (state.clearPin) {
        m_bloc->add(ResetPinStateEvent{}); // first: emptying the field reports a new text
        m_code->setText(QString());
        focusNowAndOnReturn(m_code->lineEdit());
    }
}

// Enter in the field ends here. The length is taken after trimming, so "12345 " counts as five
// characters and puts the keyboard back in the field instead of sending.
void DashboardPage::sendIfComplete()
{
    const QString code = m_bloc->state().pin.trimmed();
    if (code.size() == DashboardBloc::kCodeLength)
        m_bloc->add(SendLoginTransactionEvent{code});
    else
        m_code->setFocus();
}

void DashboardPage::paste()
{
    const QString text = m_options.clipboardText ? m_options.clipboardText() : QString();
    if (text.isEmpty())
        return;
    m_code->setFocus();
    const QString code = pastedCode(text);
    m_code->setText(code);
    // Hands the cleaned code to the bloc directly, so the state gets it even if setText reports no
    // change, as it might when the same code is pasted twice.
    m_bloc->add(UpdatePinEvent{code});
}

} // namespace dashboard
