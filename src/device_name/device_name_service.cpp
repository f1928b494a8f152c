/*
 * Reads the computer's name from the host, with the default name in place of a missing or empty
 * one, and hands a new device name to the SDK, whose answer it returns.
 */
#include "device_name/device_name_service.h"

namespace device_name {

DeviceNameService::DeviceNameService(sdk_handler::SdkHandlerRepo& sdk, plinquet::Plinquet plinquet)
    : m_sdk(sdk), m_plinquet(plinquet)
{
}

QCoro::Task<std::string> DeviceNameService::getDeviceName() const
{
    const auto name = co_await m_plinquet.getDeviceName();
    co_return name && !name->empty() ? *name : std::string(kDefaultName);
}

QCoro::Task<bool> DeviceNameService::setDeviceName(std::string name) const
{
    auto answer = co_await m_sdk.setDeviceName(std::move(name), std::nullopt);
    co_return answer;
}

} // namespace device_name
