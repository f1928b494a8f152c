/*
 * Builds the success screen for a sent transaction: picture, title, message and one button in a
 * column under a dashboard-style header. The page holds the dashboard's bloc only weakly and sends
 * it a logout event from the header's left side. The header's right side and the button both end
 * in the same close signal, so the owner handles a single way out.
 */
#include "app/features/transaction_status/send_transaction_status_page.h"

#include "app/features/dashboard/dashboard_page.h"
#include "app/generated/qt/qs.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QVBoxLayout>

namespace transaction_status {

namespace {

QString userOf(const SendTransactionStatusRouteArgs& args)
{
    // Called while the base class is being built, before m_dashboard is set, hence the route
    // arguments as its source. Without a dashboard the user is an empty string.
    return args.dashboardBloc ? args.dashboardBloc->state().userId : QString();
}

} // namespace

SendTransactionStatusPage::SendTransactionStatusPage(const screen_frame::ScreenLook& look,
                                                     const SendTransactionStatusRouteArgs& args, QWidget* parent)
    : screen_frame::ScreenFrame(look, dashboard::dashboardHeader(look, userOf(args), true), parent)
    , m_dashboard(args.dashboardBloc)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.sendTransactionId_labelSuccess());
    connect(header(), &pym_ui::PymHeader::leftTapped, this, [this] {
        // Checked at each tap, because the dashboard's bloc may have been destroyed since the page
        // was built.
        if (m_dashboard)
            m_dashboard->add(dashboard::LogoutEvent{});
    });
    connect(header(), &pym_ui::PymHeader::rightTapped, this, &SendTransactionStatusPage::closeRequested);
    body()->addSpacing(24);
    body()->addWidget(new pym_ui::PymSvgImage(look.image("assets/commons/success_icon.svg"), std::nullopt, 70, 70, this), 0,
                      Qt::AlignHCenter);
    body()->addWidget(new pym_ui::PymPrimaryText(texts.sendTransactionId_labelSuccess(),
                                                 pym_ui::TextStyle{Qt::black, 20, 600, Qt::AlignCenter, true}, this));
    body()->addWidget(new pym_ui::PymPrimaryText(
        args.message, pym_ui::TextStyle{QColor(0x34, 0x38, 0x40), 17, 400, Qt::AlignCenter, true}, this));
    body()->addSpacing(24);
    pym_ui::PrimaryButtonOptions options = look.wideButton();
    options.autofocus = true;
    m_button = new pym_ui::PymPrimaryButton(texts.sendTransactionStatusScreen_btnText(), options, this);
    connect(m_button, &pym_ui::PymPrimaryButton::tapped, this, &SendTransactionStatusPage::closeRequested);
    body()->addWidget(m_button);
    body()->addStretch(1);
}

} // namespace transaction_status
