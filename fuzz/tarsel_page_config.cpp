// Reads fuzzed text as the branded flow's page configuration (first byte even) or as an
// error record (odd). A reader may only fail with a JSON error or JsonTypeError; a record
// it reads must write itself back to an equal record with the same hash. The whole text is
// also read as one of the configuration's colour texts, which never fails.

#include "tarsel_data/colour_text.h"
#include "tarsel_data/page_config_model.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

template <typename Record>
void readAndCheck(const tarsel_data::Json& object)
{
    const Record record = Record::fromJson(object);
    const Record again = Record::fromJson(tarsel_data::Json::parse(record.toJson().dump()));
    if (!(again == record) || again.hash() != record.hash() || record.toString().empty())
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    static_cast<void>(tarsel_data::colourFromText(std::string(text)));
    try {
        const auto object = tarsel_data::Json::parse(text);
        if (!object.is_object())
            return 0;
        if (data[0] % 2 == 0)
            readAndCheck<tarsel_data::PageConfigModel>(object);
        else
            readAndCheck<tarsel_data::JsonErrorModel>(object);
    } catch (const tarsel_data::Json::exception&) {
    } catch (const tarsel_data::JsonTypeError&) {
    }
    return 0;
}
