#include "pym_ui/browser_opener.h"

#include <QDesktopServices>

namespace pym_ui {

bool isBrowserAddress(const QUrl& url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() && url.userInfo().isEmpty();
}

bool openInBrowser(const QUrl& url)
{
    return isBrowserAddress(url) && QDesktopServices::openUrl(url);
}

} // namespace pym_ui
