/*
 * Classifies a transaction text as old format, new format or plain text, and answers questions
 * about its rows from the model it decoded. A parse first sets the locale, the decoded object and
 * the format, then fills the model that matches the format. Most getters choose by that format, so
 * they describe the last parse and belong after it. A missing model or a row out of range gives an
 * empty or default result, not an error.
 */
#include "jov/utils/transaction_json_parser.h"

#include <cstdlib>
#include <vector>

#include "jov/models/format_error.h"
#include "jov/utils/json_limits.h"
#include "jov/utils/transaction_value_format.h"

namespace jov {

namespace {

// Whether the word occurs in a key, at any depth. Only the keys name the format: the
// texts are the customer's (a note, a recipient's name) and say nothing about it.
// Iterative, so the depth of the text costs no stack.
bool keyContainsWord(const nlohmann::json& root, std::string_view word)
{
    // Holds pointers into the tree, which stay valid because root is not changed during the
    // search.
    std::vector<const nlohmann::json*> pending{&root};
    while (!pending.empty()) {
        const nlohmann::json* node = pending.back();
        pending.pop_back();
        if (node->is_object()) {
            for (const auto& [key, value] : node->items()) {
                // Part of a key is enough: "metadataVersion" also matches "metadata".
                if (key.find(word) != std::string::npos)
                    return true;
                pending.push_back(&value);
            }
        } else if (node->is_array()) {
            for (const auto& value : *node)
                pending.push_back(&value);
        }
    }
    return false;
}

} // namespace

std::string toString(Status status)
{
    switch (status) {
    case Status::oldFormat:
        return "Status.oldFormat";
    case Status::newFormat:
        return "Status.newFormat";
    case Status::plainText:
        return "Status.plainText";
    }
    return {};
}

TransactionJsonParser::TransactionJsonParser(LocaleProvider localeProvider)
    : m_localeProvider(std::move(localeProvider))
{
}

TransactionJsonParser& TransactionJsonParser::instance()
{
    // Created on the first call and kept until the process ends, so all callers share the last
    // parsed transaction.
    static TransactionJsonParser parser;
    return parser;
}

std::string TransactionJsonParser::systemLocaleName()
{
    // The POSIX order of precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. An empty
    // variable counts as unset.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            std::string name(value);
            // Without a dot or an at sign the search gives npos, and substr keeps the whole name.
            return name.substr(0, name.find_first_of(".@"));
        }
    }
    return "en_US";
}

bool TransactionJsonParser::fetchAndParseJson(std::string_view text)
{
    // Read before decoding, so the locale is current even when the text turns out to be plain.
    m_localeName = m_localeProvider ? m_localeProvider() : std::string();
    try {
        nlohmann::json decoded = parseJsonLimited(text);
        if (!decoded.is_object())
            throw FormatError("the text is not an object");
        m_jsonMap = std::move(decoded);
        // The format has to be set before parseJsonForConfirmation, which picks the model by it.
        // The search covers the whole object, including what lies outside "data".
        m_format = keyContainsWord(*m_jsonMap, "metadata") ? Status::newFormat : Status::oldFormat;
        // The fields may lie in a "data" envelope or directly at the top; a null "data" counts as
        // no envelope.
        const auto envelope = m_jsonMap->find("data");
        if (envelope != m_jsonMap->end() && !envelope->is_null()) {
            if (!envelope->is_object())
                throw FormatError("\"data\" is not an object");
            parseJsonForConfirmation(*envelope);
        } else {
            parseJsonForConfirmation(*m_jsonMap);
        }
        return true;
    } catch (const std::exception&) {
        // Any failure above, from bad JSON to a model that does not fit, makes the text plain.
        // Models of an earlier parse stay until resetData, but the getters that check the format
        // pass them over.
        m_format = Status::plainText;
        return false;
    }
}

void TransactionJsonParser::parseJsonForConfirmation(const nlohmann::json& object)
{
    // Only the model of the current format is replaced; for plain text nothing is filled.
    if (m_format == Status::oldFormat)
        m_tokenConfirmationTransaction = TokenConfirmationTransaction::fromJson(object);
    else if (m_format == Status::newFormat)
        m_newFormatModel = TransactionNewFormatJsonModel::fromJson(object);
}

void TransactionJsonParser::resetData()
{
    m_tokenConfirmationTransaction.reset();
    m_newFormatModel.reset();
    m_jsonMap.reset();
}

std::string TransactionJsonParser::getHeaderString() const
{
    switch (m_format) {
    case Status::oldFormat:
        return m_tokenConfirmationTransaction ? m_tokenConfirmationTransaction->authorizationHeader_en : "";
    case Status::newFormat: {
        // Each level is optional, so the chain is checked from the outside in before the value is
        // read.
        if (!m_newFormatModel || !m_newFormatModel->functionality || !m_newFormatModel->functionality->pageHeader ||
            !m_newFormatModel->functionality->pageHeader->value)
            return {};
        const ButtonValue& header = *m_newFormatModel->functionality->pageHeader->value;
        // Only the exact name de_DE selects German; de_AT, for instance, gets the English text.
        return german() ? header.de : header.en;
    }
    case Status::plainText:
        break;
    }
    return {};
}

