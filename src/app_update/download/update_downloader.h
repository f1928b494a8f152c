#pragma once

#include "app_update/installer/file_digest.h"
#include "app_update/installer/private_folder.h"
#include "bloc/clock.h"

#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace app_update {

// What a download ended in. Only `stored` leaves a file; every other kind leaves nothing.
struct DownloadOutcome
{
    enum class Kind {
        stored,
        refusedAddress, // not an https address: nothing was requested
        failed,         // the connection failed or the server answered with an error status
        noLength,       // the answer announced no length, or delivered another number of bytes
        tooLarge,
        cannotStore,    // no private folder or the file could not be written
    };
    Kind kind = Kind::failed;
    std::optional<PrivateFolder> folder; // the private folder that holds the file
    std::filesystem::path file;          // the stored download
    Sha256Digest digest{};               // over exactly the bytes written to `file`
};

// Downloads an installer into a private folder of its own (mode 0700) below the temporary
// folder, reporting progress from 0 to 100. The bytes go to a file created exclusively and
// are digested as they are written; the file gets its final name only once the whole
// announced length has arrived. Never follows a redirect and never asks for anything
// but an https address. A download from which nothing has come for kStallLimit (no answer,
// or a body that stops) fails; one that goes on may take as long as it takes.
class UpdateDownloader
{
public:
    static constexpr std::int64_t kMaxDownloadBytes = std::int64_t{2} << 30;
    static constexpr std::chrono::seconds kStallLimit{30};

    // `clock` runs the stall limit and must outlive every download. `ssl` is the TLS
    // configuration of every request: the system's trusted certificates, to which only test
    // builds add their own test authority.
    UpdateDownloader(QNetworkAccessManager& network, std::filesystem::path temporaryFolder, bloc::Clock& clock,
                     QSslConfiguration ssl = QSslConfiguration::defaultConfiguration());

    [[nodiscard]] QCoro::Task<DownloadOutcome> download(QString address, bool archive,
                                                        std::function<void(double)> progress);

private:
    QNetworkAccessManager& m_network;
    std::filesystem::path m_temporaryFolder;
    bloc::Clock& m_clock;
    QSslConfiguration m_ssl;
};

} // namespace app_update
