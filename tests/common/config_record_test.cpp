#include "common/config_record.h"

#include <gtest/gtest.h>

using common::ConfigException;
using common::config_json::FieldRecord;
using common::config_json::Json;

namespace {

struct Sample : FieldRecord<Sample>
{
    static constexpr std::string_view kName = "Sample";
    std::string name;
    std::optional<std::int64_t> count;
    std::vector<std::string> tags;

    template <typename Visit>
    static void fields(Visit&& visit)
    {
        visit("name", &Sample::name);
        visit("count", &Sample::count);
        visit("tags", &Sample::tags);
    }

    bool operator==(const Sample&) const = default;
};

std::string readOutcome(const char* text)
{
    try {
        (void)Sample::fromJson(Json::parse(text), "sample");
        return "ok";
    } catch (const ConfigException& error) {
        return error.key() + ": " + error.reason();
    }
}

} // namespace

TEST(FieldRecordTest, OptionalKeysAreTheOptionalMembersAndTheFirstBrokenKeyInFieldOrderIsReported)
{
    struct Case
    {
        const char* text;
        const char* outcome;
    };
    const std::vector<Case> cases{
        {R"({"name": "n", "tags": []})", "ok"},
        {R"({"name": "n", "count": null, "tags": []})", "ok"},
        {R"({"tags": []})", "sample.name: required key is missing (expected a string)"},
        {R"({"name": "n"})", "sample.tags: required key is missing (expected an array of strings)"},
        {R"({"tags": 5, "count": "x", "name": "n"})", "sample.count: expected an integer, got a string"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readOutcome(c.text), c.outcome) << c.text;
}

TEST(FieldRecordTest, WritesAndShowsTheFieldsInFieldOrder)
{
    const Sample sample = Sample::fromJson(Json::parse(R"({"tags": ["a", "b"], "name": "n"})"));

    EXPECT_EQ(common::config_json::dump(sample.toJson()), R"({"name":"n","tags":["a","b"]})");
    EXPECT_EQ(sample.toString(), "Sample(name: n, count: null, tags: [a, b])");
    const Sample again = Sample::fromJson(Json(sample.toJson()));
    EXPECT_EQ(again, sample);
    EXPECT_EQ(again.hash(), sample.hash());
}
