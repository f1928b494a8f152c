#pragma once

#include <array>
#include <memory>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

struct evp_md_ctx_st;

namespace app_update {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Incremental SHA-256, so a download is digested over exactly the bytes it writes.
class Sha256
{
public:
    Sha256();

    void update(std::span<const std::uint8_t> bytes);
    Sha256Digest finish();

private:
    struct Free
    {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> m_context;
};

// The SHA-256 of a file, read in chunks. Throws common::Exception when it cannot be read.
Sha256Digest getFileSha256(const std::filesystem::path& file);

// Compares an announced digest with a computed one: same length, same bytes, in time that
// does not depend on where they differ.
bool digestMatches(std::span<const std::uint8_t> announced, const Sha256Digest& computed);

} // namespace app_update
