/*
 * Compiles a pattern with PCRE2 and runs it under limits set for each search, folding the
 * library's result codes into three outcomes: true for a match, false for none, nothing for a
 * failure. The compiled code sits behind a shared pointer, so copies of a ServerRegex share it and
 * the last one frees it.
 */
#include "headless_v2/src/domain/server_regex.h"

// Must come before the include: it maps the generic pcre2_ names to the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace headless_v2 {

struct ServerRegex::Code
{
    pcre2_code* code = nullptr;
    ~Code() { pcre2_code_free(code); }
};

std::optional<ServerRegex> ServerRegex::compile(std::string_view pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The pattern must be valid UTF-8 to compile, while ill-formed bytes in a searched text simply
    // never match.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (!code)
        return std::nullopt;
    auto holder = std::make_shared<Code>();
    holder->code = code;
    return ServerRegex(std::move(holder));
}

std::optional<bool> ServerRegex::search(std::string_view text) const
{
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    pcre2_match_data* data = pcre2_match_data_create_from_pattern(m_code->code, nullptr);
    if (!context || !data) {
        // One of the two allocations may have succeeded; the free functions accept null for the
        // other.
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        return std::nullopt;
    }
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    const int rc = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, data,
                               context);
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
    if (rc >= 0)
        return true;
    if (rc == PCRE2_ERROR_NOMATCH)
        return false;
    return std::nullopt;
}

std::optional<bool> searchServerRegex(std::string_view pattern, std::string_view text)
{
    const auto regex = ServerRegex::compile(pattern);
    if (!regex)
        return std::nullopt;
    return regex->search(text);
}

} // namespace headless_v2
