/*
 * Fetches one address into a ".part" file inside a new private folder and gives the file its final
 * name once the answer has proved complete. The coroutine waits on the reply while two sets of
 * signal handlers work on its local variables: consume writes, digests and counts the bytes, and
 * the stall timer aborts a silent connection. The handlers only set flags and abort; the code
 * after the wait turns the flags, the status and the length into one Kind, and removes the folder
 * unless that is stored.
 */
#include "app_update/download/update_downloader.h"

#include "app_update/installer/update_file_names.h"
#include "common/errors.h"

#include <QCoroNetworkReply>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace app_update {
namespace {

Q_LOGGING_CATEGORY(lcUpdate, "corvane.update", QtInfoMsg)

bool writeAll(int fd, const char* data, qint64 size)
{
    // write may take fewer bytes than asked, so the loop moves on by what was taken. A call
    // interrupted by a signal before it wrote anything is repeated.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

UpdateDownloader::UpdateDownloader(QNetworkAccessManager& network, std::filesystem::path temporaryFolder,
                                   bloc::Clock& clock, QSslConfiguration ssl)
    : m_network(network), m_temporaryFolder(std::move(temporaryFolder)), m_clock(clock), m_ssl(std::move(ssl))
{
}

// The parameters are taken by value because they must live in the coroutine's frame: progress is
// still called after the wait, when the caller's own arguments may be gone.
QCoro::Task<DownloadOutcome> UpdateDownloader::download(QString address, bool archive,
                                                        std::function<void(double)> progress)
{
    using Kind = DownloadOutcome::Kind;
    DownloadOutcome outcome;
    const QUrl url(address, QUrl::StrictMode);
    if (!isSecureDownloadAddress(address.toStdString()) || !url.isValid() || url.scheme() != QLatin1String("https")
        || url.host().isEmpty()) {
        outcome.kind = Kind::refusedAddress;
        co_return outcome;
    }

    const std::string finalName = downloadFileName(archive);
    const std::string partName = finalName + ".part";
    UniqueFd file;
    try {
        outcome.folder.emplace(PrivateFolder::create(m_temporaryFolder, "corvane-update"));
        file = outcome.folder->createFile(partName, 0600);
    } catch (const common::Exception& error) {
        qCWarning(lcUpdate) << "cannot store the update:" << error.message().c_str();
        // The folder may exist already when createFile throws, and dropping a PrivateFolder only
        // closes its descriptor, so it has to be removed explicitly.
        if (outcome.folder)
            outcome.folder->removeAll();
        outcome = {};
        outcome.kind = Kind::cannotStore;
        co_return outcome;
    }

    QNetworkRequest request(url);
    request.setSslConfiguration(m_ssl);
    // A redirect therefore comes back as an ordinary answer with a 3xx status, which the status
    // check below turns into Kind::failed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(m_network.get(request));

    Sha256 sha;
    qint64 received = 0;
    qint64 announced = -1;
    bool writeFailed = false;
    bool tooLarge = false;
    const auto consume = [&, replyPtr = reply.get()] {
        // -1 means the header has not been looked at yet, and 0 that no length was announced. In
        // the second case no percentage can be computed and progress stays silent until the end.
        if (announced < 0) {
            const QVariant length = replyPtr->header(QNetworkRequest::ContentLengthHeader);
            announced = length.isValid() ? length.toLongLong() : 0;
        }
        const QByteArray chunk = replyPtr->readAll();
        if (writeFailed || tooLarge || chunk.isEmpty())
            return;
        // Tested before the write, so the file never grows past the limit; a total of exactly
        // kMaxDownloadBytes still passes. The flag is set before abort, because abort ends the
        // reply and the code after the wait reads the flag.
        if (received + chunk.size() > kMaxDownloadBytes) {
            tooLarge = true;
            replyPtr->abort();
            return;
        }
        // Reports what was stored before this chunk. With 1000 bytes announced and chunks of 400
        // and 600, the calls give 0 and 40; the 100 comes only after the rename.
        if (announced > 0 && progress)
            progress(100.0 * static_cast<double>(received) / static_cast<double>(announced));
        if (!writeAll(file.get(), chunk.constData(), chunk.size())) {
            writeFailed = true;
            replyPtr->abort();
            return;
        }
        // Comes after the successful write, so the digest and the received count cover the same
        // bytes as the file.
        sha.update(std::span(reinterpret_cast<const std::uint8_t*>(chunk.constData()),
                             static_cast<std::size_t>(chunk.size())));
        received += chunk.size();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), consume);

    // Each arrival of bytes starts the stall limit again; when it runs out the reply is
    // aborted from the event loop (not inside the timer's own signal: the end of this
    // coroutine frees the timer), and the download ends as a failed one. The queued call goes
    // with the reply, which this frame owns.
    bool stalled = false;
    const std::unique_ptr<bloc::Timer> stall = m_clock.createTimer();
    QObject::connect(stall.get(), &bloc::Timer::timeout, reply.get(), [&stalled, replyPtr = reply.get()] {
        QMetaObject::invokeMethod(
            replyPtr,
            [&stalled, replyPtr] {
                if (!replyPtr->isRunning())
                    return; // it ended meanwhile with what it had
                stalled = true;
                replyPtr->abort();
            },
            Qt::QueuedConnection);
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, stall.get(),
                     [timer = stall.get()] { timer->start(kStallLimit); });
    stall->start(kStallLimit);

    co_await reply.get();
    stall->stop();
    consume(); // whatever arrived with the end of the answer

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant lengthHeader = reply->header(QNetworkRequest::ContentLengthHeader);
    // The order decides which cause is reported. Writing failures and oversize abort the reply
    // themselves, so they are tested before reply->error(), which would make them look like failed
    // connections. A body of 900 bytes where 1000 were announced ends as noLength, as does an
    // empty one. The file is synced and closed last; release() hands the descriptor over so that
    // UniqueFd does not close it a second time.
    Kind kind = Kind::stored;
    if (writeFailed)
        kind = Kind::cannotStore;
    else if (tooLarge || (lengthHeader.isValid() && lengthHeader.toLongLong() > kMaxDownloadBytes))
        kind = Kind::tooLarge;
    else if (stalled || reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        kind = Kind::failed;
    else if (!lengthHeader.isValid() || lengthHeader.toLongLong() != received || received == 0)
        kind = Kind::noLength;
    else if (::fsync(file.get()) != 0 || ::close(file.release()) != 0)
        kind = Kind::cannotStore;

    if (kind == Kind::stored) {
        try {
            outcome.folder->renameFile(partName, finalName);
        } catch (const common::Exception& error) {
            qCWarning(lcUpdate) << "cannot store the update:" << error.message().c_str();
            kind = Kind::cannotStore;
        }
    }
    if (kind != Kind::stored) {
        qCWarning(lcUpdate) << "the update download ended without a file, kind" << static_cast<int>(kind)
                            << "status" << status << (stalled ? "(nothing came for the stall limit)" : "");
        // Must precede the reset below, which drops the folder object and with it the path to
        // remove.
        outcome.folder->removeAll();
        outcome = {};
        outcome.kind = kind;
        co_return outcome;
    }
    if (progress)
        progress(100.0);
    outcome.kind = Kind::stored;
    outcome.file = outcome.folder->path() / finalName;
    outcome.digest = sha.finish();
    co_return outcome;
}

} // namespace app_update
