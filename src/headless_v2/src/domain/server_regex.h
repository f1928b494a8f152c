#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace headless_v2 {

// A regular expression that came from the identity server, run with PCRE2 under a match
// limit and a depth limit, so a pattern built to backtrack for ever ends with an error
// instead of freezing the UI thread. Case-sensitive, single-line, UTF-8.
class ServerRegex
{
public:
    static constexpr std::uint32_t kMatchLimit = 100'000;
    static constexpr std::uint32_t kDepthLimit = 1'000;

    // Nothing when the pattern does not compile.
    [[nodiscard]] static std::optional<ServerRegex> compile(std::string_view pattern);

    // Whether the expression finds a match anywhere in the text; nothing when matching
    // failed (a limit was hit, or the text is not UTF-8).
    [[nodiscard]] std::optional<bool> search(std::string_view text) const;

private:
    struct Code;
    explicit ServerRegex(std::shared_ptr<Code> code) : m_code(std::move(code)) {}
    std::shared_ptr<Code> m_code;
};

// Compiles and searches once; nothing for a pattern that does not compile or a failed match.
[[nodiscard]] std::optional<bool> searchServerRegex(std::string_view pattern, std::string_view text);

} // namespace headless_v2
