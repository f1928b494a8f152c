#pragma once

#include "app/features/screen_frame/screen_frame.h"
#include "app/features/change_pin/change_pin_bloc.h"

namespace pym_ui {
class PymSecureTextFieldWrapper;
}

namespace change_pin {

// The current PIN, the new PIN twice and the change button over a ChangePinBloc the page owns.
class ChangePinPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    ChangePinPage(const screen_frame::ScreenLook& look, std::unique_ptr<ChangePinBloc> bloc, QWidget* parent = nullptr);
    ~ChangePinPage() override;

    [[nodiscard]] ChangePinBloc& bloc() { return *m_bloc; }
    [[nodiscard]] pym_ui::PymPrimaryButton* changeButton() const { return m_change; }

signals:
    void backRequested();
    void closeRequested();

private:
    void render(const ChangePinState& state);
    void change();

    std::unique_ptr<ChangePinBloc> m_bloc;
    pym_ui::PymSecureTextFieldWrapper* m_current;
    pym_ui::PymSecureTextFieldWrapper* m_new;
    pym_ui::PymSecureTextFieldWrapper* m_confirm;
    pym_ui::PymPrimaryButton* m_change;
};

} // namespace change_pin
