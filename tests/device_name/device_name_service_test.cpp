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
    QCoro::Task<std::optional<std::string>> getDeviceName() override
    {
        std::optional<std::string> name = m_name; // GCC 12 moves a member out of "co_return m_name"
        co_return name;
    }

private:
    std::optional<std::string> m_name;
};

std::string writtenName(const ScriptedWrapper& sdk)
{
    const auto* write = sdk.lastSent<fb::SetPropertyEventT>();
    return write ? std::string(write->propertyValue->begin(), write->propertyValue->end()) : "<nothing>";
}

// Both roads (the sign-in naming and the check after each login result) write one name, so
// the bank never sees the device renamed from one session to the next.
TEST(DeviceNameServiceTest, BothRoadsWriteOneNameWithThePrefixOnce)
{
    struct Case
    {
        std::optional<std::string> host;
        std::string expected;
    };
    const Case cases[] = {{std::nullopt, "Maravel-device"},
                          {"", "Maravel-device"},
                          {"DESKTOP-1", "Maravel-DESKTOP-1"},
                          {"Maravel-PC", "Maravel-PC"}};
    for (const auto& c : cases) {
        test_support::ScriptedSdk bench;
        auto* sdk = bench.sdk;
        auto& repo = *bench.repo;
        const DeviceNameService service(repo);
        sdk->answer(id(50), fb::SetPropertyResultEventT{});
        plinquet::PlinquetPlatform::setInstance(std::make_unique<FixedHost>(c.host));
        for (int session = 0; session < 2; ++session) {
            const auto name = run(service.getDeviceName());
            EXPECT_TRUE(run(service.setDeviceName(name)));
            const std::string written = writtenName(*sdk);
            EXPECT_EQ(written, c.expected) << "sign-in, session " << session << ", host name " << name;
            // the login result that follows finds that name stored and keeps it
            fb::GetPropertyResultEventT stored;
            stored.propertyValue = std::vector<uint8_t>(written.begin(), written.end());
            sdk->answer(id(49), stored);
            const int writes = bench.count(50);
            EXPECT_TRUE(run(repo.getDeviceNameFromServer("DESKTOP-1 17")));
            EXPECT_EQ(bench.count(50), writes) << c.expected;
        }
    }
    plinquet::PlinquetPlatform::setInstance(std::make_unique<plinquet::HostNamePlatform>());
}

TEST(PlinquetTest, TheDefaultPlatformReadsTheHostName)
{
    const auto name = run(plinquet::Plinquet().getDeviceName());
    // Whatever the machine is called, an empty name is never handed out.
    EXPECT_TRUE(!name || !name->empty());
}

} // namespace
