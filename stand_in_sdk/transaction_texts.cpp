/*
 * Builds the texts that pushed transactions and display messages carry when the command brings
 * none of its own. sampleTransaction chooses a payment sample by format name and puts the caller's
 * id into it; displayMessageText assembles its text from the parts given. The JSON library does
 * the quoting, so ids and titles may contain quotation marks.
 */
#include "transaction_texts.h"

#include <nlohmann/json.hpp>

namespace stand_in {

namespace {

using Json = nlohmann::json;

std::string oldFormat(const std::string& id)
{
    // In nlohmann's brace lists, a list made up only of pairs that start with a string becomes an
    // object; Json::array states that a list is meant. The amount is held as digits plus a
    // precision: 12345 with precision 2 is 123.45, the sum the other samples spell out.
    const Json text{
        {"transactionid", id},
        {"introduction1_en", "Please confirm the following payment"},
        {"authorizationHeader_en", "Payment order"},
        {"authorizationData_en",
         Json::array({Json{{"key", "Recipient"}, {"valueText", "Demo Shop Ltd"}},
                      Json{{"key", "Order date"},
                           {"valueText", ""},
                           {"valueDate", {{"yetAnotherDate", "2026-12-14T10:20:30.000Z"}}}}})},
        {"dataSummary_en",
         Json::array({Json{{"key", "Amount"}, {"valueAmount", {{"value", "12345"}, {"precision", 2}, {"currency", "EUR"}}}},
                      Json{{"key", "IBAN"}, {"valueText", "CH93 0076 2011 6238 5295 7"}}})},
    };
    return text.dump();
}

Json languages(const std::string& english, const std::string& german)
{
    // One entry for each language the new format lists as supported; callers add fonts, colours or
    // a priority to the returned object.
    return Json{{"en", english}, {"de", german}};
}

std::string newFormat(const std::string& id)
{
    Json title = languages("Amount", "Betrag");
    title["fontSize"] = 14.0;
    title["fontColor"] = "#394253";
    Json amount = languages("123.45", "123,45");
    amount["priority"] = 1;
    amount["fontSize"] = 18.0;
    amount["fontColor"] = "#1A7F37";
    Json recipientTitle = languages("Recipient", "Empfänger");
    Json recipient = languages("Demo Shop Ltd", "Demo Shop AG");
    // This colour has eight digits and no number sign, unlike the others in the sample, so both
    // spellings reach the application.
    recipient["fontColor"] = "FF394253";
    const Json inner{
        {"metadata",
         {{"version", 1},
          {"supportedLanguages", Json::array({"en", "de"})},
          {"defaultLanguage", "en"},
          {"transactionId", id},
          {"transactionTemplateType", "payment"},
          {"templateBackgroundColor", "#FFFFFF"}}},
        {"functionality",
         {{"expandableCount", 2},
          {"button", {{"accept", {{"value", languages("Confirm", "Bestätigen")}}},
                      {"decline", {{"value", languages("Decline", "Ablehnen")}}}}},
          {"pageHeader", {{"value", languages("Confirm payment", "Zahlung bestätigen")}}}}},
        {"data",
         Json::array({Json{{"type", "amount"},
                           {"title", title},
                           {"value", amount},
                           {"prefix", languages("EUR", "EUR")},
                           {"priority", 1}},
                      Json{{"type", "text"}, {"title", recipientTitle}, {"value", recipient}, {"priority", 2}}})},
    };
    // The sample is wrapped once more, so its list of fields sits under data inside data.
    return Json{{"data", inner}}.dump();
}

} // namespace

// An unknown format gives no value, which pushTransaction turns into a refusal.
std::optional<std::string> sampleTransaction(const std::string& format, const std::string& transactionId)
{
    if (format == "old")
        return oldFormat(transactionId);
    if (format == "new")
        return newFormat(transactionId);
    if (format == "plain")
        // the plain format's bold marker is the two characters backslash and b, paired
        return "Please confirm the payment of \\bEUR 123.45\\b to \\bDemo Shop Ltd\\b (" + transactionId + ").";
    return std::nullopt;
}

std::string displayMessageText(const std::string& title, const std::string& nonce, const std::string& instruction,
                               int64_t timeout)
{
    // The result only resembles JSON: the keys have no quotation marks, so a strict parser rejects
    // it. The three texts are quoted and escaped by dump, and the time-out is a bare number, as in
    // {title: "Login request", ..., timeout: 60}. dump throws if a text is not valid UTF-8.
    return "{title: " + Json(title).dump() + ", nonce: " + Json(nonce).dump() + ", instruction: "
           + Json(instruction).dump() + ", timeout: " + std::to_string(timeout) + "}";
}

} // namespace stand_in
