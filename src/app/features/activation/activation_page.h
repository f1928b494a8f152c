#pragma once

#include "app/features/activation/activation_bloc.h"
#include "app/features/screen_frame/screen_frame.h"

#include <functional>

class QLineEdit;

namespace pym_ui {
class PymPasswordInputField;
class PymPrimaryTextLink;
class PymTextInputField;
} // namespace pym_ui

namespace activation {

struct ActivationPageOptions
{
    bool isAddUserFlow = false;
    bool showUpdateNecessaryWarning = false;
    // Built by the caller (it needs the colour configuration); shown only with the flag.
    std::function<QWidget*()> updateWarning;
};

// The first step of registering a user: the user name (upper case, no white space) and
// the activation code (no white space). The page owns its ActivationBloc; what its
// actions lead to is told through the signals, so the caller decides the routes.
class ActivationPage : public screen_frame::ScreenFrame
{
    Q_OBJECT

public:
    ActivationPage(const screen_frame::ScreenLook& look, const ActivationPageOptions& options, QWidget* parent = nullptr);

    [[nodiscard]] ActivationBloc& bloc() { return m_bloc; }
    [[nodiscard]] pym_ui::PymTextInputField* usernameInput() const { return m_username; }
    [[nodiscard]] pym_ui::PymPasswordInputField* codeInput() const { return m_code; }
    [[nodiscard]] pym_ui::PymPrimaryButton* continueButton() const { return m_continue; }
    [[nodiscard]] pym_ui::PymPrimaryTextLink* brandedFlowLink() const { return m_branded; }
    [[nodiscard]] pym_ui::PymPrimaryTextLink* supportLink() const { return m_support; }

signals:
    void continueRequested();
    void headerIconTapped(); // close (add-user flow) or settings
    void brandedFlowRequested();
    void supportRequested();

private:
    void render(const ActivationState& state);
    void goOn();

    ActivationBloc m_bloc;
    pym_ui::PymTextInputField* m_username;
    pym_ui::PymPasswordInputField* m_code;
    pym_ui::PymPrimaryTextLink* m_branded;
    pym_ui::PymPrimaryTextLink* m_support;
    pym_ui::PymPrimaryButton* m_continue;
};

} // namespace activation
