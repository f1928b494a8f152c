// The stand-in server's readers of outside input and its folder mapping.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "control_command.h"
#include "pin_hash.h"
#include "server_state.h"
#include "state_commands.h"
#include "transaction_texts.h"

namespace {

using stand_in::parseControlCommand;
using stand_in::parseState;
using stand_in::storageFolder;

// Both variables are set for the whole process before any mapping, so the expected paths do not
// depend on the machine the test runs on.
TEST(StandInStorageFolder, MapsTheTwoVariablesAndRefusesEscapes)
{
    ::setenv("XDG_DATA_HOME", "/data", 1);
    ::setenv("TMPDIR", "/scratch", 1);
    // The variable is replaced by its folder and each backslash becomes a path separator:
    // %Temp%\Logs\sub gives /scratch, then Logs, then sub. A forward slash is taken as a separator
    // as well.
    EXPECT_EQ(storageFolder("%AppData%\\CorvaneAuthenticator"), "/data/CorvaneAuthenticator");
    EXPECT_EQ(storageFolder("%Temp%\\Logs\\sub"), "/scratch/Logs/sub");
    EXPECT_EQ(storageFolder("%AppData%/a"), "/data/a");
    // Refused are a variable with nothing below it, a dot or dot-dot part, a drive letter, an
    // absolute or relative path, an unknown variable, a second variable and an empty part.
    // %AppData%\a\..\..\b, for instance, would climb one level above /data.
    for (const char* refused : {"", "%AppData%", "%AppData%\\", "%AppData%\\..", "%AppData%\\a\\..\\..\\b",
                                      "%AppData%\\.", "%AppData%\\C:\\x", "/etc\\x", "relative\\x", "%Home%\\x",
                                      "%AppData%\\%Temp%", "%AppData%\\a\\\\b"})
        EXPECT_FALSE(storageFolder(refused)) << refused;
    ::unsetenv("TMPDIR");
}

// The round trip compares serialised text with serialised text. That alone would also hold if
// writer and reader both dropped a field, so single values are checked on the state that was read
// back.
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
    // This flag is what makes the entry readable: the reader refuses a user that has only a tenant
    // and a name, as the list of damaged files in the next test shows.
    signedIn.signedInByCode = true;
    state.users.push_back(signedIn);
    state.dataEntries["latestUser"] = "10001";
    // The length 3 is spelled out because the value contains a zero byte; built from the literal
    // alone, the string would end after "a".
    state.properties.push_back({"QV.DeviceName", 0, 3, std::string("a\0b", 3)});
    state.update = stand_in::UpdateInformation{0, "http://127.0.0.1/x", "", 0, std::string(32, '\x7f'), 60};
    state.minimumVersion = {1, 2, 3};
    state.clockOffset = 5;

    const std::string text = stand_in::serializeState(state);
    const auto read = parseState(text);
    EXPECT_EQ(stand_in::serializeState(read), text);
    // The size is asserted, not just expected, because the next lines index both users and must
    // not run on a shorter list.
    ASSERT_EQ(read.users.size(), 2u);
    EXPECT_EQ(read.users[0].failures, 2);
    EXPECT_TRUE(read.users[1].signedInByCode);
    EXPECT_EQ(read.properties[0].value, std::string("a\0b", 3));
    EXPECT_EQ(read.update->digest.size(), 32u);
    EXPECT_EQ(read.policy.lockSeconds, 45);
}

