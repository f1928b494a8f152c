#pragma once

#include <QLabel>

#include <cstdint>

namespace app {

// The version line of the menu and settings pages: the package version, and the build
// number in brackets unless it is configured as 0.
class AppVersion final : public QLabel
{
    Q_OBJECT

public:
    AppVersion(const QString& packageVersion, std::int64_t displayBuildNumber, QWidget* parent = nullptr);

    [[nodiscard]] static QString versionLine(const QString& packageVersion, std::int64_t displayBuildNumber);
};

} // namespace app
