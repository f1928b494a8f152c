/*
 * Builds the messages of the archive exceptions and the text form of the missing-file one. The two
 * factories compose the message and also keep its parts, so callers can read the cause without
 * parsing text.
 */
#include "asset_bundler/archive_errors.h"

namespace asset_bundler {

ArchiveException::ArchiveException(std::string message, std::string reason, std::string file,
                                   std::string entry)
    : common::Exception(std::move(message)),
      m_reason(std::move(reason)),
      m_file(std::move(file)),
      m_entry(std::move(entry))
{
}

ArchiveException ArchiveException::opening(std::string reason, std::string file)
{
    // Composed before the return, since `reason` and `file` are moved from there.
    std::string message = "Cannot open the asset archive \"" + file + "\": " + reason;
    return ArchiveException(std::move(message), std::move(reason), std::move(file), {});
}

ArchiveException ArchiveException::reading(std::string entry, std::string reason)
{
    std::string message = "Cannot read \"" + entry + "\" from the asset archive: " + reason;
    return ArchiveException(std::move(message), std::move(reason), kAssetName, std::move(entry));
}

std::string FileSystemException::toString() const
{
    std::string text = "FileSystemException: " + message();
    // Without a path the text ends after the message, as in "FileSystemException: Asset not
    // found".
    if (!m_path.empty())
        text += ", path = '" + m_path + "'";
    return text;
}

} // namespace asset_bundler
