#pragma once

#include <string>

#include <qcoro/qcorotask.h>

#include "plinquet/plinquet.h"
#include "sdk_handler/domain/sdk_handler_repo.h"

namespace device_name {

// Names the device after the computer for the server-driven back end's signed-in users.
class DeviceNameService
{
public:
    static constexpr const char* kDefaultName = "device";

    DeviceNameService(sdk_handler::SdkHandlerRepo& sdk, plinquet::Plinquet plinquet = {});

    // The computer's name; "device" when the host has none.
    QCoro::Task<std::string> getDeviceName() const;
    // Stores the name as the device name, with the prefix the SDK layer gives every device
    // name (once); true when the SDK stored it.
    QCoro::Task<bool> setDeviceName(std::string name) const;

private:
    sdk_handler::SdkHandlerRepo& m_sdk;
    plinquet::Plinquet m_plinquet;
};

} // namespace device_name
