#pragma once

#include "headless_v2/src/domain/cubit/headless_v2_state.h"

#include <functional>

namespace headless_v2 {

class HeadlessV2Cubit;

namespace UiHelper {

// The action a press of `button` runs; empty when there is none (the button is then
// disabled). Actions that need the holder do nothing without one. The four actions
// this application does not support (registration, forgotPassword, changePassword,
// biometricAppLock) press to nothing and leave everything as it was.
[[nodiscard]] std::function<void()> onTapForAction(const ButtonModel& button, std::function<void()> onPop,
                                                   HeadlessV2Cubit* cubit = nullptr,
                                                   const FormFieldModel* fieldData = nullptr);

// A popup button for `button`, focused first, without the holder.
[[nodiscard]] PopupButton toButtonWidget(const ButtonModel& button, std::function<void()> onPop);

} // namespace UiHelper
} // namespace headless_v2
