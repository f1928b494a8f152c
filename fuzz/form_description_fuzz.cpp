// Reads fuzzed text as a form description or, when the first byte is odd, as an error
// description. A reader may only fail with FormFormatException; a description it reads
// must write itself out, and what was written must read again and write the same text
// once more (the writers' normalisations are applied once, then stable).

#include "headless_v2/src/domain/model/form_model.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool errorDescription = data[0] & 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    using namespace headless_v2;
    try {
        if (errorDescription) {
            const auto error = FormErrorModel::fromJson(text);
            const std::string written = encodeJson(error.toMap());
            if (encodeJson(FormErrorModel::fromJson(written).toMap()) != written)
                __builtin_trap();
            for (const auto& button : error.buttons)
                (void)button.text.getLocaleName();
        } else {
            const auto form = FormModel::fromJson(text);
            const std::string written = form.copyWith().toJson();
            if (FormModel::fromJson(written).copyWith().toJson() != written)
                __builtin_trap();
            // the direct text writer must agree with a JSON library's dump
            if (encodeJson(OrderedJson::parse(written)) != written)
                __builtin_trap();
            for (const auto& field : form.fields) {
                (void)field.getType();
                if (field.name)
                    (void)field.name->getLocaleName();
            }
            if (form.formDisplayTitle)
                (void)form.formDisplayTitle->getLocaleName();
        }
    } catch (const FormFormatException&) {
    }
    return 0;
}
