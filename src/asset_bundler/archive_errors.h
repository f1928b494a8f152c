#pragma once

#include "common/errors.h"

#include <string>

namespace asset_bundler {

// The asset archive cannot be opened or one of its entries cannot be read: a wrong
// length, key or padding, data that is not a ZIP archive, or a damaged entry.
class ArchiveException : public common::Exception
{
public:
    // The name of the archive as the application ships it.
    static constexpr const char* kAssetName = "assets/localize";

    // The archive as a whole cannot be opened: "Cannot open the asset archive "<file>": <reason>".
    static ArchiveException opening(std::string reason, std::string file = kAssetName);
    // One entry cannot be read: "Cannot read "<entry>" from the asset archive: <reason>".
    static ArchiveException reading(std::string entry, std::string reason);

    const std::string& reason() const noexcept { return m_reason; }
    const std::string& file() const noexcept { return m_file; }
    const std::string& entry() const noexcept { return m_entry; }

private:
    ArchiveException(std::string message, std::string reason, std::string file, std::string entry);

    std::string m_reason;
    std::string m_file;
    std::string m_entry;
};

// A file that is not there: the archive on disk, or an entry the archive does not hold.
// Its text form follows the usual "FileSystemException: <message>, path = '<path>'".
class FileSystemException : public common::Exception
{
public:
    explicit FileSystemException(std::string message, std::string path = {})
        : common::Exception(std::move(message)), m_path(std::move(path))
    {
    }
    const std::string& path() const noexcept { return m_path; }
    std::string toString() const override;

private:
    std::string m_path;
};

} // namespace asset_bundler