// Every text has to end in std::invalid_argument with a message that is not empty. An exception of
// another type is not caught here and fails the test.
TEST(StandInStateFile, RefusesForeignAndDamagedFilesWithAReason)
{
    // A valid beginning without its closing brace. Each case adds one bad part and the brace, so
    // the refusal comes from that part and not from the format or version.
    const std::string head = R"({"format":"qv-stand-in-state","version":1,)";
    for (const std::string& damaged : {
             // The first four texts fail before any field matters: no JSON at all, an array
             // instead of an object, a foreign format name and an unknown version. The cases built
             // on the head go wrong in a single field, such as a hash without the expected form,
             // the same tenant and user twice, or a contract without a code.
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
             // the bounds its writers keep to
             head + R"("clockOffset":-1})",
             head + R"("clockOffset":1099511627777})",
             head + R"("users":[{"tenant":"t","user":"u","token":"x","failures":1001}]})",
             head + R"("policy":{"lockSeconds":31536001}})",
             head + R"("update":{"status":54}})",
             // past the signed range
             head + R"("users":[{"tenant":"t","user":"u","token":"x","lockedUntil":18446744073709551615}]})",
             head + R"("contracts":[{"tenant":"t","user":"u","code":"1","expires":9223372036854775808}]})",
         }) {
        // A try block is used instead of EXPECT_THROW because the message is examined too. A text
        // that is wrongly accepted is recorded as a failure and the loop goes on to the next one.
        try {
            parseState(damaged);
            ADD_FAILURE() << "read: " << damaged;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()), "") << damaged;
        }
    }
}

// Parsing checks the command's name, the presence of its required fields, their types and the
// absence of unknown fields. Callers can therefore ask for a required field without a fallback.
TEST(StandInControlCommand, ReadsKnownCommandsAndRefusesEverythingElse)
{
    const auto command = parseControlCommand(R"({"command":"issue-code","tenant":"t","user":"u","expires-in":60})");
    EXPECT_EQ(command.name, "issue-code");
    EXPECT_EQ(command.text("tenant"), "t");
    EXPECT_EQ(command.number("expires-in"), 60);
    // The code is optional for this command; when it was not sent, the second argument is
    // returned.
    EXPECT_EQ(command.text("code", "fallback"), "fallback");
    for (const char* kind : {"sign-in", "token-login"}) {
        const auto issued = parseControlCommand(
            nlohmann::json{{"command", "issue-auth-code"}, {"kind", kind}, {"tenant", "t"}, {"user", "u"}}.dump());
        EXPECT_EQ(issued.text("kind"), kind);
    }
    // The help text has to name the same two kinds that the parser has just accepted, so a change
    // to the kinds must be made in both places.
    EXPECT_NE(stand_in::controlCommandHelp().find("kind=sign-in|token-login"), std::string::npos);

    // Numbers must be JSON integers that fit: "60" in quotes, 1.5 and 18446744073709551615, which
    // is past the signed 64-bit range, are all refused. The kind is compared exactly, so "Sign-In"
    // with capitals does not pass.
    for (const char* refused : {"", "{", "[]", R"({"command":7})", R"({"command":"rm"})",
                                      R"({"command":"issue-code","tenant":"t"})",
                                      R"({"command":"issue-code","tenant":"t","user":"u","expires-in":"60"})",
                                      R"({"command":"status","extra":1})",
                                      R"({"command":"connection","state":1.5})",
                                      R"({"command":"connection","state":18446744073709551615})",
                                      R"({"command":"issue-auth-code","tenant":"t","user":"u"})",
                                      R"({"command":"issue-auth-code","kind":"password","tenant":"t","user":"u"})",
                                      R"({"command":"issue-auth-code","kind":"Sign-In","tenant":"t","user":"u"})",
                                      R"({"command":"issue-auth-code","kind":"","tenant":"t","user":"u"})"}) {
        EXPECT_THROW(parseControlCommand(refused), std::invalid_argument) << refused;
    }
    EXPECT_THROW(parseControlCommand(std::string(70 * 1024, ' ')), std::invalid_argument);
}

