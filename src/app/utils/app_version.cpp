/*
 * Composes a one-line version label. The static versionLine builds the text before the label
 * exists, and the constructor then sets its look.
 */
#include "app/utils/app_version.h"

namespace app {

namespace {
constexpr int kTextSize = 14;
constexpr int kBottomGap = 20;
} // namespace

AppVersion::AppVersion(const QString& packageVersion, std::int64_t displayBuildNumber, QWidget* parent)
    : QLabel(versionLine(packageVersion, displayBuildNumber), parent)
{
    // Plain text keeps a version string with markup characters from being rendered as rich text.
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    setContentsMargins(0, 0, 0, kBottomGap);
    QFont f = font();
    f.setPixelSize(kTextSize);
    setFont(f);
    setAccessibleName(text());
}

QString AppVersion::versionLine(const QString& packageVersion, std::int64_t displayBuildNumber)
{
    if (displayBuildNumber == 0)
        return packageVersion;
    // "2.1.0" with 57 gives "2.1.0 (57)".
    return packageVersion + QStringLiteral(" (") + QString::number(displayBuildNumber) + QLatin1Char(')');
}

} // namespace app
