// Writes one seed per event type of the schema for event_decoder_fuzz: two bytes of id,
// then the default object form's finished buffer. Run: make_event_seeds <folder>.

#include <cstdio>
#include <fstream>
#include <string>

#include "sdk_wrapper/fb_generated/runtime.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"

namespace fbg = sdk_wrapper::fb_generated;

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const auto& type : fbg::eventTypes()) {
        if (type.decode == nullptr)
            continue;
        const int id = fbg::enumValue(type.id);
        fbg::Builder builder;
        builder.finishEvent(type.make()->pack(builder));
        const uint16_t selector = static_cast<uint16_t>(id + 5); // the target maps back with % 300 - 5
        std::ofstream out(std::string(argv[1]) + "/" + std::string(type.name), std::ios::binary);
        out.put(static_cast<char>(selector & 0xFF));
        out.put(static_cast<char>(selector >> 8));
        out.write(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
    }
    return 0;
}
