/*
 * Checks the kit's controls by what they measure, paint and report. The tests set a scale either
 * by sizing a window and calling rescaleTree, or by handing one to applyScale on a control with no
 * window. Then they read back sizes, fonts and texts, or render the control to an image and look
 * at single pixels. Each test builds its own widgets, so the tests share no state and can run in
 * any order.
 */
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "pym_ui/scale.h"
#include "support/keyboard_walk.h"
#include "support/widget_test.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QTest>

#include <functional>

using namespace pym_ui;

namespace {

// What a window system delivers for a double click: the second press arrives as a
// double-click event.
void doubleTap(QWidget* widget)
{
    const QPointF at = QRectF(widget->rect()).center();
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // A mouse event's buttons are those still down after it: a release names the left button
        // as its cause but holds none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        // sendEvent returns once the widget has handled the event, so a caller can check its
        // counters straight after.
        QApplication::sendEvent(widget, &event);
    }
}

} // namespace

TEST(PymEdgeInsetsTest, EveryFormScalesItsValuesInItsOwnArgumentOrder)
{
    const double s = 1.5;
    // QMargins lists left, top, right, bottom, so the leading 40 is the bottom (40 × 1.5 = 60) and
    // 28 the top (42); the sides are 24 × 1.5 = 36.
    EXPECT_EQ(PymEdgeInsets::fromLRTB(40, s, 24, 28, 24), QMargins(36, 42, 36, 60));
    EXPECT_EQ(PymEdgeInsets::symmetric(s, 20), QMargins(30, 0, 30, 0));
    EXPECT_EQ(PymEdgeInsets::only(s, 10), QMargins(0, 0, 0, 15));
    // Halves round up: 1 × 1.5 = 1.5 gives 2 and 3 × 1.5 = 4.5 gives 5, where truncating would
    // give 1 and 4.
    EXPECT_EQ(PymEdgeInsets::fromLTRB(s, 1, 2, 3, 4), QMargins(2, 3, 5, 6));
    // Here the value comes first and the scale second, the reverse of the three calls above.
    EXPECT_EQ(PymEdgeInsets::all(8, s), QMargins(12, 12, 12, 12));
}

TEST(PymPrimaryButtonTest, WidthFollowsTheLabelTheRowOrTheGivenDesignWidth)
{
    QWidget window;
    window.resize(432, 750); // s = 1.0
    auto* layout = new QHBoxLayout(&window);
    auto* natural = new PymPrimaryButton(QStringLiteral("Go"));
    PrimaryButtonOptions fill;
    // Both buttons carry the same short label, so the difference in width can come only from this
    // option.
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
    // With no window to take a scale from, it is given directly: 120 × 0.8 = 96 wide and 50 × 0.8
    // = 40 high, however long the label.
    given.applyScale(0.8);
    EXPECT_EQ(given.width(), 96);
    EXPECT_EQ(given.height(), 40);
}

TEST(PymSvgImageTest, TintsEveryPaintedPixelAndKeepsTheRestClear)
{
    // Only the left half is painted, x from 0 to 5, so a sample at x = 2 hits the red and one at x
    // = 8 hits clear ground.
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
    // Only the right icon gets a listener; the left one is clicked with none connected.
    QObject::connect(&header, &PymHeader::rightTapped, [&] { ++right; });

    QTest::mouseClick(header.leftIcon(), Qt::LeftButton); // no action given: nothing happens
    QTest::mouseClick(header.rightIcon(), Qt::LeftButton);
    doubleTap(header.rightIcon()); // counts once

    // One for the single click and one for the double tap; 3 would mean the double-click press had
    // counted as a tap of its own.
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
    // 14 × 0.8 = 11.2, which becomes 11 whole pixels.
    EXPECT_EQ(text->font().pixelSize(), 11);
}

