/*
 * Asks an injected callable for the device name on each call, caching nothing, and can append a
 * number drawn from a second callable.
 */
#include "app/utils/device_info_services.h"

#include <QRandomGenerator>

#include <algorithm>

namespace app {

DeviceInfoServices::DeviceInfoServices(std::function<QString()> hostDeviceName, std::function<int(int)> randomBelow)
    : m_hostDeviceName(std::move(hostDeviceName))
    , m_randomBelow(std::move(randomBelow))
{
}

DeviceInfoServices::DeviceInfoServices(std::function<QString()> hostDeviceName)
    : DeviceInfoServices(std::move(hostDeviceName),
                         [](int bound) { return static_cast<int>(QRandomGenerator::global()->bounded(bound)); })
{
}

QString DeviceInfoServices::getDeviceInfo() const
{
    return m_hostDeviceName();
}

QString DeviceInfoServices::getDeviceInfoWithRandomNumbers() const
{
    // Holds an injected source to the range: -1 becomes 0 and 9999 becomes 9998. The number is not
    // padded, so "host" with 7 gives "host7".
    const int suffix = std::clamp(m_randomBelow(kSuffixBound), 0, kSuffixBound - 1);
    return getDeviceInfo() + QString::number(suffix);
}

} // namespace app
