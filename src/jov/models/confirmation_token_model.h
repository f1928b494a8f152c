#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The older token-confirmation transaction text: a header, an introduction,
// authorisation rows and summary rows. Readers throw FormatError on a value of the
// wrong JSON type; writers give the keys back in reading order.
namespace jov {

struct ValueDate
{
    std::string yetAnotherDate; // a date and time, "2023-05-01T10:20:30.000Z"

    static ValueDate fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const ValueDate&) const = default;
};

// An amount as its digits: `value` is the amount times ten to the `precision`.
struct ValueAmount
{
    std::string value;
    int64_t precision = 0;
    std::string currency;

    static ValueAmount fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const ValueAmount&) const = default;
};

struct AuthorizationDataEn
{
    std::string key;
    std::string valueText;
    std::optional<ValueDate> valueDate;

    static AuthorizationDataEn fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const AuthorizationDataEn&) const = default;
};

struct DataSummary
{
    std::string key;
    std::optional<ValueAmount> valueAmount;
    std::string valueText;

    static DataSummary fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const DataSummary&) const = default;
};

struct TokenConfirmationTransaction
{
    std::string transactionid;
    std::string introduction1_en;
    std::string authorizationHeader_en;
    std::vector<DataSummary> dataSummary_en; // required in the text
    std::vector<AuthorizationDataEn> authorizationData_en;

    static TokenConfirmationTransaction fromJson(const nlohmann::json& object);
    nlohmann::ordered_json toJson() const;
    bool operator==(const TokenConfirmationTransaction&) const = default;
};

} // namespace jov
