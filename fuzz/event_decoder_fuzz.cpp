// Decodes arbitrary bytes as the event of an arbitrary id. Only the documented errors
// may come out; whatever decodes must pack and decode again to an equal object form.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "common/errors.h"
#include "sdk_wrapper/fb_generated/runtime.h"
#include "sdk_wrapper/fb_generated/unpacker_generated.h"

namespace fbg = sdk_wrapper::fb_generated;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the id: 0 to 278 mostly, some outside the table too.
    int64_t id = static_cast<int64_t>(data[0] | (data[1] << 8)) % 300 - 5;
    const std::span<const uint8_t> bytes(data + 2, size - 2);

    std::unique_ptr<fbg::EventT> event;
    try {
        event = fbg::decodeEvent(id, bytes);
    } catch (const common::Error&) {
        return 0; // state, range and index errors: damaged or foreign input
    } catch (const common::Exception&) {
        return 0; // the not-implemented entries and malformed UTF-8
    }

    fbg::Builder builder;
    builder.finishEvent(event->pack(builder));
    const auto again = fbg::decodeEvent(id, {builder.GetBufferPointer(), builder.GetSize()});
    if (!again->equals(*event))
        std::abort();
    return 0;
}
