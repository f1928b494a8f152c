#include "webview_flow/ascii_host.h"

#include <QString>
#include <QUrl>

#include "web_address/web_address.h"

namespace webview_flow {

namespace {

// IDNA's deviation characters, which engines write one way or the other by their version: the one
// here writes "ß" as "ss" and "ς" as "σ" and drops the joiners, where Qt's reading keeps them.
bool deviates(char32_t c)
{
    return c == U'\u00DF' || c == U'\u03C2' || c == U'\u200C' || c == U'\u200D';
}

bool rightToLeft(char32_t c)
{
    const QChar::Direction direction = QChar::direction(c);
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

// Where the name, as written and as mapped (the capitals folded, the full-width letters made
// plain), holds a character whose ASCII form this cannot be sure of.
bool unsure(const QString& name)
{
    for (const char32_t c : name.toUcs4())
        if (deviates(c) || rightToLeft(c))
            return true;
    return false;
}

} // namespace

std::optional<std::string> asciiHostAddress(std::string_view address)
{
    return web_address::withAsciiHost(address, [](std::string_view host) -> std::optional<std::string> {
        // withAsciiHost hands over UTF-8 text only
        const QString name = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
        const QByteArray ace = QUrl::toAce(name);
        if (ace.isEmpty() || unsure(name) || unsure(QUrl::fromAce(ace)))
            return std::nullopt;
        return ace.toStdString();
    });
}

} // namespace webview_flow
