/*
 * Turns a link type or a ready address into a URL and opens it through a replaceable UrlOpener,
 * whose desktop form hands it to the browser. A missing or refused link ends the request silently.
 */
#include "app/utils/app_links_services.h"

#include "pym_ui/browser_opener.h"

namespace app {

namespace {

// A template because the link records may differ in type; each needs a forLanguage that yields an
// optional string. An unconfigured record gives no link.
template <typename Links>
std::optional<std::string> inLanguage(const std::optional<Links>& links, const std::string& languageCode)
{
    return links ? links->forLanguage(languageCode) : std::nullopt;
}

} // namespace

bool DesktopUrlOpener::canOpen(const QUrl& url) const
{
    return pym_ui::isBrowserAddress(url);
}

bool DesktopUrlOpener::open(const QUrl& url, std::function<void()> notOpened)
{
    return pym_ui::openInBrowser(url, std::move(notOpened));
}

AppLinksServices::AppLinksServices(const FeatureConfig& features, std::function<QString()> languageCode,
                                   UrlOpener& opener)
    : m_features(features)
    , m_languageCode(std::move(languageCode))
    , m_opener(opener)
{
}

// The transaction link is the one without language variants, so languageCode has no effect on it.
std::optional<std::string> AppLinksServices::linkFor(const FeatureConfig& features, AppLinkType type,
                                                     const std::string& languageCode)
{
    switch (type) {
    case AppLinkType::support:
        return inLanguage(features.supportUrl, languageCode);
    case AppLinkType::terms:
        return inLanguage(features.termsUrl, languageCode);
    case AppLinkType::condition:
        return inLanguage(features.conditionUrl, languageCode);
    case AppLinkType::privacy:
        return inLanguage(features.privacyUrl, languageCode);
    case AppLinkType::sendTransaction:
        return features.transactionUrl;
    case AppLinkType::forgotPassword:
        return inLanguage(features.forgotPinUrl, languageCode);
    }
    return std::nullopt;
}

// A type wins over dynamicUrl: when both are given and the type has no configured link, nothing
// opens, and dynamicUrl is not used as a fallback. The language is asked for at each call, so a
// change of language takes effect at the next link.
void AppLinksServices::handleLinks(std::optional<QString> dynamicUrl, std::optional<AppLinkType> type)
{
    std::optional<QString> link = std::move(dynamicUrl);
    if (type) {
        const auto configured = linkFor(m_features, *type, m_languageCode().toStdString());
        link = configured ? std::optional<QString>(QString::fromStdString(*configured)) : std::nullopt;
    }
    if (!link)
        return;
    const QUrl url(*link);
    if (!m_opener.canOpen(url))
        return;
    // The callback owns copies of the handler and the URL, so it does not depend on this object
    // still existing when it runs.
    m_opener.open(url, [notOpened = m_notOpened, url] {
        if (notOpened)
            notOpened(url);
    });
}

} // namespace app
