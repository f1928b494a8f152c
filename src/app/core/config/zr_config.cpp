/*
 * Maps the configured text to a back end; "Zelmor" or an empty text gives none.
 */
#include "app/core/config/zr_config.h"

namespace app {

std::optional<ServerBackend> ZrConfig::backend() const
{
    if (ovtServerBackend == "zelmor")
        return ServerBackend::zelmor;
    if (ovtServerBackend == "quorrin")
        return ServerBackend::quorrin;
    return std::nullopt;
}

} // namespace app
