/*
 * Declares the factory reset page, which owns its reset bloc and leaves navigation to whoever
 * connects to its two signals.
 */
#pragma once

#include "app/features/screen_frame/screen_frame.h"
#include "app/features/edit_user/remove_users.h"

namespace factory_reset {

struct FactoryResetRouteArgs
{
    // Guarded and not owned: it turns null when the login bloc is destroyed, so test it before
    // use.
    QPointer<login::LoginBloc> loginBloc;
};

// Explains the reset; its button removes every activated user.
class FactoryResetPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    FactoryResetPage(const screen_frame::ScreenLook& look, std::unique_ptr<edit_user::FactoryResetBloc> bloc,
                     QWidget* parent = nullptr);
    ~FactoryResetPage() override;

    [[nodiscard]] pym_ui::PymPrimaryButton* resetButton() const { return m_reset; }

signals:
    void backRequested();
    void closeRequested();

private:
    std::unique_ptr<edit_user::FactoryResetBloc> m_bloc;
    pym_ui::PymPrimaryButton* m_reset;
};

} // namespace factory_reset
