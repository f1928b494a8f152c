/*
 * Turns a finished download into a running installer. launchUpdater compares the digests first,
 * then either takes the stored file itself as the program or unpacks the archive and picks the
 * program out of it; last it sets the file's mode and hands the path to the ProcessStarter. Each
 * failing step returns at once, so the starter is reached only when the earlier steps succeeded.
 */
#include "app_update/download/installer_launcher.h"

#include "app_update/installer/private_folder.h"
#include "app_update/installer/zip_extract.h"
#include "common/errors.h"

#include <QLoggingCategory>
#include <QProcess>

#include <cassert>
#include <sys/stat.h>

namespace app_update {
namespace {

Q_LOGGING_CATEGORY(lcLaunch, "corvane.update", QtInfoMsg)

// A regular file (never a link) that its owner may run.
bool makeRunnable(const std::filesystem::path& program)
{
    struct stat info{};
    if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Needed for a direct download, which was created with mode 0600, and for an unpacked program
    // whose archive entry carried no execute bit.
    return ::chmod(program.c_str(), 0700) == 0;
}

} // namespace

bool QProcessStarter::startDetached(const QString& program, const QStringList& arguments,
                                    const QString& workingDirectory)
{
    return QProcess::startDetached(program, arguments, workingDirectory);
}

LaunchResult launchUpdater(const DownloadOutcome& stored, std::span<const std::uint8_t> announcedDigest,
                           const std::string& appName, bool archive, ProcessStarter& starter)
{
    assert(stored.kind == DownloadOutcome::Kind::stored && stored.folder);
    if (!digestMatches(announcedDigest, stored.digest))
        return LaunchResult::digestMismatch;

    std::filesystem::path program = stored.file;
    std::filesystem::path workingDirectory = stored.file.parent_path();
    if (archive) {
        const auto parts = splitRelativeName(appName);
        // A name such as "tools/setup.exe" splits into two parts and is refused: the program has
        // to lie at the top of the unpacked folder.
        if (!parts || parts->size() != 1) {
            qCWarning(lcLaunch) << "App run error Error the program name is not a plain file name";
            return LaunchResult::cannotRun;
        }
        try {
            // Throws when "extracted" exists already, so a second launch of the same unpacked
            // download ends as cannotRun.
            const PrivateFolder extracted = stored.folder->createFreshSubfolder("extracted");
            extractZipFile(stored.file, extracted);
            program = extracted.path() / appName;
            workingDirectory = extracted.path();
        } catch (const common::Exception& error) {
            qCWarning(lcLaunch) << "App run error Error" << error.message().c_str();
            return LaunchResult::cannotRun;
        }
    }
    if (!makeRunnable(program)
        || !starter.startDetached(QString::fromStdString(program.string()), {},
                                  QString::fromStdString(workingDirectory.string()))) {
        qCWarning(lcLaunch) << "App run error Error the installer could not be started";
        return LaunchResult::cannotRun;
    }
    return LaunchResult::started;
}

} // namespace app_update
