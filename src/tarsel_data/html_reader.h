#pragma once

#include "html_select/html_document.h"
#include "tarsel_data/page_config_model.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarsel_data {

using html_select::checkUtf8;
using html_select::HtmlDocument;

// An answer's body as bytes; absent when the answer had none.
using Body = std::optional<std::string>;
// An answer's headers as the server sent them; either part may be absent, and the whole
// list is absent when the answer had none.
using Header = std::pair<std::optional<std::string>, std::optional<std::string>>;
using Headers = std::optional<std::vector<Header>>;

// The two time-outs of a device confirmation, as the page writes them.
struct PoolerTimeoutModel
{
    std::optional<std::string> transactionTimeout;
    std::optional<std::string> deviceTimeout;
    bool operator==(const PoolerTimeoutModel&) const = default;
};

// What the answer to an "errJson" lookup holds: no error element, a readable record, or an
// element whose value cannot be read (which the protocol counts as a failed step).
struct ErrorElement
{
    bool present = false;
    std::optional<JsonErrorModel> record;
};

// Stateless readers of the bank's login pages. Each takes a parsed page (parse a body once
// with HtmlDocument when several readers look at it) or a body, which it parses itself
// (raising common::FormatException on invalid UTF-8). The readers raise common errors for
// pages that lack what they must have; the protocol turns every raised error into a failure.
namespace html_reader {

// The "action" of the first form, as written; absent without an attribute. No form:
// common::IndexError.
[[nodiscard]] std::optional<std::string> parseActionUrl(const HtmlDocument& page);
[[nodiscard]] std::optional<std::string> parseActionUrl(const Body& body);

[[nodiscard]] ErrorElement findErrorJson(const HtmlDocument& page);
// The error record; absent when the page has none or it cannot be read.
[[nodiscard]] std::optional<JsonErrorModel> parseErrorJson(const Body& body);

// The "value" of the first element of class "tarselData"; absent without a value. No such
// element: common::StateError.
[[nodiscard]] std::optional<std::string> parseJsonFromHttpResponse(const HtmlDocument& page);
[[nodiscard]] std::optional<std::string> parseJsonFromHttpResponse(const Body& body);

[[nodiscard]] bool shouldSetLoader(const HtmlDocument& page);
[[nodiscard]] bool shouldSetLoader(const Body& body);
[[nodiscard]] bool isLetterFlowSuccess(const HtmlDocument& page);
[[nodiscard]] bool isLetterFlowSuccess(const Body& body);

// The entries of class "device-list", in page order; an entry that lacks one of its parts
// raises common::StateError and no partial list is returned.
[[nodiscard]] std::vector<TarselDeviceModel> extractDeviceList(const HtmlDocument& page);
[[nodiscard]] std::vector<TarselDeviceModel> extractDeviceList(const Body& body);

// The inputs "deviceTimeout" and "transactionTimeout"; an input without a value raises
// common::StateError; a later input of the same name wins.
[[nodiscard]] PoolerTimeoutModel getPoolerTimeoutValue(const HtmlDocument& page);

// The inner HTML of the first "refId" element. None: common::IndexError.
[[nodiscard]] std::optional<std::string> getRefId(const HtmlDocument& page);
[[nodiscard]] std::optional<std::string> getRefId(const Body& body);

// The address without its query parameter "session_code". Not an address:
// common::FormatException.
[[nodiscard]] std::string removeQueryParameter(const std::string& address);

// The id posted for a device entry whose onclick handler is `action`: the digits of the
// handler's first argument ("choose(12, 'x3')" gives "12").
[[nodiscard]] std::string deviceIdFromAction(std::string_view action);

} // namespace html_reader
} // namespace tarsel_data
