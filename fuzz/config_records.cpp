// Reads fuzzed text as a configuration file. The first byte chooses the record; the
// rest is the file's text. A reader may only fail with common::ConfigException; a record it
// reads must write itself back to an equal record with the same hash.

#include "app/core/config/app_config.h"
#include "app/core/config/app_version_config.h"
#include "app/core/config/color_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/config/idp_config_model.h"
#include "app/core/config/zr_config.h"

#include <cstdint>
#include <string_view>

namespace {

using common::config_json::Json;

// Record needs a static fromJson plus toJson, ==, hash and toString. The record returned is the
// first one read, so callers probe what came from the input and not the rewritten copy.
template <typename Record>
Record readAndCheck(const Json& object)
{
    const Record record = Record::fromJson(object);
    const Record again = Record::fromJson(Json(record.toJson()));
    // A trap is not an exception, so the ConfigException handler in the entry point cannot swallow
    // a failed comparison.
    if (!(again == record) || again.hash() != record.hash() || record.toString().empty())
        __builtin_trap();
    return record;
}

void useFeatureConfig(const app::FeatureConfig& config)
{
    // The last code, "xx", stands for a language outside the four real ones, so the lookup's miss
    // path runs as well.
    for (const char* language : {"en", "de", "fr", "it", "xx"}) {
        if (config.supportUrl)
            (void)config.supportUrl->forLanguage(language);
    }
    if (!config.servers.empty() && !config.servers.front().tenants.empty())
        (void)config.firstTenant();
    (void)config.requestBytes();
    (void)config.archiveMarker();
    if (const auto& token = config.tokenLoginConfig) {
        // The try sits inside the loop so that one table's refusal still leaves the others to be
        // checked. Pointers keep the list from copying the tables.
        for (const auto* table : {&token->tokenLoginUrl, &token->tokenActivationUrl, &token->changePinUrl}) {
            try {
                if (!config.servers.empty() && !config.servers.front().tenants.empty())
                    (void)app::TokenLoginConfig::addressFor(*table, config.firstTenant(), "table");
            } catch (const common::ConfigException&) {
            }
        }
    }
}

void useColorConfig(const app::ColorConfig& config)
{
    // Each key carries a pointer to a member of ColorConfig, which picks the text to parse. A
    // malformed colour ends only its own turn.
    for (const auto& key : app::ColorConfig::kKeys) {
        try {
            (void)app::ColorConfig::argbFromText(config.*key.field);
        } catch (const common::FormatException&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Without a first byte there is no selector, and size - 1 below would wrap round to a huge
    // length.
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const Json object = common::config_json::parseObject(text);
        // The remainder maps every byte to a record: 8 gives 2, the version record, and 5 or 11
        // gives 5, which falls to default.
        switch (data[0] % 6) {
        case 0:
            useFeatureConfig(readAndCheck<app::FeatureConfig>(object));
            break;
        case 1:
            (void)readAndCheck<app::ZrConfig>(object).backend();
            break;
        case 2: {
            const auto version = readAndCheck<app::AppVersionConfig>(object);
            // The version text is asked for only when the minor version was given, as that field
            // may be absent from a record that reads well.
            if (version.windowsMinorVersion)
                (void)version.versionText();
            break;
        }
        case 3:
            useColorConfig(readAndCheck<app::ColorConfig>(object));
            break;
        case 4:
            (void)readAndCheck<app::AppConfig>(object);
            break;
        default:
            (void)readAndCheck<app::IdpConfigModel>(object);
            break;
        }
    } catch (const common::ConfigException&) {
        // refused with a clear error: what the readers promise
    }
    return 0;
}
