#pragma once

#include "common/config_record.h"
#include "common/errors.h"

#include <string>
#include <string_view>

// The branded flow's page configuration records are field records (common/config_record.h)
// under the pages' own rules. A record lists each JSON key, the field name its text form
// shows and the member, in declaration order:
//
//     template <typename Visit>
//     static void fields(Visit&& visit)
//     {
//         visit("formDisplayTitle", "loaderTitle", &CancelTransactionLoaderModel::loaderTitle);
//     }
//
// Every member is a std::optional: a key that is missing or null leaves it absent, and
// toJson writes absent members as null, so no key is ever left out.
namespace tarsel_data {

using Json = common::config_json::Json;
using OrderedJson = common::config_json::OrderedJson;

// A JSON value of the wrong kind in a page configuration or an error record. Nothing
// inside the readers catches it: the first wrong key ends the whole document.
class JsonTypeError : public common::Error
{
public:
    using common::Error::Error;
    std::string toString() const override { return "TypeError: " + message(); }
};

// The pages' rules: a value of the wrong kind raises JsonTypeError naming the record key
// ("'font': expected a string, found number"), and absent members are written as null.
struct PageRecordRules
{
    [[noreturn]] static void wrongKind(const std::string&, std::string_view key, const char* expected, const Json& found)
    {
        throw JsonTypeError("'" + std::string(key) + "': expected " + expected + ", found " + found.type_name());
    }

    static constexpr common::config_json::WrongKind kWrongKind = &wrongKind;
    static constexpr bool kWritesAbsentAsNull = true;
};

template <typename Derived>
using JsonRecord = common::config_json::FieldRecord<Derived, PageRecordRules>;

} // namespace tarsel_data
