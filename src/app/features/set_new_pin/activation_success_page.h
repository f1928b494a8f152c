#pragma once

#include "app/features/screen_frame/screen_frame.h"
#include "sdk_handler/model/user_id_model.h"

#include <functional>

namespace set_new_pin {

// The success panel shown over the set-new-PIN page after an activation: the success
// icon, the two texts and the focused button that runs `action`.
class ActivationSuccessPage : public QWidget
{
    Q_OBJECT

public:
    ActivationSuccessPage(const screen_frame::ScreenLook& look, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] pym_ui::PymPrimaryButton* button() const { return m_button; }
    [[nodiscard]] QWidget* panel() const { return m_panel; }

protected:
    // The panel takes at most 90 % of the page's height.
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_panel;
    pym_ui::PymPrimaryButton* m_button;
};

// Shows the success panel over the current page; its button opens the dashboard of the user.
// The PIN pages put one into the service locator, so that the update dialog can show the
// panel after an activation whose available update the user put off.
struct ActivationSuccessPresenter
{
    std::function<void(const sdk_handler::UserIdModel& user)> show;
};

} // namespace set_new_pin
