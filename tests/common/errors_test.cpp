#include "common/errors.h"
#include "common/result.h"

#include <gtest/gtest.h>

#include <string>

using namespace common;

TEST(ErrorsTest, TextFormsNameTheKindAndTheDetail)
{
    EXPECT_EQ(StateError("Invalid value 7 for bit flag enum SdkState").toString(),
              "Bad state: Invalid value 7 for bit flag enum SdkState");
    EXPECT_EQ(ArgumentError("Exception: boom").toString(), "Invalid argument(s): Exception: boom");
    EXPECT_EQ(RangeError("byteOffset", 12, 0, 7).toString(),
              "RangeError (byteOffset): Invalid value: Not in inclusive range 0..7: 12");
    EXPECT_EQ(RangeError::withMessage("unexpected message size").toString(), "RangeError: unexpected message size");
    EXPECT_EQ(IndexError("byteOffset", 10, 8).toString(),
              "RangeError (byteOffset): Index out of range: index should be less than 8: 10");
    EXPECT_EQ(Exception("Event class for ID kSetFile is not implemented").toString(),
              "Exception: Event class for ID kSetFile is not implemented");
    EXPECT_EQ(LateInitializationError("m_api").toString(),
              "LateInitializationError: Field 'm_api' has not been initialized.");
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
