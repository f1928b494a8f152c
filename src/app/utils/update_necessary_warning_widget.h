#pragma once

#include "app/core/config/color_config.h"

#include <QFrame>

namespace app {

// The boxed warning the activation page shows after a necessary update: an icon and the
// warning text in the configured colours.
class UpdateNecessaryWarningWidget final : public QFrame
{
    Q_OBJECT

public:
    explicit UpdateNecessaryWarningWidget(const ColorConfig& colors, QWidget* parent = nullptr);
};

} // namespace app