// What the control commands write to the state stays within what the state file's reader
// takes; a refused command leaves the state as it was.
TEST(StandInStateCommands, WhatTheyWriteReadsBackAndARefusalChangesNothing)
{
    // The refusal texts below spell this bound out as 1099511627776, so changing the constant
    // means changing them too.
    constexpr int64_t kBound = stand_in::kLargestClockOffset;
    struct Case
    {
        // Seeds the state's clock offset before the command is applied, which lets a case start
        // just below the bound or on it.
        int64_t offsetBefore;
        std::string command;
        std::string refusal; // empty: carried out
    };
    // These prefixes are unfinished JSON that each case completes: advance + "10}" gives
    // {"command":"advance-clock","seconds":10}.
    const std::string advance = R"({"command":"advance-clock","seconds":)";
    const std::string policy = R"({"command":"set-policy",)";
    const std::string update = R"({"command":"set-update","update-url":"http://127.0.0.1/u",)";
    const std::string version = R"({"command":"set-minimum-version","major":)";
    const std::string room0 = "the clock may move on at most 0 seconds more: the server's clock offset may not pass "
                              "1099511627776 seconds";
    // Advancing the clock has two separate limits. A single step may be at most 4294967296
    // seconds, whatever the offset, and the sum may not pass the bound. From kBound - 10 a step of
    // 11 is refused with 10 seconds of room left, while from kBound a step of 0 still passes
    // because it changes nothing.
    const Case cases[] = {
        {kBound - 10, advance + "10}", ""}, // reaches the bound exactly
        {kBound - 10, advance + "11}",
         "the clock may move on at most 10 seconds more: the server's clock offset may not pass 1099511627776 seconds"},
        {kBound, advance + "0}", ""},
        {kBound, advance + "1}", room0},
        {kBound, advance + "4294967296}", room0},
        {0, advance + "4294967296}", ""},
        {0, advance + "4294967297}", "the seconds must lie between 0 and 4294967296"},
        {0, advance + "-1}", "the seconds must lie between 0 and 4294967296"},
        {0, policy + R"("max-attempts":100,"lock-after":100,"lock-seconds":31536000})", ""},
        {0, policy + R"("max-attempts":101})", "a number of the policy is out of range"},
        {0, policy + R"("max-attempts":0})", "a number of the policy is out of range"},
        {0, policy + R"("lock-after":101})", "a number of the policy is out of range"},
        {0, policy + R"("lock-seconds":31536001})", "a number of the policy is out of range"},
        {0, policy + R"("lock-seconds":-1})", "a number of the policy is out of range"},
        {0, update + R"("status":53,"expires-in":4294967295,"type":-2147483648,"offer":"necessary"})", ""},
        {0, update + R"("status":54})", "a number of the update information is out of range"},
        {0, update + R"("expires-in":4294967296})", "a number of the update information is out of range"},
        {0, update + R"("type":2147483648})", "a number of the update information is out of range"},
        {0, update + R"("offer":"later"})", "\"offer\" is none, available or necessary"},
        {0, version + "2147483647}", ""},
        {0, version + "2147483648}", "\"major\" is out of range"},
    };
    for (const Case& c : cases) {
        stand_in::ServerState state;
        state.clockOffset = c.offsetBefore;
        // Taken after the offset has been seeded, so the later comparison shows only what the
        // command itself changed.
        const std::string before = stand_in::serializeState(state);

        const auto outcome = stand_in::applyStateCommand(state, parseControlCommand(c.command));

        EXPECT_EQ(outcome.refusal, c.refusal) << c.command;
        const std::string after = stand_in::serializeState(state);
        if (!c.refusal.empty())
            EXPECT_EQ(after, before) << c.command;
        // The result is read back after accepted and refused commands alike. The catch turns a
        // reader's refusal into a failure that names the command, and the remaining cases still
        // run.
        try {
            EXPECT_EQ(stand_in::serializeState(parseState(after)), after) << c.command;
        } catch (const std::invalid_argument& error) {
            ADD_FAILURE() << c.command << " wrote a state that does not read back: " << error.what();
        }
    }

    // The largest steps, one past the bound: the last is refused and the state reads back.
    stand_in::ServerState state;
    const auto largest = parseControlCommand(advance + "4294967296}");
    // 256 steps of 4294967296 seconds add up to exactly 1099511627776, the bound, so each of them
    // must pass. Step 257 finds 0 seconds of room.
    for (int step = 1; step <= 256; ++step)
        ASSERT_EQ(stand_in::applyStateCommand(state, largest).refusal, "") << step;
    EXPECT_EQ(stand_in::applyStateCommand(state, largest).refusal, room0);
    EXPECT_EQ(parseState(stand_in::serializeState(state)).clockOffset, kBound);
}

