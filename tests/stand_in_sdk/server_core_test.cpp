// The stand-in server's readers of outside input and its folder mapping.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "control_command.h"
#include "pin_hash.h"
#include "server_state.h"

namespace {

using stand_in::parseControlCommand;
using stand_in::parseState;
using stand_in::storageFolder;

TEST(StandInStorageFolder, MapsTheTwoVariablesAndRefusesEscapes)
{
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("TMPDIR", "/scratch", 1);
    EXPECT_EQ(storageFolder("%AppData%\\CorvaneAuthenticator"), "/data/CorvaneAuthenticator");
    EXPECT_EQ(storageFolder("%Temp%\\Logs\\sub"), "/scratch/Logs/sub");
    EXPECT_EQ(storageFolder("%AppData%/a"), "/data/a");
    for (const char* refused : {"", "%AppData%", "%AppData%\\", "%AppData%\\..", "%AppData%\\a\\..\\..\\b",
                                      "%AppData%\\.", "%AppData%\\C:\\x", "/etc\\x", "relative\\x", "%Home%\\x",
                                      "%AppData%\\%Temp%", "%AppData%\\a\\\\b"})
        EXPECT_FALSE(storageFolder(refused)) << refused;
    ::unsetenv("TMPDIR");
}

TEST(StandInStateFile, WritesAndReadsBackEveryField)
{
    stand_in::ServerState state;
    state.policy.lockSeconds = 45;
    stand_in::StoredUser user;
    user.tenant = "demobank";
    user.user = "10001";
    user.pinHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA";
    user.failures = 2;
    user.lockedUntil = 1234;
    state.users.push_back(user);
    stand_in::StoredUser signedIn; // activated by a server-driven sign-in: neither PIN nor token
    signedIn.tenant = "demobank";
    signedIn.user = "u1";
    signedIn.signedInByCode = true;
    state.users.push_back(signedIn);
    state.dataEntries["latestUser"] = "10001";
    state.properties.push_back({"QV.DeviceName", 0, 3, std::string("a\0b", 3)});
    state.update = stand_in::UpdateInformation{0, "http://127.0.0.1/x", "", 0, std::string(32, '\x7f'), 60};
    state.minimumVersion = {1, 2, 3};
    state.clockOffset = -5;

    const std::string text = stand_in::serializeState(state);
    const auto read = parseState(text);
    EXPECT_EQ(stand_in::serializeState(read), text);
    ASSERT_EQ(read.users.size(), 2u);
    EXPECT_EQ(read.users[0].failures, 2);
    EXPECT_TRUE(read.users[1].signedInByCode);
    EXPECT_EQ(read.properties[0].value, std::string("a\0b", 3));
    EXPECT_EQ(read.update->digest.size(), 32u);
    EXPECT_EQ(read.policy.lockSeconds, 45);
}

TEST(StandInStateFile, RefusesForeignAndDamagedFilesWithAReason)
{
    const std::string head = R"({"format":"qv-stand-in-state","version":1,)";
    for (const std::string& damaged : {
             std::string("not json"),
             std::string("[]"),
             std::string(R"({"format":"something-else","version":1})"),
             std::string(R"({"format":"qv-stand-in-state","version":2})"),
             head + R"("users":[{"tenant":"t","user":"u","pinHash":"1234"}]})",
             head + R"("users":[{"tenant":"t","user":"u"}]})",
             head + R"("users":[{"tenant":"t","user":"u","token":"x"},{"tenant":"t","user":"u","token":"y"}]})",
             head + R"("users":[{"tenant":"t","user":"u","token":"x","failures":-1}]})",
             head + R"("dataEntries":{"k":1}})",
             head + R"("properties":[{"key":"k","value":"zz"}]})",
             head + R"("policy":{"maxAttempts":0}})",
             head + R"("minimumVersion":[1,2,3,4]})",
             head + R"("contracts":[{"tenant":"t","user":"u"}]})",
         }) {
        try {
            parseState(damaged);
            ADD_FAILURE() << "read: " << damaged;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()), "") << damaged;
        }
    }
}

TEST(StandInControlCommand, ReadsKnownCommandsAndRefusesEverythingElse)
{
    const auto command = parseControlCommand(R"({"command":"issue-code","tenant":"t","user":"u","expires-in":60})");
    EXPECT_EQ(command.name, "issue-code");
    EXPECT_EQ(command.text("tenant"), "t");
    EXPECT_EQ(command.number("expires-in"), 60);
    EXPECT_EQ(command.text("code", "fallback"), "fallback");

    for (const char* refused : {"", "{", "[]", R"({"command":7})", R"({"command":"rm"})",
                                      R"({"command":"issue-code","tenant":"t"})",
                                      R"({"command":"issue-code","tenant":"t","user":"u","expires-in":"60"})",
                                      R"({"command":"status","extra":1})",
                                      R"({"command":"connection","state":1.5})",
                                      R"({"command":"connection","state":18446744073709551615})"}) {
        EXPECT_THROW(parseControlCommand(refused), std::invalid_argument) << refused;
    }
    EXPECT_THROW(parseControlCommand(std::string(70 * 1024, ' ')), std::invalid_argument);
}

TEST(StandInPinHash, KeepsOnlyASaltedHash)
{
    ::setenv("QV_STAND_IN_PWHASH", "min", 1);
    const std::string first = stand_in::hashPin("135792");
    const std::string second = stand_in::hashPin("135792");
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_EQ(first.find("135792"), std::string::npos);
    EXPECT_TRUE(stand_in::pinMatches(first, "135792"));
    EXPECT_FALSE(stand_in::pinMatches(first, "135793"));
    EXPECT_FALSE(stand_in::pinMatches("", ""));
    EXPECT_FALSE(stand_in::pinMatches("$argon2id$broken", "135792"));
}

} // namespace
