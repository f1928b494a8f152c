#pragma once

#include "app/features/screen_frame/screen_frame.h"
#include "app/features/dashboard/dashboard_bloc.h"
#include "bloc/clock.h"

namespace pym_ui {
class PymIconTextButton;
class PymOutlineButton;
class PymPinCodeField;
} // namespace pym_ui

namespace dashboard {

// The header of the signed-in pages: the user, logout on the left, settings (or close) on the right.
[[nodiscard]] pym_ui::HeaderOptions dashboardHeader(const screen_frame::ScreenLook& look, const QString& userId,
                                                    bool closeVariant);

struct DashboardPageOptions
{
    bloc::Clock* clock = nullptr; // the start delay of the transaction holder
    // Opens (true) or closes (false) the transaction holder; called 500 ms after the start
    // and, if it was opened, when the page ends.
    std::function<void(bool)> setOpenForTransactions;
    std::function<QString()> clipboardText; // the clipboard's plain text (empty: none)
};

// The signed-in page: the four steps, the link to the bank's site, the six-character code
// field with paste, and the send button, over a DashboardBloc that the page owns.
class DashboardPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    static constexpr int kTransactionsDelayMs = 500;

    DashboardPage(const screen_frame::ScreenLook& look, const DashboardPageOptions& options,
                  std::unique_ptr<DashboardBloc> bloc, QWidget* parent = nullptr);
    ~DashboardPage() override;

    [[nodiscard]] DashboardBloc& bloc() { return *m_bloc; }
    [[nodiscard]] pym_ui::PymPinCodeField* codeField() const { return m_code; }
    [[nodiscard]] pym_ui::PymPrimaryButton* sendButton() const { return m_send; }
    void paste();

signals:
    void settingsRequested();
    void bankSiteRequested();

private:
    void render(const DashboardState& state);
    void sendIfComplete();

    std::unique_ptr<DashboardBloc> m_bloc;
    DashboardPageOptions m_options;
    std::unique_ptr<bloc::Timer> m_openTimer;
    bool m_openedTransactions = false;
    pym_ui::PymPinCodeField* m_code;
    pym_ui::PymPrimaryButton* m_send;
};

} // namespace dashboard
