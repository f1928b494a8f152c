#pragma once

#include <QString>

#include <functional>

namespace app {

// The device name as the host gives it, and the same with a random suffix that makes the
// names of several installations on one host tell apart.
class DeviceInfoServices
{
public:
    // `hostDeviceName` is the device-name host service; `randomBelow(n)` answers a uniform
    // integer in [0, n).
    DeviceInfoServices(std::function<QString()> hostDeviceName, std::function<int(int)> randomBelow);
    // The real host name service is given; the random numbers come from QRandomGenerator.
    explicit DeviceInfoServices(std::function<QString()> hostDeviceName);

    [[nodiscard]] QString getDeviceInfo() const;
    // The device name immediately followed by a decimal number from 0 to 9998.
    [[nodiscard]] QString getDeviceInfoWithRandomNumbers() const;

    static constexpr int kSuffixBound = 9999; // exclusive

private:
    std::function<QString()> m_hostDeviceName;
    std::function<int(int)> m_randomBelow;
};

} // namespace app
