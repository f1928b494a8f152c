#pragma once

#include "app/features/screen_frame/screen_frame.h"
#include "app/features/activation/activation_bloc.h"
#include "app/features/set_new_pin/set_new_pin_bloc.h"

#include <QPointer>

namespace pym_ui {
class PymSecureTextFieldWrapper;
}

namespace set_new_pin {

// The PIN rule shown above the PIN fields: one text with the two rule parts in semi-bold.
class PinValidationHint : public QWidget
{
    Q_OBJECT

public:
    explicit PinValidationHint(const QColor& tint, QWidget* parent = nullptr);
};

// The route's arguments; the activation holder belongs to the activation page below.
struct SetNewPinRouteArgs
{
    QPointer<activation::ActivationBloc> activationBloc;
    bool isAddUserFlow = false;
    bool tarselFlow = false;
    QString activationCode;
    QString username;
};

struct SetNewPinPageOptions
{
    bool showBackIcon = false; // the add-user flow with a typed code
};

// Both PIN entries and the activate button over a SetNewPinBloc that the page owns.
class SetNewPinPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    SetNewPinPage(const screen_frame::ScreenLook& look, const SetNewPinPageOptions& options,
                  std::unique_ptr<SetNewPinBloc> bloc, QWidget* parent = nullptr);
    ~SetNewPinPage() override;

    [[nodiscard]] SetNewPinBloc& bloc() { return *m_bloc; }
    [[nodiscard]] pym_ui::PymSecureTextFieldWrapper* newPinField() const { return m_newPin; }
    [[nodiscard]] pym_ui::PymSecureTextFieldWrapper* confirmField() const { return m_confirm; }
    [[nodiscard]] pym_ui::PymPrimaryButton* activateButton() const { return m_activate; }

signals:
    void backTapped();
    void closeTapped();

private:
    void render(const SetNewPinState& state);
    void activate();

    std::unique_ptr<SetNewPinBloc> m_bloc;
    pym_ui::PymSecureTextFieldWrapper* m_newPin;
    pym_ui::PymSecureTextFieldWrapper* m_confirm;
    pym_ui::PymPrimaryButton* m_activate;
};

} // namespace set_new_pin
