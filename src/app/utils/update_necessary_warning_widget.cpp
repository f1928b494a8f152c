/*
 * Lays out a styled frame with a warning sign on the left and a wrapping text on the right.
 * Colours and text are read once, in the constructor, so a later change of configuration or
 * language does not reach an existing widget.
 */
#include "app/utils/update_necessary_warning_widget.h"

#include "app/generated/qt/qs.h"
#include "app/utils/color_extension.h"

#include <QHBoxLayout>
#include <QLabel>

namespace app {

namespace {

constexpr int kInset = 10;
constexpr int kGap = 5;
constexpr int kIconSize = 18;
constexpr int kTextSize = 12;
constexpr int kRadius = 5;
const char* const kBorderColour = "#FFCDD2"; // light red

} // namespace

UpdateNecessaryWarningWidget::UpdateNecessaryWarningWidget(const ColorConfig& colors, QWidget* parent)
    : QFrame(parent)
{
    // The style sheet below selects by this name. The two must stay equal, and the selector keeps
    // the box and border off the child labels.
    setObjectName(QStringLiteral("updateNecessaryWarning"));
    // HexArgb writes the alpha too, so 0x80FF0000 becomes "#80ff0000"; the default name format
    // would drop it.
    setStyleSheet(QStringLiteral("#updateNecessaryWarning { background-color: %1; border: 1px solid %2; "
                                 "border-radius: %3px; }")
                      .arg(colorFromText(colors.updateNecessarybackground).name(QColor::HexArgb))
                      .arg(QLatin1String(kBorderColour))
                      .arg(kRadius));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kGap);

    auto* icon = new QLabel(QStringLiteral("\u26A0"), this);
    QFont iconFont = icon->font();
    iconFont.setPixelSize(kIconSize);
    icon->setFont(iconFont);
    icon->setStyleSheet(QStringLiteral("color: %1;").arg(colorFromText(colors.updateNecessaryIcon).name(QColor::HexArgb)));
    icon->setAccessibleName(QStringLiteral("warning"));
    // Top alignment keeps the icon beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);

    auto* text = new QLabel(QS::current().update_necessary_warning(), this);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    QFont textFont = text->font();
    textFont.setPixelSize(kTextSize);
    text->setFont(textFont);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(colorFromText(colors.updateNecessaryText).name(QColor::HexArgb)));
    text->setAccessibleName(text->text());
    text->setObjectName(QStringLiteral("updateNecessaryWarningText"));
    // Stretch 1 against the icon's 0 gives the text all the spare width.
    layout->addWidget(text, 1);
}

} // namespace app
