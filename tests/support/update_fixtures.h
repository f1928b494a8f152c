#pragma once

// What the update tests share: digests of test bytes and ZIP archives built in memory with
// libzip (entry names taken as they stand, so tests can build archives that try to escape).

#include "app_update/download/installer_launcher.h"
#include "app_update/installer/file_digest.h"

#include <zip.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline std::vector<std::uint8_t> digestOf(const std::string& bytes)
{
    app_update::Sha256 sha;
    sha.update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const auto digest = sha.finish();
    return {digest.begin(), digest.end()};
}

inline std::string zipArchiveOf(const std::vector<std::pair<std::string, std::string>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    for (const auto& [name, content] : entries)
        zip_file_add(zip, name.c_str(), zip_source_buffer(zip, content.data(), content.size(), 0), ZIP_FL_ENC_RAW);
    zip_close(zip);
    zip_source_open(buffer);
    zip_source_seek(buffer, 0, SEEK_END);
    const auto size = zip_source_tell(buffer);
    zip_source_seek(buffer, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    zip_source_read(buffer, bytes.data(), bytes.size());
    zip_source_close(buffer);
    zip_source_free(buffer);
    return bytes;
}

// A process starter that records what it was asked to start instead of starting it.
class RecordingStarter final : public app_update::ProcessStarter
{
public:
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory) override
    {
        started.push_back(program);
        lastArguments = arguments;
        lastFolder = workingDirectory;
        return true;
    }
    std::vector<QString> started;
    QStringList lastArguments;
    QString lastFolder;
};

} // namespace test_support