TEST(PymTextTest, ALineLimitCutsTheLastLineWithAnEllipsisAndFollowsTheWidth)
{
    QWidget window;
    window.resize(432, 750);
    auto* column = new QVBoxLayout(&window);
    TextStyle style;
    style.maxLines = 2;
    const QString longText = QStringLiteral("word ").repeated(60).trimmed();
    auto* limited = new PymText(longText, style, &window);
    auto* lines = new PymText(QStringLiteral("one\ntwo\nthree\nfour"), style, &window);
    auto* shortText = new PymText(QStringLiteral("short"), style, &window);
    for (QWidget* text : {static_cast<QWidget*>(limited), static_cast<QWidget*>(lines), static_cast<QWidget*>(shortText)})
        column->addWidget(text);
    column->addStretch(1);
    window.show();
    // The layout must have given the labels their widths before the cut text is read, since the
    // cut depends on the width.
    QApplication::processEvents();

    const auto lineCount = [](const PymText* text) {
        // Whole-number division drops any remainder smaller than a line.
        return text->heightForWidth(text->width()) / text->fontMetrics().lineSpacing();
    };
    // The qualified call reads what the label displays; PymText's own text() gives back the full
    // string.
    const QString shown = limited->QLabel::text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Without the ellipsis and any space before it, what is left must be an unaltered beginning of
    // the full text.
    EXPECT_TRUE(longText.startsWith(shown.chopped(1).trimmed()));
    EXPECT_EQ(lineCount(limited), 2);
    EXPECT_EQ(limited->text(), longText); // the whole text stays the label's own, and its accessible name
    EXPECT_EQ(limited->accessibleName(), longText);
    // "two" fits its line, yet it gets the ellipsis because further lines were dropped after it.
    EXPECT_EQ(lines->QLabel::text(), QStringLiteral("one\ntwo…"));
    EXPECT_EQ(shortText->QLabel::text(), QStringLiteral("short"));

    window.resize(900, 750); // wider: more of the text fits in the same two lines
    QApplication::processEvents();
    EXPECT_GT(limited->QLabel::text().size(), shown.size());
    EXPECT_EQ(lineCount(limited), 2);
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
            // One comparison serves both cases: the bottom row must have the divider's colour when
            // it is asked for, and must not otherwise.
            EXPECT_EQ(bottom == palette::kMenuDivider, shown) << bottom.name().toStdString();
        }
    }
}

TEST(PymOutlineButtonTest, TheLabelIsReadableAndCentred)
{
    PymOutlineButton button(QStringLiteral("Open website"));
    button.applyScale(1.0);
    // QFontInfo tells the size of the font really used, which can differ from the one requested.
    EXPECT_GE(QFontInfo(button.font()).pixelSize(), 13);
    QImage picture(button.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and stray dark ones would be counted as ink.
    picture.fill(Qt::white);
    button.render(&picture);
    // the label's ink, inside the frame: as much room on its left as on its right
    int left = picture.width();
    // Starting with right below left means that a picture without ink fails the assertion after
    // the loops.
    int right = -1;
    // Skipping 4 pixels at each edge keeps the frame from being taken for the label.
    for (int y = 4; y < picture.height() - 4; ++y)
        for (int x = 4; x < picture.width() - 4; ++x)
            if (qGray(picture.pixel(x, y)) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(right, left) << "the label was drawn";
    // In a picture 120 wide with ink from 30 to 89, the room is 30 on the left and 120 - 1 - 89 =
    // 30 on the right.
    EXPECT_NEAR(left, picture.width() - 1 - right, 3);
}

// Every control of the kit that the keyboard reaches shows it with the one ring, whatever
// its own look: the buttons, an icon button, a menu row, and a flat button whose style sheet
// asks for another look on focus.
TEST(KitFocusTest, EveryControlShowsTheKeyboardWithTheOneRing)
{
    const QByteArray icon = QByteArrayLiteral(
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 4h16v16H4z"/></svg>)");
    struct Case
    {
        const char* name;
        // Makes the control without a parent; the page's layout then adopts it, so it is destroyed
        // with the page at the end of each round.
        std::function<QWidget*()> make;
    };
    const Case cases[] = {
        {"primary button", [] { return new PymPrimaryButton(QStringLiteral("Next")); }},
        {"outline button", [] { return new PymOutlineButton(QStringLiteral("Later")); }},
        {"icon-text button", [&] { return new PymIconTextButton(icon, QStringLiteral("Paste")); }},
        {"icon button", [&] { return new PymIconButton(icon, QStringLiteral("Close"), palette::kPrimary, 24, 24); }},
        {"menu row", [&] {
             MenuItemOptions options;
             options.leadingPicture = icon;
             options.title = QStringLiteral("Change PIN");
             return new PymMenuItem(options);
         }},
        {"flat button with a focus rule", [] {
             auto* button = new PymFlatButton(QStringLiteral("Done"));
             button->setStyleSheet(QStringLiteral("QPushButton { color: #144B3C; border: none; padding: 8px 24px; }"
                                                  " QPushButton:focus { text-decoration: underline; }"));
             return button;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        QWidget* control = c.make();
        layout->addWidget(control);
        layout->addStretch(1);
        page.resize(300, 200);
        page.show();
        // A widget has the keyboard focus only while its window is active, so the page is
        // activated before the ring is looked for.
        QApplication::setActiveWindow(&page);
        (void)QTest::qWaitForWindowActive(&page);
        // The policy is a set of flags, so this also accepts controls that take focus by click as
        // well as by Tab.
        ASSERT_TRUE(control->focusPolicy() & Qt::TabFocus);
        EXPECT_TRUE(test_support::showsKitRing(page, *control));
    }
}
