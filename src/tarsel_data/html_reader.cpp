/*
 * Picks the values the login flow needs out of the bank's pages: form targets, error records,
 * device entries, time-outs and reference ids; it also rebuilds an address without its session
 * parameter. The overloads taking a page select elements through HtmlDocument and copy what they
 * find into strings. The overloads taking a body deal with an absent body first, then parse it
 * into a temporary page and hand that to the page overload. No state is kept between calls, so the
 * readers may run in any order.
 */
#include "tarsel_data/html_reader.h"

#include "common/errors.h"
#include "web_address/encoding.h"
#include "web_address/url.h"

#include <algorithm>

namespace tarsel_data::html_reader {
namespace {

// Compares with six ASCII characters only, so the result does not depend on the C locale, and the
// bytes of a multi-byte UTF-8 character never count as blank; a no-break space therefore stays.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string trim(std::string_view text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return std::string(text.substr(start, end - start));
}

// A missing child raises StateError instead of giving null, so extractDeviceList can nest these
// calls without checks in between. `what` only completes the error text.
xmlNode* childAt(const xmlNode* element, std::size_t index, const char* what)
{
    const std::vector<xmlNode*> children = HtmlDocument::elementChildren(element);
    if (index >= children.size())
        throw common::StateError(std::string("Device entry without its ") + what);
    return children[index];
}

} // namespace

std::optional<std::string> parseActionUrl(const HtmlDocument& page)
{
    xmlNode* form = page.selectFirst("form");
    if (!form)
        throw common::IndexError("forms", 0, 0);
    return HtmlDocument::attribute(form, "action");
}

std::optional<std::string> parseActionUrl(const Body& body)
{
    if (!body)
        return std::nullopt;
    // The temporary page lives until the called reader has returned. The result is a copied
    // string, so it does not point into the freed tree.
    return parseActionUrl(HtmlDocument(*body));
}

ErrorElement findErrorJson(const HtmlDocument& page)
{
    xmlNode* element = page.selectFirst("#errJson");
    if (!element)
        return {};
    // Presence is settled before parsing, so every failure below still returns present = true
    // without a record, which differs from a page that has no error element.
    ErrorElement found{true, std::nullopt};
    try {
        // An element without a value is parsed as empty text, which is not valid JSON, so it ends
        // in the first handler. Valid JSON that is no object, such as 7, leaves the record absent
        // without an exception.
        const Json value = Json::parse(HtmlDocument::attribute(element, "value").value_or(std::string()));
        if (value.is_object())
            found.record = JsonErrorModel::fromJson(value);
    } catch (const Json::exception&) {
    } catch (const JsonTypeError&) {
    }
    return found;
}

std::optional<JsonErrorModel> parseErrorJson(const Body& body)
{
    if (!body)
        return std::nullopt;
    return findErrorJson(HtmlDocument(*body)).record;
}

std::optional<std::string> parseJsonFromHttpResponse(const HtmlDocument& page)
{
    // The HTML parsing rules move every such element into the body, so the whole page is searched.
    xmlNode* element = page.selectFirst(".tarselData");
    if (!element)
        throw common::StateError("No element");
    return HtmlDocument::attribute(element, "value");
}

std::optional<std::string> parseJsonFromHttpResponse(const Body& body)
{
    if (!body)
        return std::nullopt;
    return parseJsonFromHttpResponse(HtmlDocument(*body));
}

bool shouldSetLoader(const HtmlDocument& page)
{
    return page.selectFirst("#selvard-loader-form") != nullptr;
}

bool shouldSetLoader(const Body& body)
{
    return body && shouldSetLoader(HtmlDocument(*body));
}

bool isLetterFlowSuccess(const HtmlDocument& page)
{
    return page.selectFirst("#selvard-letter-form") != nullptr;
}

bool isLetterFlowSuccess(const Body& body)
{
    return body && isLetterFlowSuccess(HtmlDocument(*body));
}

std::string deviceIdFromAction(std::string_view action)
{
    // Only the handler's first argument names the device; digits in later arguments
    // (a label, a counter) must not be glued onto it.
    std::string_view argument = action;
    if (const std::size_t open = action.find('('); open != std::string_view::npos) {
        argument = action.substr(open + 1);
        // find gives npos, the largest size_t, for a missing character, so min picks the nearer
        // delimiter that exists; with neither, the rest of the text stays. For "f(7)" the argument
        // is "7".
        argument = argument.substr(0, std::min(argument.find(','), argument.find(')')));
    }
    std::string id;
    for (const char c : argument) {
        if (c >= '0' && c <= '9')
            id += c;
    }
    return id;
}

