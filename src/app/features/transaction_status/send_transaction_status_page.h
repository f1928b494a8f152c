#pragma once

#include "app/features/screen_frame/screen_frame.h"

#include <QPointer>

namespace dashboard {
class DashboardBloc;
}

namespace transaction_status {

// The route's arguments: the dashboard lends its holder for the header's logout.
struct SendTransactionStatusRouteArgs
{
    QString statusIconPath;
    QString message;
    QPointer<dashboard::DashboardBloc> dashboardBloc;
};

// The page after an accepted code: the success picture, the title, the message and the
// focused button back to the dashboard. Its header logs out like the dashboard's.
class SendTransactionStatusPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    SendTransactionStatusPage(const screen_frame::ScreenLook& look, const SendTransactionStatusRouteArgs& args,
                              QWidget* parent = nullptr);

    [[nodiscard]] pym_ui::PymPrimaryButton* button() const { return m_button; }

signals:
    void closeRequested();

private:
    QPointer<dashboard::DashboardBloc> m_dashboard;
    pym_ui::PymPrimaryButton* m_button;
};

} // namespace transaction_status
