#pragma once

#include "app_update/download/update_downloader.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace app_update {

// Starts a program as a child that outlives the application: by an argument list, never
// through a shell.
class ProcessStarter
{
public:
    virtual ~ProcessStarter() = default;
    [[nodiscard]] virtual bool startDetached(const QString& program, const QStringList& arguments,
                                             const QString& workingDirectory) = 0;
};

class QProcessStarter final : public ProcessStarter
{
public:
    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory) override;
};

enum class LaunchResult {
    started,        // the application ends kExitDelay later
    digestMismatch, // nothing was started
    cannotRun,      // the digest matched, but the archive or the program could not be used
};

// How long the application stays after starting the installer.
inline constexpr std::chrono::milliseconds kExitDelay{2000};

// Starts a stored download once its digest equals the announced one. An archive is
// unpacked into a fresh folder "extracted" beside it and the program named `appName`
// inside it is started; any other download is itself the program.
[[nodiscard]] LaunchResult launchUpdater(const DownloadOutcome& stored, std::span<const std::uint8_t> announcedDigest,
                                         const std::string& appName, bool archive, ProcessStarter& starter);

} // namespace app_update
