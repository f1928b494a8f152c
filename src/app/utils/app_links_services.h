#pragma once

#include "app/core/config/feature_config.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace app {

enum class AppLinkType { support, terms, condition, privacy, sendTransaction, forgotPassword };

// The system's URL opener.
class UrlOpener
{
public:
    virtual ~UrlOpener() = default;
    [[nodiscard]] virtual bool canOpen(const QUrl& url) const = 0;
    // Asks for the address to be opened; false when the request could not be made.
    // `notOpened` runs, at once or later, when no browser could be started for it.
    virtual bool open(const QUrl& url, std::function<void()> notOpened) = 0;
};

// Opens https addresses in the user's browser (pym_ui::openInBrowser); refuses the rest.
class DesktopUrlOpener final : public UrlOpener
{
public:
    [[nodiscard]] bool canOpen(const QUrl& url) const override;
    bool open(const QUrl& url, std::function<void()> notOpened) override;
};

// Opens the configured links: the per-language ones in the current interface language,
// with no fallback to another language.
class AppLinksServices
{
public:
    // `languageCode` answers the current interface language ("de", ...).
    AppLinksServices(const FeatureConfig& features, std::function<QString()> languageCode, UrlOpener& opener);

    // Called with an address the opener accepted but could not start a browser for (maybe
    // after handleLinks returned), so that the user can be offered the address to copy.
    void setNotOpenedHandler(std::function<void(const QUrl&)> notOpened) { m_notOpened = std::move(notOpened); }

    // With a type, the configured link replaces dynamicUrl. An existing link that the
    // opener can open is opened; otherwise nothing happens.
    void handleLinks(std::optional<QString> dynamicUrl = std::nullopt, std::optional<AppLinkType> type = std::nullopt);

    // The configured link of a type in a language, or none.
    [[nodiscard]] static std::optional<std::string> linkFor(const FeatureConfig& features, AppLinkType type,
                                                            const std::string& languageCode);

private:
    const FeatureConfig& m_features;
    std::function<QString()> m_languageCode;
    UrlOpener& m_opener;
    std::function<void(const QUrl&)> m_notOpened;
};

} // namespace app
