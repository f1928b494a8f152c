#include "webview_flow/ascii_host.h"

#include <QString>
#include <QStringList>
#include <QRegularExpression>
#include <QUrl>

#include <cstddef>
#include <cstdint>

#include "webview_flow/core/redirect.h"
#include "web_address/web_address.h"

namespace webview_flow {

namespace {

// IDNA's deviation characters, which engines write one way or the other by their version: the one
// here writes "ß" as "ss" and "ς" as "σ" and drops the joiners, where Qt's reading keeps them.
bool deviates(char32_t c)
{
    return c == U'\u00DF' || c == U'\u03C2' || c == U'\u200C' || c == U'\u200D';
}

// The code points the engine's name mapping (UTS #46) drops as it reads a name, its "ignored" ones:
// the soft hyphen, the combining grapheme joiner, the Mongolian free variation selectors, the zero
// width space, the word joiner, the invisible plus, the variation selectors, the byte order mark
// and the shorthand format controls. The joiners, which engines keep or drop by their version,
// make a name unsure instead (deviates).
bool ignoredByTheEngine(char32_t c)
{
    return c == U'\u00AD' || c == U'\u034F' || (c >= U'\u180B' && c <= U'\u180D') || c == U'\u180F'
        || c == U'\u200B' || c == U'\u2060' || c == U'\u2064' || (c >= U'\uFE00' && c <= U'\uFE0F')
        || c == U'\uFEFF' || (c >= U'\U0001BCA0' && c <= U'\U0001BCA3') || (c >= U'\U000E0100' && c <= U'\U000E01EF');
}

// The name without what the engine drops as it reads it: every check below, and the ASCII form,
// judge the name the engine opens ("x<soft hyphen>n--" is an "xn--" label there).
QString withoutIgnored(const QString& name)
{
    std::u32string kept;
    for (const char32_t c : name.toUcs4())
        if (!ignoredByTheEngine(c))
            kept.push_back(c);
    return QString::fromUcs4(kept.data(), static_cast<qsizetype>(kept.size()));
}

bool rightToLeft(char32_t c)
{
    const QChar::Direction direction = QChar::direction(c);
    return direction == QChar::DirR || direction == QChar::DirAL || direction == QChar::DirAN;
}

bool combiningMark(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
        || category == QChar::Mark_Enclosing;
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

// RFC 3492's decoding of the part after "xn--", strictly: none for a digit beyond the text's end,
// an overflow, or a character outside the basic ones.
std::optional<std::u32string> punycodeDecode(std::string_view text)
{
    constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
    std::u32string out;
    const std::size_t delimiter = text.rfind('-');
    std::size_t at = 0;
    if (delimiter != std::string_view::npos) {
        for (const char c : text.substr(0, delimiter)) {
            if (static_cast<unsigned char>(c) >= 0x80)
                return std::nullopt;
            out.push_back(static_cast<char32_t>(c));
        }
        at = delimiter + 1;
    }
    const auto digit = [](char c) -> std::optional<std::uint32_t> {
        if (c >= '0' && c <= '9')
            return static_cast<std::uint32_t>(c - '0' + 26);
        if (c >= 'a' && c <= 'z')
            return static_cast<std::uint32_t>(c - 'a');
        if (c >= 'A' && c <= 'Z')
            return static_cast<std::uint32_t>(c - 'A');
        return std::nullopt;
    };
    std::uint64_t n = 128;
    std::uint64_t i = 0;
    std::uint32_t bias = 72;
    bool first = true;
    while (at < text.size()) {
        const std::uint64_t oldI = i;
        std::uint64_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (at >= text.size())
                return std::nullopt;
            const auto d = digit(text[at++]);
            if (!d)
                return std::nullopt;
            i += *d * w;
            const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
            if (i > 0x10FFFF * 64ull || w > 0x10FFFF * 64ull)
                return std::nullopt;
            if (*d < t)
                break;
            w *= kBase - t;
        }
        const std::uint64_t length = out.size() + 1;
        std::uint64_t delta = first ? (i - oldI) / kDamp : (i - oldI) / 2;
        first = false;
        delta += delta / length;
        std::uint32_t k = 0;
        while (delta > ((kBase - kTMin) * kTMax) / 2) {
            delta /= kBase - kTMin;
            k += kBase;
        }
        bias = static_cast<std::uint32_t>(k + (kBase - kTMin + 1) * delta / (delta + kSkew));
        n += i / length;
        i %= length;
        if (n > 0x10FFFF)
            return std::nullopt;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

// The name the ASCII form stands for, each "xn--" label read back: none where one does not read
// back into the one form it was written in (an "xn--" label written in the name that is not the
// form of any name, or not its one form: the engine refuses it beside a label beyond ASCII), or
// where a label read back begins with a combining mark (the engine refuses it).
std::optional<QString> readBack(const QByteArray& ace)
{
    QStringList labels;
    for (const QString& label : QString::fromLatin1(ace).split(QLatin1Char('.'))) {
        if (!label.startsWith(QLatin1String("xn--"))) {
            labels.append(label);
            continue;
        }
        const auto decoded = punycodeDecode(label.mid(4).toStdString());
        if (!decoded || decoded->empty() || combiningMark(decoded->front()))
            return std::nullopt;
        const QString name = QString::fromUcs4(decoded->data(), static_cast<qsizetype>(decoded->size()));
        if (QUrl::toAce(name) != label.toLatin1())
            return std::nullopt;
        labels.append(name);
    }
    return labels.join(QLatin1Char('.'));
}

// A label that reads as an "xn--" label once mapped (letter case, full-width forms) but holds a
// character beyond ASCII ("xn--aü", "ｘｎ－－ü"): the engine refuses to open such a name, while
// Qt writes an ASCII form of it that no page ever reaches.
bool xnLabelBeyondAscii(const QString& name)
{
    const QString mapped = name.normalized(QString::NormalizationForm_KC).toCaseFolded();
    for (const QString& label : mapped.split(QRegularExpression(QStringLiteral("[.\\x{3002}\\x{FF0E}\\x{FF61}]")))) {
        if (!label.startsWith(QLatin1String("xn--")))
            continue;
        for (const QChar c : label) {
            if (c.unicode() > 0x7F)
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<std::string> asciiHostAddress(std::string_view address)
{
    return web_address::withAsciiHost(address, [](std::string_view host) -> std::optional<std::string> {
        // withAsciiHost hands over UTF-8 text only
        const QString name = withoutIgnored(QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size())));
        const QByteArray ace = QUrl::toAce(name);
        if (ace.isEmpty() || unsure(name) || xnLabelBeyondAscii(name))
            return std::nullopt;
        const auto mapped = readBack(ace);
        if (!mapped || unsure(*mapped))
            return std::nullopt;
        return ace.toStdString();
    });
}

void keepHostsAsWritten()
{
    static const bool kept = [] {
        QUrl::setIdnWhitelist({});
        return true;
    }();
    (void)kept;
}

bool handedOnAsWritten(std::string_view asciiAddress)
{
    const auto address = web_address::resourceAddress(asciiAddress);
    if (!address)
        return false;
    // the address as the engine writes it, handed over as Qt hands the engine's addresses on
    keepHostsAsWritten();
    const std::string written = address->scheme + "://" + address->host + (address->closingDot ? "." : "") + ":"
        + std::to_string(address->port) + address->path;
    const QUrl handed = QUrl::fromEncoded(QByteArray::fromStdString(written));
    return isRedirectAddress(handed.toString(QUrl::FullyEncoded).toStdString(), asciiAddress);
}

} // namespace webview_flow
