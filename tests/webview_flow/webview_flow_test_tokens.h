#pragma once

#include <string>

namespace webview_flow {

// Unsigned JSON Web Tokens for tests: the flow reads the payload only.
inline std::string testBase64Url(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out.push_back(kAlphabet[(buffer >> bits) & 0x3f]);
        }
    }
    if (bits > 0)
        out.push_back(kAlphabet[(buffer << (6 - bits)) & 0x3f]);
    return out;
}

inline std::string testTokenWithPayload(const std::string& payload)
{
    return testBase64Url(R"({"alg":"none"})") + "." + testBase64Url(payload) + ".c2ln";
}

inline std::string testTokenFor(const std::string& tenantId, const std::string& userId)
{
    return testTokenWithPayload(R"({"sub":")" + userId + R"(","tenantId":")" + tenantId + R"("})");
}

} // namespace webview_flow
