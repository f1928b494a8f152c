/*
 * Checks how a thrown exception is captured as an api::Failure value: which types survive as they
 * are, and which are wrapped in an ArgumentError. Each case supplies a function that throws, and
 * failureOf() runs it and converts whatever it catches.
 */
#include <functional>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "common/errors.h"
#include "sdk_wrapper/api/failure.h"

namespace {

namespace api = sdk_wrapper::api;

api::Failure failureOf(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (...) {
        // The conversion needs the exception still being handled, so it has to happen inside the
        // catch block.
        return api::Failure::fromCurrentException();
    }
    // This stands outside the try block; inside, the catch-all would turn it into a Failure and
    // hide that nothing was thrown.
    throw std::logic_error("nothing was raised");
}

TEST(FailureTest, ErrorsAreCarriedUnchangedAndAnythingElseAsAnArgumentErrorOfItsTextForm)
{
    struct Case
    {
        std::string name;
        std::function<void()> raise;
        const std::type_info& kind;
        std::string text;
    };
    // The first five keep their own type and text. The others become an ArgumentError whose text
    // is the prefix followed by the original's text form, so runtime_error("disk full") reads
    // "Invalid argument(s): disk full".
    const Case cases[] = {
        {"state error", [] { throw common::StateError("SDK stopped"); }, typeid(common::StateError),
         "Bad state: SDK stopped"},
        {"range error", [] { throw common::RangeError("level", 9, 0, 6); }, typeid(common::RangeError),
         "RangeError (level): Invalid value: Not in inclusive range 0..6: 9"},
        {"index error", [] { throw common::IndexError("index", 10013, 279); }, typeid(common::IndexError),
         "RangeError (index): Index out of range: index should be less than 279: 10013"},
        {"argument error", [] { throw common::ArgumentError("bad"); }, typeid(common::ArgumentError),
         "Invalid argument(s): bad"},
        {"late field", [] { throw common::LateInitializationError("log"); }, typeid(common::LateInitializationError),
         "LateInitializationError: Field 'log' has not been initialized."},
        {"exception", [] { throw common::Exception("Event class for ID kX is not implemented"); },
         typeid(common::ArgumentError), "Invalid argument(s): Exception: Event class for ID kX is not implemented"},
        {"format exception", [] { throw common::FormatException("Unexpected character", 3); },
         typeid(common::ArgumentError), "Invalid argument(s): FormatException: Unexpected character (at offset 3)"},
        {"standard exception", [] { throw std::runtime_error("disk full"); }, typeid(common::ArgumentError),
         "Invalid argument(s): disk full"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);

        const auto failure = failureOf(c.raise);

        const auto& error = failure.error();
        // typeid on a reference to a polymorphic class gives the dynamic type, so a derived or
        // base error would not pass.
        EXPECT_EQ(typeid(error), c.kind);
        EXPECT_EQ(failure.toString(), c.text);
    }
}

} // namespace
