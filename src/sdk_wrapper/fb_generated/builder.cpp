/*
 * Serializes each text first and collects its offset, because FlatBuffers forbids creating a
 * string while a vector is being built.
 */
#include "sdk_wrapper/fb_generated/builder.h"

namespace sdk_wrapper::fb_generated {

uint32_t Builder::createStringVector(const std::vector<std::string>& texts)
{
    std::vector<flatbuffers::Offset<flatbuffers::String>> offsets;
    offsets.reserve(texts.size());
    for (const auto& text : texts)
        offsets.push_back(CreateString(text.data(), text.size()));
    return CreateVector(offsets).o;
}

} // namespace sdk_wrapper::fb_generated