TEST(StandInPinHash, KeepsOnlyASaltedHash)
{
    ::setenv("QV_STAND_IN_PWHASH", "min", 1);
    const std::string first = stand_in::hashPin("135792");
    const std::string second = stand_in::hashPin("135792");
    // rfind with start position 0 can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(first.rfind("$argon2id$", 0), 0u);
    EXPECT_NE(first, second) << "each hash has its own salt";
    EXPECT_EQ(first.find("135792"), std::string::npos);
    // The match is given nothing but the stored text and the typed PIN, so the salt has to be part
    // of the stored text.
    EXPECT_TRUE(stand_in::pinMatches(first, "135792"));
    EXPECT_FALSE(stand_in::pinMatches(first, "135793"));
    // An empty stored hash matches no PIN, not even an empty one. This differs from sameSecret,
    // for which two empty strings are equal.
    EXPECT_FALSE(stand_in::pinMatches("", ""));
    // The right prefix with a damaged remainder must give false, not an exception.
    EXPECT_FALSE(stand_in::pinMatches("$argon2id$broken", "135792"));
}

// Equality has to hold over the full length of both strings: neither a shared beginning nor a much
// longer input may count as a match.
TEST(StandInSecret, ComparesWholeSecretsOnly)
{
    struct Case
    {
        std::string typed;
        std::string stored;
        bool same;
    };
    const Case cases[] = {
        {"123456", "123456", true},
        {"123457", "123456", false},
        {"12345", "123456", false},                  // a prefix
        {"1234567", "123456", false},                // longer: never read past the stored one
        {std::string(1 << 20, '1'), "111111", false}, // very long
        {"", "123456", false},
        {"", "", true},
    };
    // The failure message is cut to 12 characters because one typed value is 1,048,576 characters
    // long.
    for (const Case& c : cases)
        EXPECT_EQ(stand_in::sameSecret(c.typed, c.stored), c.same) << c.typed.substr(0, 12) << " / " << c.stored;
}

// Gives each test a new folder of its own under /tmp and removes it with its contents afterwards,
// so planted links and odd modes do not carry over from one test to the next.
class StandInFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
        // The folder it makes has mode 0700, which preparePrivateFolder needs when a test hands it
        // the root itself.
        char name[] = "/tmp/stand-in-files-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        m_root = name;
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    // Reads through the path and follows links, independently of the folder object under test. A
    // file that cannot be opened gives an empty string.
    static std::string read(const std::filesystem::path& file)
    {
        std::ifstream stream(file, std::ios::binary);
        std::ostringstream text;
        text << stream.rdbuf();
        return text.str();
    }

    std::filesystem::path m_root;
};

TEST_F(StandInFiles, AStateFileNeverFollowsAPlantedTemporaryName)
{
    const auto victim = m_root / "victim";
    std::ofstream(victim) << "precious";
    const auto state = m_root / "stand-in-state.json";
    // The link sits at the most obvious temporary name, the state file's name plus .tmp. A writer
    // that simply opened that name would overwrite the victim through it.
    std::filesystem::create_symlink(victim, m_root / "stand-in-state.json.tmp");

    stand_in::preparePrivateFolder(m_root).writeFileAtomically("stand-in-state.json", "{\"state\":1}\n");

    EXPECT_EQ(read(victim), "precious") << "the planted link's target is left alone";
    EXPECT_EQ(read(state), "{\"state\":1}\n");
    // Checked separately because the stat call below follows links and would report on the target.
    EXPECT_FALSE(std::filesystem::is_symlink(state));
    struct stat mode{};
    ASSERT_EQ(::stat(state.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_root))
        ++files;
    // The three entries are the victim, the planted link and the new state file.
    EXPECT_EQ(files, 3u) << "no temporary file is left behind";
}

