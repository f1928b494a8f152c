#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The newer transaction text: metadata, functionality and data rows with English and
// German texts, fonts and colours. Readers throw FormatError on a value of the wrong
// JSON type; writers give the keys back in reading order.
namespace jov {

#define JOV_RECORD(Name)                                                                                       \
    static Name fromJson(const nlohmann::json& object);                                                       \
    nlohmann::ordered_json toJson() const;                                                                     \
    bool operator==(const Name&) const = default

struct Metadata
{
    int64_t version = 0;
    std::vector<std::string> supportedLanguages;
    std::string defaultLanguage;
    std::string transactionId;
    std::string transactionTemplateType;
    std::string templateBackgroundColor;
    JOV_RECORD(Metadata);
};

struct ButtonValue
{
    std::string en;
    std::string de;
    JOV_RECORD(ButtonValue);
};

// Also the shape of the page header.
struct Accept
{
    std::optional<ButtonValue> value;
    JOV_RECORD(Accept);
};

struct Button
{
    std::optional<Accept> accept;
    std::optional<Accept> decline;
    JOV_RECORD(Button);
};

struct Platforms
{
    std::string android;
    std::string ios;
    JOV_RECORD(Platforms);
};

struct DataToSend
{
    std::string referrer;
    std::string key;
    JOV_RECORD(DataToSend);
};

struct RedirectAfterTransaction
{
    std::optional<Platforms> platforms;
    std::optional<DataToSend> dataToSend;
    JOV_RECORD(RedirectAfterTransaction);
};

struct Functionality
{
    int64_t expandableCount = 0;
    std::optional<Button> button;
    std::optional<Accept> pageHeader;
    std::optional<RedirectAfterTransaction> redirectAfterTransaction;
    JOV_RECORD(Functionality);
};

struct Title
{
    std::string en;
    std::string de;
    double fontSize = 0.0;
    std::string fontColor;
    JOV_RECORD(Title);
};

struct Value
{
    std::string en;
    std::string de;
    int64_t priority = 0;
    double fontSize = 0.0;
    std::string fontColor;
    JOV_RECORD(Value);
};

struct Data
{
    std::string type;
    std::optional<Title> title;
    std::optional<Value> value;
    std::optional<Title> prefix;
    int64_t priority = 0;
    std::string bgColor;
    JOV_RECORD(Data);
};

struct TransactionNewFormatJsonModel
{
    std::optional<Metadata> metadata;
    std::optional<Functionality> functionality;
    std::vector<Data> data; // required in the text
    JOV_RECORD(TransactionNewFormatJsonModel);
};

#undef JOV_RECORD

} // namespace jov
