/*
 * Reads the older confirmation text from parsed JSON into typed records and writes the records
 * back as ordered JSON. TokenConfirmationTransaction::fromJson is the root: it hands the row
 * readers to the shared helpers, which call them for each nested object, so a wrong type at any
 * depth throws out of the outermost call. Absent optional keys become empty strings, zero or empty
 * optionals, and the writers put these out as explicit values or null instead of dropping the key.
 */
#include "jov/models/confirmation_token_model.h"

#include "jov/models/internal/strict_json.h"

namespace jov {

namespace sj = strict_json;

ValueDate ValueDate::fromJson(const nlohmann::json& object)
{
    return {sj::text(object, "yetAnotherDate")};
}

nlohmann::ordered_json ValueDate::toJson() const
{
    // One pair inside the outer braces makes an object with one key, not an array.
    return {{"yetAnotherDate", yetAnotherDate}};
}

ValueAmount ValueAmount::fromJson(const nlohmann::json& object)
{
    // The braces fill the fields by position, so this order must match the declaration; value
    // "1250" with precision 2 stands for 12.50.
    return {sj::text(object, "value"), sj::integer(object, "precision"), sj::text(object, "currency")};
}

nlohmann::ordered_json ValueAmount::toJson() const
{
    nlohmann::ordered_json json;
    json["value"] = value;
    json["precision"] = precision;
    json["currency"] = currency;
    return json;
}

AuthorizationDataEn AuthorizationDataEn::fromJson(const nlohmann::json& object)
{
    return {sj::text(object, "key"), sj::text(object, "valueText"),
            sj::object<ValueDate>(object, "valueDate", ValueDate::fromJson)};
}

nlohmann::ordered_json AuthorizationDataEn::toJson() const
{
    nlohmann::ordered_json json;
    json["key"] = key;
    json["valueText"] = valueText;
    json["valueDate"] = sj::optionalToJson(valueDate);
    return json;
}

DataSummary DataSummary::fromJson(const nlohmann::json& object)
{
    // Members are read in table order, so the first wrongly typed key is the one reported.
    std::string key = sj::text(object, "key");
    auto amount = sj::object<ValueAmount>(object, "valueAmount", ValueAmount::fromJson);
    return {std::move(key), std::move(amount), sj::text(object, "valueText")};
}

nlohmann::ordered_json DataSummary::toJson() const
{
    nlohmann::ordered_json json;
    json["key"] = key;
    json["valueAmount"] = sj::optionalToJson(valueAmount);
    json["valueText"] = valueText;
    return json;
}

TokenConfirmationTransaction TokenConfirmationTransaction::fromJson(const nlohmann::json& object)
{
    TokenConfirmationTransaction t;
    t.transactionid = sj::text(object, "transactionid");
    t.introduction1_en = sj::text(object, "introduction1_en");
    t.authorizationHeader_en = sj::text(object, "authorizationHeader_en");
    // An absent or null list throws here, while an empty one is accepted.
    t.dataSummary_en = sj::objectList<DataSummary>(object, "dataSummary_en", DataSummary::fromJson, true);
    // Absent rows give an empty list, which toJson writes as [].
    t.authorizationData_en =
        sj::objectList<AuthorizationDataEn>(object, "authorizationData_en", AuthorizationDataEn::fromJson, false);
    return t;
}

nlohmann::ordered_json TokenConfirmationTransaction::toJson() const
{
    nlohmann::ordered_json json;
    json["transactionid"] = transactionid;
    json["introduction1_en"] = introduction1_en;
    json["authorizationHeader_en"] = authorizationHeader_en;
    json["dataSummary_en"] = sj::listToJson(dataSummary_en);
    json["authorizationData_en"] = sj::listToJson(authorizationData_en);
    return json;
}

} // namespace jov
