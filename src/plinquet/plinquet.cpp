/*
 * Answers the device's name through one replaceable platform object shared by the process; the
 * default one gives the machine's host name, or nothing when that is empty.
 */
#include "plinquet/plinquet.h"

#include <QSysInfo>

namespace plinquet {

namespace {

std::unique_ptr<PlinquetPlatform>& current()
{
    static std::unique_ptr<PlinquetPlatform> instance = std::make_unique<HostNamePlatform>();
    return instance;
}

} // namespace

PlinquetPlatform& PlinquetPlatform::instance()
{
    return *current();
}

void PlinquetPlatform::setInstance(std::unique_ptr<PlinquetPlatform> platform)
{
    Q_ASSERT(platform);
    // Destroys the previous platform, so no reference from instance() and no request still running
    // on it may outlast this line.
    current() = std::move(platform);
}

QCoro::Task<std::optional<std::string>> HostNamePlatform::getDeviceName()
{
    const QString name = QSysInfo::machineHostName();
    if (name.isEmpty())
        co_return std::nullopt;
    co_return name.toStdString();
}

QCoro::Task<std::optional<std::string>> Plinquet::getDeviceName() const
{
    auto answer = co_await PlinquetPlatform::instance().getDeviceName();
    co_return answer;
}

} // namespace plinquet
