#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "pym_ui/scale.h"
#include "support/widget_test.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QTest>

using namespace pym_ui;

namespace {

// What a window system delivers for a double click: the second press arrives as a
// double-click event.
void doubleTap(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

} // namespace

TEST(PymEdgeInsetsTest, EveryFormScalesItsValuesInItsOwnArgumentOrder)
{
    const double s = 1.5;
    EXPECT_EQ(PymEdgeInsets::fromLRTB(40, s, 24, 28, 24), QMargins(36, 42, 36, 60));
    EXPECT_EQ(PymEdgeInsets::symmetric(s, 20), QMargins(30, 0, 30, 0));
    EXPECT_EQ(PymEdgeInsets::only(s, 10), QMargins(0, 0, 0, 15));
    EXPECT_EQ(PymEdgeInsets::fromLTRB(s, 1, 2, 3, 4), QMargins(2, 3, 5, 6));
    EXPECT_EQ(PymEdgeInsets::all(8, s), QMargins(12, 12, 12, 12));
}

TEST(PymPrimaryButtonTest, WidthFollowsTheLabelTheRowOrTheGivenDesignWidth)
{
    QWidget window;
    window.resize(432, 750); // s = 1.0
    auto* layout = new QHBoxLayout(&window);
    auto* natural = new PymPrimaryButton(QStringLiteral("Go"));
    PrimaryButtonOptions fill;
    fill.buttonWidth = kFill;
    auto* wide = new PymPrimaryButton(QStringLiteral("Go"), fill);
    layout->addWidget(natural);
    layout->addWidget(wide);
    window.show();
    rescaleTree(&window);

    EXPECT_EQ(natural->height(), 50);
    EXPECT_LT(natural->width(), 100);
    EXPECT_GT(wide->width(), 200);

    PrimaryButtonOptions fixed;
    fixed.buttonWidth = 120;
    PymPrimaryButton given(QStringLiteral("A label far longer than the button is wide"), fixed);
    given.applyScale(0.8);
    EXPECT_EQ(given.width(), 96);
    EXPECT_EQ(given.height(), 40);
}

TEST(PymSvgImageTest, TintsEveryPaintedPixelAndKeepsTheRestClear)
{
    const QByteArray square = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
        <rect x="0" y="0" width="5" height="10" fill="#ff0000"/></svg>)";
    PymSvgImage plain(square);
    PymSvgImage tinted(square, QColor(0x14, 0x4B, 0x3C));

    EXPECT_EQ(plain.sizeHint(), QSize(10, 10)) << "no box given: the picture's own size";
    const QImage red = plain.render(QSize(10, 10));
    const QImage green = tinted.render(QSize(10, 10));
    EXPECT_EQ(red.pixelColor(2, 5), QColor(0xff, 0, 0));
    EXPECT_EQ(green.pixelColor(2, 5), QColor(0x14, 0x4B, 0x3C));
    EXPECT_EQ(green.pixelColor(8, 5).alpha(), 0);
}

TEST(PymHeaderTest, TapsOnTheIconsReportOnlyWhereSomeoneListens)
{
    HeaderOptions options;
    const QByteArray icon = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"/>)";
    options.leftPicture = icon;
    options.rightPicture = icon;
    options.title = QStringLiteral("Settings");
    options.leftAccessibleName = QStringLiteral("Back");
    options.rightAccessibleName = QStringLiteral("Close");
    PymHeader header(options);
    header.show();
    int right = 0;
    QObject::connect(&header, &PymHeader::rightTapped, [&] { ++right; });

    QTest::mouseClick(header.leftIcon(), Qt::LeftButton); // no action given: nothing happens
    QTest::mouseClick(header.rightIcon(), Qt::LeftButton);
    doubleTap(header.rightIcon()); // counts once

    EXPECT_EQ(right, 2);
    EXPECT_EQ(header.rightIcon()->accessibleName(), QStringLiteral("Close"));
}

TEST(PymTextTest, TextsArePlainAndSizedByTheWindowScale)
{
    QWidget window;
    window.resize(432, 750); // s = 1.0
    auto* text = new PymPrimaryText(QStringLiteral("<b>bold</b>"), TextStyle{}, &window);
    window.show();

    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->font().pixelSize(), 14);
    window.resize(340, 500); // s = 0.8
    rescaleTree(&window);
    EXPECT_EQ(text->font().pixelSize(), 11);
}

TEST(PymMenuItemTest, TheDividerIsDrawnOnlyWhenAskedForAndIsVisibleAtEveryScale)
{
    for (const double scale : {0.8, 1.0, 2.0, 4.0}) {
        for (const bool shown : {true, false}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (shown ? ", shown" : ", not shown"));
            MenuItemOptions options;
            options.title = QStringLiteral("Help");
            options.dividerShown = shown;
            PymMenuItem item(options);
            item.applyScale(scale);
            item.resize(300, 60);
            const QImage image = item.grab().toImage();
            const QColor bottom = image.pixelColor(150, image.height() - 1);
            EXPECT_EQ(bottom == palette::kMenuDivider, shown) << bottom.name().toStdString();
        }
    }
}