std::vector<TarselDeviceModel> extractDeviceList(const HtmlDocument& page)
{
    std::vector<TarselDeviceModel> devices;
    for (const xmlNode* entry : page.select(".device-list")) {
        const std::optional<std::string> action = HtmlDocument::attribute(entry, "onclick");
        if (!action)
            throw common::StateError("Device entry without onclick");
        TarselDeviceModel device;
        const std::optional<std::string> image = HtmlDocument::attribute(childAt(entry, 0, "picture"), "src");
        if (!image)
            throw common::StateError("Device entry without a picture address");
        device.imageUrl = *image;
        // The innermost call runs first: the entry's second child, then its first child, then that
        // one's first child. An additional wrapper element in the page would shift this path.
        const xmlNode* titleElement =
            childAt(childAt(childAt(entry, 1, "title"), 0, "title"), 0, "title");
        device.title = trim(HtmlDocument::textContent(titleElement));
        if (const xmlNode* description = page.selectFirstWithin(entry, ".dev-desc"))
            device.description = trim(HtmlDocument::textContent(description));
        // The match is case-sensitive and covers the whole handler text. "Card" is tested first,
        // so a handler holding both words counts as a credit card. These two types get fixed ids
        // instead of digits.
        if (action->find("Card") != std::string::npos) {
            device.type = TarselDeviceType::creditCard;
            device.id = "debitCard";
        } else if (action->find("Letter") != std::string::npos) {
            device.type = TarselDeviceType::letter;
            device.id = "letter";
        } else {
            device.type = TarselDeviceType::device;
            device.id = deviceIdFromAction(*action);
        }
        devices.push_back(std::move(device));
    }
    return devices;
}

std::vector<TarselDeviceModel> extractDeviceList(const Body& body)
{
    if (!body)
        return {};
    return extractDeviceList(HtmlDocument(*body));
}

PoolerTimeoutModel getPoolerTimeoutValue(const HtmlDocument& page)
{
    PoolerTimeoutModel timeouts;
    for (const xmlNode* input : page.select("input[name]")) {
        const std::optional<std::string> name = HtmlDocument::attribute(input, "name");
        // An absent optional is unequal to both texts, so past this test `name` holds one of them
        // and can be dereferenced.
        if (name != "deviceTimeout" && name != "transactionTimeout")
            continue;
        std::optional<std::string> value = HtmlDocument::attribute(input, "value");
        if (!value)
            throw common::StateError("Time-out input without a value");
        (*name == "deviceTimeout" ? timeouts.deviceTimeout : timeouts.transactionTimeout) = std::move(value);
    }
    return timeouts;
}

std::optional<std::string> getRefId(const HtmlDocument& page)
{
    xmlNode* element = page.selectFirst("refId");
    if (!element)
        throw common::IndexError("refId", 0, 0);
    return HtmlDocument::innerHtml(element);
}

std::optional<std::string> getRefId(const Body& body)
{
    if (!body)
        return std::nullopt;
    return getRefId(HtmlDocument(*body));
}

std::string removeQueryParameter(const std::string& address)
{
    web_address::Url url = web_address::Url::parse(address);
    if (!url.query)
        return url.toString();
    // One value per name, the last one winning at the first one's place.
    std::vector<std::pair<std::string, std::string>> parameters;
    // `query` and its pieces are views into url.query, which must stay unchanged until the loop
    // has ended; it is assigned only after the rebuilding.
    std::string_view query = *url.query;
    while (!query.empty()) {
        const std::size_t end = std::min(query.find('&'), query.size());
        const std::string_view piece = query.substr(0, end);
        query = end < query.size() ? query.substr(end + 1) : std::string_view();
        if (piece.empty())
            continue;
        const std::size_t equals = piece.find('=');
        // Without "=", substr(0, npos) takes the whole piece, so "flag" becomes a name with an
        // empty value and is written back as "flag=".
        std::string name = web_address::queryDecode(piece.substr(0, equals));
        std::string value =
            equals == std::string_view::npos ? std::string() : web_address::queryDecode(piece.substr(equals + 1));
        // Names are compared after decoding, so differently escaped spellings of one name fall
        // together. "a=1&session_code=x&b=2&a=3" ends as "a=3&b=2".
        const auto same = std::find_if(parameters.begin(), parameters.end(),
                                       [&](const auto& parameter) { return parameter.first == name; });
        if (same != parameters.end())
            same->second = std::move(value);
        else
            parameters.emplace_back(std::move(name), std::move(value));
    }
    std::string rebuilt;
    for (const auto& [name, value] : parameters) {
        if (name == "session_code")
            continue;
        rebuilt += (rebuilt.empty() ? "" : "&") + web_address::formEncode(name) + "=" + web_address::formEncode(value);
    }
    url.query = rebuilt.empty() ? std::nullopt : std::optional<std::string>(rebuilt);
    return url.toString();
}

} // namespace tarsel_data::html_reader
