#pragma once

#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

namespace plinquet {

// Where the computer's name comes from. One process-wide instance; the default reads the
// host name.
class PlinquetPlatform
{
public:
    virtual ~PlinquetPlatform() = default;

    // The computer's name, or none when the host has none.
    virtual QCoro::Task<std::optional<std::string>> getDeviceName() = 0;

    static PlinquetPlatform& instance();
    // Replaces the process-wide instance (tests, other platforms).
    static void setInstance(std::unique_ptr<PlinquetPlatform> platform);
};

// The host name as the operating system reports it; an empty name is none.
class HostNamePlatform final : public PlinquetPlatform
{
public:
    QCoro::Task<std::optional<std::string>> getDeviceName() override;
};

// The facade the application uses; stateless, forwards to the current platform instance.
class Plinquet
{
public:
    QCoro::Task<std::optional<std::string>> getDeviceName() const;
};

} // namespace plinquet
