/*
 * Maps the newer transaction text between parsed JSON and a tree of records.
 * TransactionNewFormatJsonModel::fromJson starts the descent: each record passes the readers of
 * its children to the shared helpers, so metadata, functionality and the data rows are built from
 * the inside out, and a FormatError at any depth abandons the whole tree. The toJson methods walk
 * the same tree and set the keys in the order they are read, which the ordered JSON type keeps.
 * Only the data list must be present; other absent keys take defaults and are written back as
 * such.
 */
#include "jov/models/transaction_new_format_json_model.h"

#include "jov/models/internal/strict_json.h"

namespace jov {

namespace sj = strict_json;
using OJson = nlohmann::ordered_json;

Metadata Metadata::fromJson(const nlohmann::json& o)
{
    Metadata m;
    // An absent version reads as 0, the same as a version given as 0.
    m.version = sj::integer(o, "version");
    // An absent list gives no languages; a single element that is not a string fails the text.
    m.supportedLanguages = sj::textList(o, "supportedLanguages");
    m.defaultLanguage = sj::text(o, "defaultLanguage");
    m.transactionId = sj::text(o, "transactionId");
    m.transactionTemplateType = sj::text(o, "transactionTemplateType");
    m.templateBackgroundColor = sj::text(o, "templateBackgroundColor");
    return m;
}

OJson Metadata::toJson() const
{
    OJson j;
    j["version"] = version;
    j["supportedLanguages"] = supportedLanguages;
    j["defaultLanguage"] = defaultLanguage;
    j["transactionId"] = transactionId;
    j["transactionTemplateType"] = transactionTemplateType;
    j["templateBackgroundColor"] = templateBackgroundColor;
    return j;
}

ButtonValue ButtonValue::fromJson(const nlohmann::json& o)
{
    std::string en = sj::text(o, "en");
    // The braces fill the fields by position. Both are strings, so swapping en and de in the
    // declaration alone would still compile and exchange the two languages.
    return {std::move(en), sj::text(o, "de")};
}

OJson ButtonValue::toJson() const
{
    OJson j;
    j["en"] = en;
    j["de"] = de;
    return j;
}

Accept Accept::fromJson(const nlohmann::json& o)
{
    // Without "value" the record still exists but holds an empty optional, so callers have two
    // levels to test: the Accept itself and its value.
    return {sj::object<ButtonValue>(o, "value", ButtonValue::fromJson)};
}

OJson Accept::toJson() const
{
    OJson j;
    j["value"] = sj::optionalToJson(value);
    return j;
}

Button Button::fromJson(const nlohmann::json& o)
{
    auto accept = sj::object<Accept>(o, "accept", Accept::fromJson);
    // Decline has the same shape as accept and shares its reader. Either button may be absent on
    // its own.
    return {std::move(accept), sj::object<Accept>(o, "decline", Accept::fromJson)};
}

OJson Button::toJson() const
{
    OJson j;
    j["accept"] = sj::optionalToJson(accept);
    j["decline"] = sj::optionalToJson(decline);
    return j;
}

Platforms Platforms::fromJson(const nlohmann::json& o)
{
    std::string android = sj::text(o, "android");
    // Filled by position as well: android first, then ios, both plain strings the compiler cannot
    // tell apart.
    return {std::move(android), sj::text(o, "ios")};
}

OJson Platforms::toJson() const
{
    OJson j;
    j["android"] = android;
    j["ios"] = ios;
    return j;
}

DataToSend DataToSend::fromJson(const nlohmann::json& o)
{
    std::string referrer = sj::text(o, "referrer");
    // The order follows the declaration, referrer before key.
    return {std::move(referrer), sj::text(o, "key")};
}

OJson DataToSend::toJson() const
{
    OJson j;
    j["referrer"] = referrer;
    j["key"] = key;
    return j;
}

RedirectAfterTransaction RedirectAfterTransaction::fromJson(const nlohmann::json& o)
{
    auto platforms = sj::object<Platforms>(o, "platforms", Platforms::fromJson);
    // Each half is optional, so a redirect may arrive with platforms and no data to send, or the
    // reverse.
    return {std::move(platforms), sj::object<DataToSend>(o, "dataToSend", DataToSend::fromJson)};
}

OJson RedirectAfterTransaction::toJson() const
{
    OJson j;
    j["platforms"] = sj::optionalToJson(platforms);
    j["dataToSend"] = sj::optionalToJson(dataToSend);
    return j;
}

Functionality Functionality::fromJson(const nlohmann::json& o)
{
    Functionality f;
    // No range is checked beyond int64_t: a negative count passes through to the caller.
    f.expandableCount = sj::integer(o, "expandableCount");
    f.button = sj::object<Button>(o, "button", Button::fromJson);
    // The header comes as {"value": {"en": ..., "de": ...}}, the shape Accept already reads.
    f.pageHeader = sj::object<Accept>(o, "pageHeader", Accept::fromJson);
    f.redirectAfterTransaction =
        sj::object<RedirectAfterTransaction>(o, "redirectAfterTransaction", RedirectAfterTransaction::fromJson);
    return f;
}

OJson Functionality::toJson() const
{
    OJson j;
    j["expandableCount"] = expandableCount;
    j["button"] = sj::optionalToJson(button);
    j["pageHeader"] = sj::optionalToJson(pageHeader);
    j["redirectAfterTransaction"] = sj::optionalToJson(redirectAfterTransaction);
    return j;
}

Title Title::fromJson(const nlohmann::json& o)
{
    Title t;
    t.en = sj::text(o, "en");
    t.de = sj::text(o, "de");
    // Accepts 14 as well as 14.5. As it is held as a double, 14 is written back as 14.0.
    t.fontSize = sj::number(o, "fontSize");
    t.fontColor = sj::text(o, "fontColor");
    return t;
}

OJson Title::toJson() const
{
    OJson j;
    j["en"] = en;
    j["de"] = de;
    j["fontSize"] = fontSize;
    j["fontColor"] = fontColor;
    return j;
}

Value Value::fromJson(const nlohmann::json& o)
{
    Value v;
    v.en = sj::text(o, "en");
    v.de = sj::text(o, "de");
    // Must be a JSON integer, unlike fontSize below: a priority of 1.0 fails the text.
    v.priority = sj::integer(o, "priority");
    v.fontSize = sj::number(o, "fontSize");
    v.fontColor = sj::text(o, "fontColor");
    return v;
}

OJson Value::toJson() const
{
    OJson j;
    j["en"] = en;
    j["de"] = de;
    j["priority"] = priority;
    j["fontSize"] = fontSize;
    j["fontColor"] = fontColor;
    return j;
}

Data Data::fromJson(const nlohmann::json& o)
{
    Data d;
    d.type = sj::text(o, "type");
    d.title = sj::object<Title>(o, "title", Title::fromJson);
    d.value = sj::object<Value>(o, "value", Value::fromJson);
    // A prefix has the fields of a title, so it uses the same reader; a row without one keeps an
    // empty optional.
    d.prefix = sj::object<Title>(o, "prefix", Title::fromJson);
    // This is the row's own priority, separate from the one inside its value. Rows stay in the
    // order of the text; nothing here sorts by it.
    d.priority = sj::integer(o, "priority");
    d.bgColor = sj::text(o, "bgColor");
    return d;
}

OJson Data::toJson() const
{
    OJson j;
    j["type"] = type;
    j["title"] = sj::optionalToJson(title);
    j["value"] = sj::optionalToJson(value);
    j["prefix"] = sj::optionalToJson(prefix);
    j["priority"] = priority;
    j["bgColor"] = bgColor;
    return j;
}

TransactionNewFormatJsonModel TransactionNewFormatJsonModel::fromJson(const nlohmann::json& o)
{
    TransactionNewFormatJsonModel m;
    m.metadata = sj::object<Metadata>(o, "metadata", Metadata::fromJson);
    m.functionality = sj::object<Functionality>(o, "functionality", Functionality::fromJson);
    // An absent or null list throws, so JSON without "data" is not taken for this format; an empty
    // list is accepted.
    m.data = sj::objectList<Data>(o, "data", Data::fromJson, true);
    return m;
}

OJson TransactionNewFormatJsonModel::toJson() const
{
    OJson j;
    // An empty optional is written as null, and reading that null gives an empty optional again.
    j["metadata"] = sj::optionalToJson(metadata);
    j["functionality"] = sj::optionalToJson(functionality);
    j["data"] = sj::listToJson(data);
    return j;
}

} // namespace jov