std::string TransactionJsonParser::getSubTitleString() const
{
    if (m_format == Status::oldFormat)
        return m_tokenConfirmationTransaction ? m_tokenConfirmationTransaction->introduction1_en : "";
    // The new format repeats its header as the subtitle; plain text gets an empty one.
    return getHeaderString();
}

int TransactionJsonParser::rowCount() const
{
    if (m_format == Status::oldFormat && m_tokenConfirmationTransaction)
        return static_cast<int>(m_tokenConfirmationTransaction->authorizationData_en.size() +
                                m_tokenConfirmationTransaction->dataSummary_en.size());
    if (m_format == Status::newFormat && m_newFormatModel)
        return static_cast<int>(m_newFormatModel->data.size());
    return 0;
}

const Data* TransactionJsonParser::newRow(int row) const
{
    // A negative row is ruled out before the cast, which would turn it into a huge index.
    if (m_format != Status::newFormat || !m_newFormatModel || row < 0 ||
        static_cast<size_t>(row) >= m_newFormatModel->data.size())
        return nullptr;
    // The pointer leads into the model, so it must not be kept across a parse or resetData.
    return &m_newFormatModel->data[static_cast<size_t>(row)];
}

std::string TransactionJsonParser::getKeyTextFromFinalArray(int row) const
{
    if (m_format == Status::oldFormat && m_tokenConfirmationTransaction && row >= 0) {
        const auto& auth = m_tokenConfirmationTransaction->authorizationData_en;
        const auto& summary = m_tokenConfirmationTransaction->dataSummary_en;
        const auto i = static_cast<size_t>(row);
        if (i < auth.size())
            return auth[i].key;
        // With 2 authorisation rows and 3 summary rows, row 3 is summary row 1. Here i is at least
        // auth.size(), so the unsigned subtraction cannot wrap.
        if (i - auth.size() < summary.size())
            return summary[i - auth.size()].key;
        return {};
    }
    const Data* data = newRow(row);
    if (!data || !data->title)
        return {};
    return german() ? data->title->de : data->title->en;
}

std::string TransactionJsonParser::getValueTextFromFinalArray(int row) const
{
    if (m_format == Status::oldFormat && m_tokenConfirmationTransaction && row >= 0) {
        const auto authCount = static_cast<int>(m_tokenConfirmationTransaction->authorizationData_en.size());
        // Splits the rows at the same place as the key lookup, so a row's key and value belong
        // together.
        return row < authCount ? getValueTextFromAuthData(row) : getValueForDataSummary(row - authCount);
    }
    const Data* data = newRow(row);
    if (!data)
        return {};
    // An amount puts the prefix behind the value: value 12.50 with prefix EUR reads "12.50 EUR".
    // The space is written even if a part is missing.
    if (data->type == "amount") {
        std::string value = data->value ? (german() ? data->value->de : data->value->en) : std::string();
        return value + " " + (data->prefix ? data->prefix->en : std::string());
    }
    return data->value ? data->value->en : std::string();
}

std::string TransactionJsonParser::getValueTextFromAuthData(int index) const
{
    if (!m_tokenConfirmationTransaction || index < 0 ||
        static_cast<size_t>(index) >= m_tokenConfirmationTransaction->authorizationData_en.size())
        return {};
    const auto& row = m_tokenConfirmationTransaction->authorizationData_en[static_cast<size_t>(index)];
    // A row without a text of its own shows its date instead.
    return row.valueText.empty() ? getSubData(index) : row.valueText;
}

std::string TransactionJsonParser::getSubData(int index) const
{
    if (!m_tokenConfirmationTransaction || index < 0 ||
        static_cast<size_t>(index) >= m_tokenConfirmationTransaction->authorizationData_en.size())
        return {};
    const auto& date = m_tokenConfirmationTransaction->authorizationData_en[static_cast<size_t>(index)].valueDate;
    if (!date)
        return {};
    return formatTransactionDate(date->yetAnotherDate).value_or(date->yetAnotherDate);
}

std::string TransactionJsonParser::getValueForDataSummary(int index) const
{
    if (!m_tokenConfirmationTransaction || index < 0 ||
        static_cast<size_t>(index) >= m_tokenConfirmationTransaction->dataSummary_en.size())
        return {};
    const DataSummary& row = m_tokenConfirmationTransaction->dataSummary_en[static_cast<size_t>(index)];
    // The key has to be exactly "Amount" for the row to be formatted as money.
    if (row.key != "Amount")
        return row.valueText;
    // Empty digits cannot be formatted, so this gives an empty symbol, a space and "Number too
    // large".
    if (!row.valueAmount)
        return formatAmountText("", "", 0);
    return formatAmountText(row.valueAmount->currency, row.valueAmount->value, row.valueAmount->precision);
}

uint32_t TransactionJsonParser::getFontColour(int row) const
{
    if (m_format != Status::newFormat)
        return kDefaultRowColour;
    const Data* data = newRow(row);
    // A new-format row without a readable colour gives 0, not kDefaultRowColour.
    return getColorFromString(data && data->value ? data->value->fontColor : std::string());
}

double TransactionJsonParser::getFontSize(int row) const
{
    // newRow is null outside the new format, so rows of the other formats have size 0.0.
    const Data* data = newRow(row);
    return data && data->value ? data->value->fontSize : 0.0;
}

uint32_t TransactionJsonParser::getColorFromString(std::string_view text)
{
    return colorFromString(text);
}

} // namespace jov
