#pragma once

#include "app/features/activation/screen_frame.h"

#include <functional>

namespace set_new_pin {

// The success panel shown over the set-new-PIN page after an activation: the success
// icon, the two texts and the focused button that runs `action`.
class ActivationSuccessPage : public QWidget
{
    Q_OBJECT

public:
    ActivationSuccessPage(const activation::ScreenLook& look, std::function<void()> action, QWidget* parent = nullptr);

    [[nodiscard]] pym_ui::PymPrimaryButton* button() const { return m_button; }

private:
    pym_ui::PymPrimaryButton* m_button;
};

} // namespace set_new_pin