TEST_F(StandInFiles, AStateFolderMustBePrivateToTheUser)
{
    // The parent "a" does not exist yet either, so the call has to create more than one level.
    const auto fresh = m_root / "a" / "fresh";
    stand_in::preparePrivateFolder(fresh);
    struct stat mode{};
    ASSERT_EQ(::stat(fresh.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0700u) << "created owner-only";
    EXPECT_NO_THROW(stand_in::preparePrivateFolder(fresh)) << "and taken again as it is";

    struct Case
    {
        const char* name;
        mode_t mode;
        bool foreign;
        const char* reason;
    };
    // The foreign folder has the accepted mode 0700, so that its owner is the one thing left to
    // refuse.
    const Case refused[] = {
        {"open", 0755, false, "open to other users (mode 0755)"},
        {"group", 0770, false, "open to other users (mode 0770)"},
        {"foreign", 0700, true, "belongs to another user"},
    };
    for (const Case& c : refused) {
        const auto folder = m_root / c.name;
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        // The mode is set in a second step because mkdir applies the umask: with a umask of 022,
        // asking for 0770 would give 0750 and the expected message would not match.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.foreign && ::chown(folder.c_str(), ::geteuid() + 1, static_cast<gid_t>(-1)) != 0)
            continue; // only a privileged run can make a folder of another user

        try {
            stand_in::preparePrivateFolder(folder);
            ADD_FAILURE() << c.name << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
    const auto link = m_root / "link";
    // The target is the folder accepted above, so the refusal can come only from the link itself.
    std::filesystem::create_directory_symlink(fresh, link);
    EXPECT_THROW(stand_in::preparePrivateFolder(link), std::runtime_error) << "a link is not followed";
}

TEST_F(StandInFiles, AFolderSwappedForALinkAfterItsCheckIsNeitherWrittenNorRead)
{
    const auto folder = m_root / "state";
    const auto moved = m_root / "state.checked";
    const auto elsewhere = m_root / "elsewhere"; // stands for a folder another user owns
    ASSERT_TRUE(std::filesystem::create_directory(elsewhere));
    std::ofstream(elsewhere / "stand-in-state.json") << "planted";

    // The returned object must stay tied to the directory that was checked and not look its path
    // up again, because the same path leads elsewhere after the swap below.
    const auto checked = stand_in::preparePrivateFolder(folder);
    std::ofstream(folder / "stand-in-state.json") << "checked";
    // The swap a user who may write the parent folder can make between the check and the use.
    std::filesystem::rename(folder, moved);
    // From here on the old path leads to "elsewhere", and the checked directory can be reached by
    // name only as state.checked.
    std::filesystem::create_directory_symlink(elsewhere, folder);

    EXPECT_EQ(checked.readFile("stand-in-state.json"), "checked") << "the link's folder is not read";
    checked.writeFileAtomically("stand-in-state.json", "{\"state\":1}\n");

    EXPECT_EQ(read(elsewhere / "stand-in-state.json"), "planted") << "the link's folder is not written";
    EXPECT_EQ(read(moved / "stand-in-state.json"), "{\"state\":1}\n") << "the checked folder is";
}

TEST_F(StandInFiles, AStateFileIsReadOnlyWhenItIsAPlainFile)
{
    const auto folder = stand_in::preparePrivateFolder(m_root / "state");
    // A missing file is an ordinary result, an empty optional, whereas a file of the wrong kind
    // raises an exception.
    EXPECT_EQ(folder.readFile("stand-in-state.json"), std::nullopt) << "none yet";
    std::ofstream(m_root / "victim") << "precious";
    std::filesystem::create_symlink(m_root / "victim", m_root / "state" / "linked.json");
    // Opening a pipe for reading normally waits until a writer appears. A reader that opened it
    // that way before looking at its type would hang this test.
    ASSERT_EQ(::mkfifo((m_root / "state" / "pipe.json").c_str(), 0600), 0);

    struct Case
    {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"linked.json", "is a link; it is not followed"}, Case{"pipe.json", "is not a plain file"}}) {
        try {
            // The content is dropped on purpose; what counts is whether the call throws.
            static_cast<void>(folder.readFile(c.name));
            ADD_FAILURE() << c.name << " was read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

TEST(StandInTransactionTexts, ThePlainSampleMarksBoldWithBackslashB)
{
    const auto plain = stand_in::sampleTransaction("plain", "stand-in-1");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->find('*'), std::string::npos) << *plain;
    std::size_t markers = 0;
    // The marker is two characters, a backslash and a b, so the search resumes two places further
    // on. Each bold word has one marker before it and one after it, which makes four for two
    // words.
    for (auto at = plain->find("\\b"); at != std::string::npos; at = plain->find("\\b", at + 2))
        ++markers;
    EXPECT_EQ(markers, 4u) << "two words in bold: " << *plain;
}

} // namespace
