#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace app {

// The texts shown for SDK runtime errors, by error code.
class ErrorMessageProvider
{
public:
    // Codes that mean the SDK has no connection to its server.
    static constexpr std::array<std::int64_t, 6> connectionErrorCode = {201000255, 201000254, 201000256,
                                                                        601000255, 601000254, 601000256};

    // The text in the current interface language, or none for a code without one.
    [[nodiscard]] static std::optional<QString> getErrorMessageByErrorCode(std::int64_t code);
};

} // namespace app
