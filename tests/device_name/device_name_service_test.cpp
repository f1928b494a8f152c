#include <memory>

#include <gtest/gtest.h>

#include "device_name/device_name_service.h"
#include "sdk_handler/corvane_api.h"
#include "sdk_handler/corvane_repo.h"
#include "sdk_wrapper/fb_generated/enum_info.h"
#include "support/scripted_sdk.h"

namespace {

using device_name::DeviceNameService;
namespace fb = sdk_wrapper::fb_generated;
using test_support::run;
using test_support::ScriptedWrapper;

constexpr auto id = test_support::eventId;

class FixedHost final : public plinquet::PlinquetPlatform
{
public:
    explicit FixedHost(std::optional<std::string> name) : m_name(std::move(name)) {}
    QCoro::Task<std::optional<std::string>> getDeviceName() override { co_return m_name; }

private:
    std::optional<std::string> m_name;
};

std::string writtenName(const ScriptedWrapper& sdk)
{
    const auto* write = sdk.lastSent<fb::SetPropertyEventT>();
    return write ? std::string(write->propertyValue->begin(), write->propertyValue->end()) : "<nothing>";
}

TEST(DeviceNameServiceTest, HostNameIsStoredUnchangedAndPrefixedOnTheNextLogin)
{
    test_support::ScriptedSdk bench;
    auto* sdk = bench.sdk;
    auto& repo = *bench.repo;
    const DeviceNameService service(repo);
    sdk->answer(id(50), fb::SetPropertyResultEventT{});

    const std::pair<std::optional<std::string>, std::string> hosts[] = {
        {std::nullopt, "device"}, {"", "device"}, {"DESKTOP-1", "DESKTOP-1"}};
    for (const auto& [host, expected] : hosts) {
        plinquet::PlinquetPlatform::setInstance(std::make_unique<FixedHost>(host));
        const auto name = run(service.getDeviceName());
        EXPECT_EQ(name, expected);
        EXPECT_TRUE(run(service.setDeviceName(name)));
        EXPECT_EQ(writtenName(*sdk), expected);
    }

    fb::GetPropertyResultEventT stored;
    stored.propertyValue = std::vector<uint8_t>{'D', 'E', 'S', 'K', 'T', 'O', 'P', '-', '1'};
    sdk->answer(id(49), stored);
    EXPECT_TRUE(run(repo.getDeviceNameFromServer("DESKTOP-1 17")));
    EXPECT_EQ(writtenName(*sdk), "Maravel-DESKTOP-1");
    plinquet::PlinquetPlatform::setInstance(std::make_unique<plinquet::HostNamePlatform>());
}

TEST(PlinquetTest, TheDefaultPlatformReadsTheHostName)
{
    const auto name = run(plinquet::Plinquet().getDeviceName());
    // Whatever the machine is called, an empty name is never handed out.
    EXPECT_TRUE(!name || !name->empty());
}

} // namespace
