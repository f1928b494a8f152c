/*
 * Turns archive entries into typed records, and publishes them process-wide only after the whole
 * set has loaded. Text passes from readObject through readRecord into a record, and the feature
 * configuration must come before the per-server files because its first server names their folder.
 */
#include "app/core/services/configs_service.h"

#include "asset_bundler/archive_errors.h"

namespace app {

common::config_json::Json ConfigsService::readObject(const StorageService& storage, const std::string& path)
{
    const std::string entry = StorageService::configEntryName(path);
    std::string text;
    try {
        text = storage.readAssetAsString(path);
    } catch (const asset_bundler::FileSystemException& error) {
        // Keeps the message but replaces the path with the full entry name.
        throw asset_bundler::FileSystemException(error.message(), entry);
    }
    try {
        return common::config_json::parseObject(text);
    } catch (const common::ConfigException& error) {
        // The parser sees only text, so the file name is added here; readRecord does the same for
        // keys that break a rule.
        throw error.inFile(entry);
    }
}

LoadedConfigs ConfigsService::load(const StorageService& storage)
{
    LoadedConfigs configs;
    configs.app = readRecord<AppConfig>(storage, AppConfig::kFileName);
    configs.colors = readRecord<ColorConfig>(storage, ColorConfig::kFileName);
    configs.feature = readRecord<FeatureConfig>(storage, FeatureConfig::kFileName);

    // Must precede front(), which is undefined on an empty list.
    if (configs.feature.servers.empty())
        throw common::ConfigException("servers", "no server is configured")
            .inFile(StorageService::configEntryName(FeatureConfig::kFileName));
    const std::string& server = configs.feature.servers.front().name;

    // A server named "main" gives "main/zr_config.json".
    const std::string zrPath = server + "/" + ZrConfig::kFileName;
    configs.zr = readRecord<ZrConfig>(storage, zrPath);
    if (!configs.zr.backend())
        throw common::ConfigException("ovtServerBackend",
                              "unknown back end \"" + configs.zr.ovtServerBackend
                                  + "\" (expected \"zelmor\" or \"quorrin\")")
            .inFile(StorageService::configEntryName(zrPath));

    configs.version = readRecord<AppVersionConfig>(storage, server + "/" + AppVersionConfig::kFileName);
    return configs;
}

void ConfigsService::init(const StorageService& storage)
{
    // Loading into a local first means a throw leaves before the first set; the app record is
    // dropped on return.
    LoadedConfigs configs = load(storage);
    common::config_json::ProcessWide<ColorConfig>::set(std::move(configs.colors));
    common::config_json::ProcessWide<FeatureConfig>::set(std::move(configs.feature));
    common::config_json::ProcessWide<ZrConfig>::set(std::move(configs.zr));
    common::config_json::ProcessWide<AppVersionConfig>::set(std::move(configs.version));
}

IdpConfigModel ConfigsService::readIdpConfig(const StorageService& storage, const FeatureConfig& feature)
{
    // Uses the given record, not the process-wide one, so it also works before init; firstServer
    // throws when the list is empty.
    return readRecord<IdpConfigModel>(storage, feature.firstServer().name + "/" + IdpConfigModel::kFileName);
}

} // namespace app
