#include "common/errors.h"
#include "common/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace common;

TEST(ErrorsTest, TextFormsNameTheKindAndTheDetailAndWhatIsTheSameTextFromTheStart)
{
    struct Case
    {
        std::shared_ptr<const std::exception> error;
        std::string text;
    };
    const Case cases[] = {
        {std::make_shared<StateError>("Invalid value 7 for bit flag enum SdkState"),
         "Bad state: Invalid value 7 for bit flag enum SdkState"},
        {std::make_shared<ArgumentError>("Exception: boom"), "Invalid argument(s): Exception: boom"},
        {std::make_shared<RangeError>("byteOffset", 12, 0, 7),
         "RangeError (byteOffset): Invalid value: Not in inclusive range 0..7: 12"},
        {std::make_shared<RangeError>(RangeError::withMessage("unexpected message size")),
         "RangeError: unexpected message size"},
        {std::make_shared<IndexError>("byteOffset", 10, 8),
         "RangeError (byteOffset): Index out of range: index should be less than 8: 10"},
        {std::make_shared<Exception>("Event class for ID kSetFile is not implemented"),
         "Exception: Event class for ID kSetFile is not implemented"},
        {std::make_shared<FormatException>("bad text", 4), "FormatException: bad text (at offset 4)"},
        {std::make_shared<LateInitializationError>("m_api"),
         "LateInitializationError: Field 'm_api' has not been initialized."},
        {std::make_shared<LateInitializationError>(LateInitializationError::alreadyInitialized("m_api")),
         "LateInitializationError: Field 'm_api' has already been initialized."},
    };
    for (const auto& c : cases) {
        if (const auto* error = dynamic_cast<const Error*>(c.error.get()))
            EXPECT_EQ(error->toString(), c.text);
        else
            EXPECT_EQ(dynamic_cast<const Exception&>(*c.error).toString(), c.text);
        // what() never changes the object: the text is the same pointer on every read.
        const char* first = c.error->what();
        EXPECT_STREQ(first, c.text.c_str());
        EXPECT_EQ(c.error->what(), first);
    }
}

TEST(ErrorsTest, WhatOfASubclassIsItsOwnTextFormAndACopyOfItsBaseIsTheBasesText)
{
    struct TypeError : StateError
    {
        using StateError::StateError;
        std::string toString() const override { return "TypeError: " + message(); }
    };
    const TypeError error("not a string");
    const StateError sliced = error; // a copy of the base part only

    EXPECT_STREQ(error.what(), "TypeError: not a string");
    EXPECT_STREQ(sliced.what(), "Bad state: not a string");
}

TEST(ErrorsTest, IndexErrorIsARangeErrorAndAnArgumentError)
{
    try {
        throw IndexError("byteOffset", 3, 2);
    } catch (const RangeError& error) {
        EXPECT_EQ(error.name(), "byteOffset");
        EXPECT_EQ(error.message(), "Index out of range");
        EXPECT_EQ(error.value(), 3);
        return;
    }
    FAIL() << "IndexError was not caught as RangeError";
}

TEST(ResultTest, HoldsExactlyOneCase)
{
    const Result<int, std::string> ok = 5;
    const Result<int, std::string> failed = std::string("no answer");
    EXPECT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value(), 5);
    EXPECT_TRUE(failed.isFailure());
    EXPECT_EQ(failed.failure(), "no answer");
    EXPECT_EQ(failed.fold([](const std::string& f) { return f.size(); },
                          [](int v) { return static_cast<size_t>(v); }),
              9u);
}
