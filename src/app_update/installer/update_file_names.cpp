/*
 * Derives names from a download address and decides from them how the download is handled. These
 * are plain text functions without shared state: the address yields the installer's name, the name
 * and a marker tell whether it is an archive, and that answer selects the storage path.
 */
#include "app_update/installer/update_file_names.h"

#include <algorithm>
#include <cctype>

namespace app_update {
namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes behind the inserted text, so a replacement is not scanned again. `from`
    // must not be empty, as an empty text matches at every position.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    // The unsigned parameter matters: tolower is undefined for negative char values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

std::string getAppName(std::string_view downloadAddress)
{
    std::string_view path = downloadAddress.substr(0, downloadAddress.find('?'));
    const std::size_t slash = path.rfind('/');
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    replaceAll(name, ".zip", ".exe");
    replaceAll(name, "%20", " ");
    return name;
}

bool isArchiveDownload(std::string_view appName, std::string_view archiveMarker)
{
    // Searching for an empty text succeeds in any name, so without this every download would count
    // as an archive.
    if (archiveMarker.empty())
        return false;
    return lowerAscii(appName).find(lowerAscii(archiveMarker)) != std::string::npos;
}

std::string downloadFileName(bool archive)
{
    // The names the update has always used; the folder around them is private to this run.
    return archive ? "updater/windows.zip" : "updater/windows.exe";
}

bool isSecureDownloadAddress(std::string_view downloadAddress)
{
    return downloadAddress.rfind("https://", 0) == 0;
}

} // namespace app_update
