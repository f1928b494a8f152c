#pragma once

#include "app/core/config/app_config.h"
#include "app/core/config/app_version_config.h"
#include "app/core/config/color_config.h"
#include "app/core/config/feature_config.h"
#include "app/core/config/idp_config_model.h"
#include "app/core/config/zr_config.h"
#include "app/core/services/storage_service.h"

#include <string>

namespace app {

// Everything the configuration loading reads at start, in the order it reads it.
struct LoadedConfigs
{
    AppConfig app; // read so that a broken file stops the start; nobody keeps it
    ColorConfig colors;
    FeatureConfig feature;
    ZrConfig zr;
    AppVersionConfig version;
};

// Loads the configuration files from the asset archive, once, at start: after the
// archive is open and before the SDK services are made.
class ConfigsService
{
public:
    // Reads, in this order: "app_config.json", "colors_config.json", "feature_config.json",
    // then "zr_config.json" and "zelmor_config.json" from the folder named by the first
    // server of the feature configuration. Stops at the first failure, which names the
    // file: a common::ConfigException (malformed JSON, a key that breaks its rules, no server, an
    // unknown back end) or an asset_bundler::FileSystemException("Asset not found") whose
    // path is the missing entry.
    [[nodiscard]] static LoadedConfigs load(const StorageService& storage);

    // load, then sets the process-wide ColorConfig, FeatureConfig, ZrConfig and
    // AppVersionConfig. On a failure none of them is set.
    static void init(const StorageService& storage);

    // "idp_config.json" of the first server (server-driven back end only).
    [[nodiscard]] static IdpConfigModel readIdpConfig(const StorageService& storage, const FeatureConfig& feature);

    // Reads the file at `path` below "assets/wum_sdk_config" into its record.
    template <typename Record>
    [[nodiscard]] static Record readRecord(const StorageService& storage, const std::string& path)
    {
        const common::config_json::Json object = readObject(storage, path);
        try {
            return Record::fromJson(object);
        } catch (const common::ConfigException& error) {
            throw error.inFile(StorageService::configEntryName(path));
        }
    }

private:
    [[nodiscard]] static common::config_json::Json readObject(const StorageService& storage, const std::string& path);
};

} // namespace app
