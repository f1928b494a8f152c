#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "jov/models/confirmation_token_model.h"
#include "jov/models/transaction_new_format_json_model.h"

namespace jov {

// The format of the last parsed transaction text.
enum class Status { oldFormat, newFormat, plainText };

std::string toString(Status status); // "Status.oldFormat"

// An empty record that the presentation attaches to the parser; it changes no result.
struct TransactionDataModel
{
};

// Decides which of the three formats a transaction text has, keeps the model of the
// last one read, and answers the presentation's questions about its rows. One
// instance serves the whole process (instance()); it lives on the UI thread.
class TransactionJsonParser
{
public:
    using LocaleProvider = std::function<std::string()>;

    static constexpr uint32_t kDefaultRowColour = 0xFF394253;

    // The locale name is read at every parse ("de_DE" chooses German texts).
    explicit TransactionJsonParser(LocaleProvider localeProvider = systemLocaleName);

    static TransactionJsonParser& instance();
    // The platform's locale name without encoding or modifier ("de_DE" of "de_DE.UTF-8").
    static std::string systemLocaleName();

    // True for the old or the new JSON format; false (plain text) otherwise. Never throws.
    bool fetchAndParseJson(std::string_view text);
    // Fills the model of the current format from the object; throws FormatError.
    void parseJsonForConfirmation(const nlohmann::json& object);
    // Forgets both models and the decoded object; the format and locale stay.
    void resetData();

    Status format() const { return m_format; }
    const std::optional<nlohmann::json>& jsonMap() const { return m_jsonMap; }
    const std::string& localeName() const { return m_localeName; }
    const std::optional<TokenConfirmationTransaction>& tokenConfirmationTransaction() const
    {
        return m_tokenConfirmationTransaction;
    }
    const std::optional<TransactionNewFormatJsonModel>& newFormatModel() const { return m_newFormatModel; }
    void attachTransactionDataModel(TransactionDataModel* model) { m_transactionDataModel = model; }

    std::string getHeaderString() const;
    std::string getSubTitleString() const;

    // Rows in display order: old format, authorisation rows then summary rows; new
    // format, one per data entry; plain text, none. Out-of-range rows read as empty.
    int rowCount() const;
    std::string getKeyTextFromFinalArray(int row) const;
    std::string getValueTextFromFinalArray(int row) const;
    uint32_t getFontColour(int row) const;
    double getFontSize(int row) const;

    std::string getValueTextFromAuthData(int index) const;
    std::string getValueForDataSummary(int index) const;
    // The written date of an authorisation row; the date text as it stands when it
    // does not read, empty without a date.
    std::string getSubData(int index) const;

    static uint32_t getColorFromString(std::string_view text);

private:
    bool german() const { return m_localeName == "de_DE"; }
    const Data* newRow(int row) const;

    LocaleProvider m_localeProvider;
    Status m_format = Status::oldFormat;
    std::optional<nlohmann::json> m_jsonMap;
    std::string m_localeName;
    std::optional<TokenConfirmationTransaction> m_tokenConfirmationTransaction;
    std::optional<TransactionNewFormatJsonModel> m_newFormatModel;
    TransactionDataModel* m_transactionDataModel = nullptr;
};

} // namespace jov
