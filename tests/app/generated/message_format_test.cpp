/*
 * Pins down how formatMessage fills printf-style texts: arguments replace the placeholders from
 * left to right, and a missing argument or one of the wrong type throws common::ArgumentError.
 */
#include "app/generated/message_format.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <string>

using namespace app;

TEST(MessageFormatTest, FillsPlaceholdersInOrder)
{
    EXPECT_EQ(formatMessage("Sie haben noch %d Versuch(e).", 2), "Sie haben noch 2 Versuch(e).");
    EXPECT_EQ(formatMessage("Version %s dieser App %s ist nicht genehmigt.", "1.0.7", std::string("Tarsel")),
              "Version 1.0.7 dieser App Tarsel ist nicht genehmigt.");
}

TEST(MessageFormatTest, ArgumentsAreNeverReadAsFormatText)
{
    // The first argument itself contains %d, %s and %n. They must come out literally, leaving the
    // text's second %s to take "100%".
    EXPECT_EQ(formatMessage("Version %s dieser App %s", "%d%s%n", "100%"), "Version %d%s%n dieser App 100%");
}

TEST(MessageFormatTest, ATextWithoutPlaceholdersComesBackUnchanged)
{
    // Surplus arguments are ignored, not rejected.
    EXPECT_EQ(formatMessage("loginError_errorLoginLockedSec", 3, 30), "loginError_errorLoginLockedSec");
}

TEST(MessageFormatTest, MissingOrMismatchedArgumentsAreAnArgumentError)
{
    EXPECT_THROW((void)formatMessage("%d und %d", 1), common::ArgumentError);
    EXPECT_THROW((void)formatMessage("noch %d Versuche", std::string("drei")), common::ArgumentError);
}
