#pragma once

#include <string>
#include <string_view>

namespace app_update {

// The installer's file name as the download address gives it: the text before the first
// "?", its last "/"-separated segment, every ".zip" replaced by ".exe" and every "%20" by
// a blank ("https://h/a/Setup%20Tool.zip?x=1" gives "Setup Tool.exe").
std::string getAppName(std::string_view downloadAddress);

// A download is an archive when the installer's name, in lower case, contains the
// configured marker (compared in lower case). An empty marker marks nothing.
bool isArchiveDownload(std::string_view appName, std::string_view archiveMarker);

// Where the download is stored, relative to the download folder.
std::string downloadFileName(bool archive);

// True when the address names the encrypted scheme; nothing else is ever downloaded.
bool isSecureDownloadAddress(std::string_view downloadAddress);

} // namespace app_update
