/*
 * Hands https addresses to the user's browser through one replaceable opener kept for the whole
 * process. openInBrowser checks the address, picks the system's opener if none is set, and calls
 * it. A program that starts is judged later by its exit status, so a failure can arrive after
 * openInBrowser has returned true, and needs a running event loop. A failure known at once runs
 * the callback before openInBrowser returns false.
 */
#include "pym_ui/browser_opener.h"

#include <QDesktopServices>
#include <QLoggingCategory>
#include <QProcess>
#include <QStandardPaths>

namespace pym_ui {

namespace {

Q_LOGGING_CATEGORY(lcBrowser, "corvane.ui.browser", QtInfoMsg)

DesktopOpener& chosenOpener()
{
    static DesktopOpener opener;
    return opener;
}

} // namespace

DesktopOpener programOpener(const QString& program)
{
    return [program](const QUrl& url, std::function<void()> failed) {
        // no parent: a program still running when the application ends (the browser it
        // waits for) is left to run, not killed with its QProcess
        auto* process = new QProcess;
        process->setProgram(program);
        // No shell reads the argument, so an & in the query reaches the program as it is.
        process->setArguments({url.toString(QUrl::FullyEncoded)});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        const QString host = url.host();
        QObject::connect(process, &QProcess::finished, process,
                         [process, failed = std::move(failed), host](int code, QProcess::ExitStatus status) {
                             // Deferred, because the process is still emitting this signal and its
                             // program name is read below.
                             process->deleteLater();
                             if (status == QProcess::NormalExit && code == 0)
                                 return;
                             qCInfo(lcBrowser).nospace() << "no browser opened the address on " << host << " ("
                                                         << process->program() << " ended with " << code << ")";
                             if (failed)
                                 failed();
                         });
        process->start();
        // A program that fails to start never emits finished, so `failed` does not run from here;
        // returning false leaves the report to openInBrowser.
        if (!process->waitForStarted()) {
            qCInfo(lcBrowser) << "cannot start" << program << process->errorString();
            delete process;
            return false;
        }
        return true;
    };
}

DesktopOpener systemOpener()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!xdgOpen.isEmpty())
        return programOpener(xdgOpen);
    // Qt's opener would look for a browser named in these; without them it finds none and
    // says so on the terminal in its own words
    if (qEnvironmentVariableIsEmpty("DEFAULT_BROWSER") && qEnvironmentVariableIsEmpty("BROWSER")) {
        return [](const QUrl& url, const std::function<void()>&) {
            qCInfo(lcBrowser) << "no program opens addresses here (no xdg-open, no BROWSER); not opened:" << url.host();
            return false;
        };
    }
#endif
    return [](const QUrl& url, const std::function<void()>&) { return QDesktopServices::openUrl(url); };
}

void setDesktopOpener(DesktopOpener opener)
{
    chosenOpener() = std::move(opener);
}

bool isBrowserAddress(const QUrl& url)
{
    // QUrl lowercases the scheme, so HTTPS passes too. A user name before an @ is refused: it can
    // pass for the host.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool openInBrowser(const QUrl& url, std::function<void()> notOpened)
{
    if (!isBrowserAddress(url))
        return false;
    // The search for xdg-open runs at the first address opened, and its result stays until
    // setDesktopOpener replaces it.
    if (!chosenOpener())
        chosenOpener() = systemOpener();
    if (chosenOpener()(url, notOpened))
        return true;
    if (notOpened)
        notOpened();
    return false;
}

} // namespace pym_ui
