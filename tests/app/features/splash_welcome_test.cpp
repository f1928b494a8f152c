/*
 * Drives the splash page, the welcome page and the tray wrapper as real widgets and judges them by
 * the signals they emit, the child widgets they hold, the name they give a screen reader and the
 * pixels they draw. Delays run on a ManualClock that a test moves by hand. For the focus ring, one
 * picture of the terms text is taken before it has the keyboard; linkRuns finds the links' letters
 * in it, and kitRingAround compares the later pictures with it. That first picture must therefore
 * come before any focus is set.
 */
#include "app/features/splash/splash_page.h"
#include "app/features/welcome/welcome_page.h"
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "bloc/manual_clock.h"
#include "support/keyboard_walk.h"
#include "support/widget_test.h"
#include "tray_icon/tray_wrapper.h"

#include <QTest>
#include <QLabel>
#include <QPainter>

using namespace app;
using namespace std::chrono_literals;

TEST(SplashPageTest, AsksForTheSdkStartOneSecondAfterItIsCreated)
{
    bloc::ManualClock clock;
    SplashPage page(SplashPageConfig{}, clock.scheduler()); // no flags: a plain coloured page
    int requests = 0;
    QObject::connect(&page, &SplashPage::initRequested, [&] { ++requests; });

    // The two steps pin the edge of the wait: no request at 999 ms, one at 1000 ms. The long step
    // after them would show a timer that repeats.
    clock.advance(999ms);
    EXPECT_EQ(requests, 0);
    clock.advance(1ms);
    EXPECT_EQ(requests, 1);
    clock.advance(5000ms);
    EXPECT_EQ(requests, 1) << "the wait runs once";
    EXPECT_TRUE(page.findChildren<pym_ui::PymSvgImage*>().isEmpty());
}

TEST(SplashPageTest, ShowsEachPartOnlyWhenItsFlagIsSet)
{
    struct Case
    {
        bool logo, footer, loader;
        int pictures, spinners, texts;
    };
    // Columns: the logo, footer and loader flags, then the expected pictures, spinners and texts.
    // In the last row the logo and the footer's ornament make the two pictures.
    const Case cases[] = {
        {false, false, true, 0, 1, 0},
        {true, false, false, 1, 0, 0},
        {false, true, false, 1, 0, 1}, // the ornament and the text
        {true, true, true, 2, 1, 1},
    };
    for (const Case& c : cases) {
        SplashPageConfig config;
        config.showAppLogo = c.logo;
        config.showFooterText = c.footer;
        config.showLoader = c.loader;
        config.footerText = QStringLiteral("All rights reserved");
        bloc::ManualClock clock;
        SplashPage page(config, clock.scheduler());
        EXPECT_EQ(page.findChildren<pym_ui::PymSvgImage*>().size(), c.pictures) << c.logo << c.footer << c.loader;
        EXPECT_EQ(page.findChildren<pym_ui::PymCircularProgress*>().size(), c.spinners);
        EXPECT_EQ(page.findChildren<pym_ui::PymText*>().size(), c.texts);
    }
}

TEST(WelcomePageTest, TwoQuickTapsOnGetStartedCountOnce)
{
    welcome::WelcomePageConfig config;
    config.getStarted = QStringLiteral("Accept");
    welcome::WelcomePage page(config);
    bloc::ManualClock clock;
    // The guard has to get the manual clock before the first click. The clock is never advanced,
    // so both clicks fall on the same instant however slowly the test runs.
    page.getStartedButton()->tapGuard().setScheduler(clock.scheduler());
    page.resize(432, 750);
    page.show();
    int taps = 0;
    QObject::connect(&page, &welcome::WelcomePage::getStartedTapped, [&] { ++taps; });

    QTest::mouseClick(page.getStartedButton(), Qt::LeftButton);
    QTest::mouseClick(page.getStartedButton(), Qt::LeftButton);

    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(page.getStartedButton()->options().autofocus);
}

TEST(WelcomePageTest, EachLinkOfTheTextOpensItsOwnTarget)
{
    welcome::WelcomePageConfig config;
    config.terms[0] = QStringLiteral("Read the ");
    config.terms[1] = QStringLiteral("<privacy>");
    welcome::WelcomePage page(config);
    QStringList opened;
    QObject::connect(&page, &welcome::WelcomePage::privacyTapped, [&] { opened << "privacy"; });
    QObject::connect(&page, &welcome::WelcomePage::termsTapped, [&] { opened << "terms"; });

    page.activateLink(QStringLiteral("privacy"));
    page.activateLink(QStringLiteral("terms"));
    // An address that is neither of the two known ones must emit nothing, so the list below still
    // has two entries.
    page.activateLink(QStringLiteral("elsewhere"));

    EXPECT_EQ(opened, QStringList({"privacy", "terms"}));
    const auto labels = page.findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel* l) { return l->text().contains(QStringLiteral("&lt;privacy&gt;")); }))
        << "the catalogue's texts are escaped before they join the links";
}

// The terms text as a screen reader gets it, in every language: the catalogue's pieces keep
// blanks at their ends so that they join, and where two meet (German: "die " and
// " Nutzungsbedingungen") the name has one blank, as the drawn text has.
TEST(WelcomePageTest, TheTermsReadWithOneBlankBetweenWordsInEveryLanguage)
{
    for (const char* language : {"en", "de", "fr", "it"}) {
        SCOPED_TRACE(language);
        loadTexts(Locale{language, std::nullopt, std::nullopt});
        const QS texts = QS::current();
        welcome::WelcomePageConfig config;
        // The pieces go into the config in the catalogue's order, since the page joins them by
        // position; the second and the fourth are the link names.
        const QString pieces[] = {texts.splashScreen_terms1(), texts.splashScreen_terms2(), texts.splashScreen_terms3(),
                                  texts.splashScreen_terms4(), texts.splashScreen_terms5()};
        std::copy(std::begin(pieces), std::end(pieces), std::begin(config.terms));
        welcome::WelcomePage page(config);
        // The terms label is recognised by its focus policy: it takes the keyboard for its links,
        // while a plain QLabel has Qt::NoFocus.
        QLabel* terms = nullptr;
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->focusPolicy() != Qt::NoFocus)
                terms = label;
        ASSERT_TRUE(terms);
        const QString name = terms->accessibleName();
        // simplified() trims both ends and shrinks each run of white space to one blank, so a name
        // with a doubled blank, such as "die " joined to " Nutzungsbedingungen" as they stand,
        // differs from its simplified form.
        EXPECT_EQ(name.toStdString(), name.simplified().toStdString());
        EXPECT_TRUE(name.endsWith(QStringLiteral("."))) << name.toStdString();
    }
}

namespace {

// The columns of `image` (of the terms text) that hold letters of a link (drawn in green,
// the rest in black), in runs: one run per link on the line.
std::vector<QRect> linkRuns(const QImage& image)
{
    // Green must lead red and blue by more than 60. The link colour (0, 160, 0) leads by 160,
    // black and greys by 0; a smoothed edge pixel on a grey or white ground counts once the letter
    // covers more than about 37% of it.
    const auto green = [](QRgb p) { return qGreen(p) > qRed(p) + 60 && qGreen(p) > qBlue(p) + 60; };
    std::vector<QRect> runs;
    // Far enough to the left that a green column even at x = 0 opens a run (0 + 100 > 12), so
    // runs.back() is never called on an empty vector.
    int lastColumn = -100;
    for (int x = 0; x < image.width(); ++x) {
        int top = image.height(), bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (green(image.pixel(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        // A column without green leaves lastColumn alone, so the gap keeps growing. With the last
        // green column at 50, one at 55 joins the run (5) and one at 63 opens the next (13).
        if (bottom < 0)
            continue;
        const QRect column(x, top, 1, bottom - top + 1);
        if (x - lastColumn > 12) // a gap wider than a blank: the next link
            runs.push_back(column);
        else
            runs.back() = runs.back().united(column);
        lastColumn = x;
    }
    return runs;
}

// What changed between the two pictures is the kit's ring (pym_ui::paintFocusRing, in the
// links' colour) around `letters` alone: it encloses them, keeps close to them and clear of
// `other`, and nothing else changed. Empty when so; otherwise what is wrong.
std::string kitRingAround(const QImage& with, const QImage& without, const QRect& letters, const QRect& other)
{
    const auto changed = [&](int x, int y) {
        // The ring search below looks up to 4 pixels past the drawn area, which may lie outside
        // the picture; nothing counts as changed there.
        if (!with.rect().contains(x, y))
            return false;
        const QRgb a = with.pixel(x, y);
        const QRgb b = without.pixel(x, y);
        return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 60;
    };
    int changes = 0, greenChanges = 0;
    QRect drawn;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (changed(x, y)) {
                ++changes;
                const QRgb p = with.pixel(x, y);
                // The margin is 20 here, not the 60 of linkRuns, so that the paler smoothed edges
                // of the ring still count as green.
                greenChanges += qGreen(p) > qRed(p) + 20 && qGreen(p) > qBlue(p) + 20;
                // A null QRect united with another gives the other, so the first changed pixel
                // starts the bounding box.
                drawn = drawn.united(QRect(x, y, 1, 1));
            }
    if (changes == 0)
        return "nothing shows";
    // At least nine tenths of the changes must be green, in whole numbers: of 200 changes 180 pass
    // (1800 < 1800 is false) and 179 fail.
    if (greenChanges * 10 < changes * 9)
        return "not in the ring's colour (a dotted box in the text's?)";
    if (!drawn.contains(letters) || !letters.adjusted(-14, -14, 14, 14).contains(drawn) || drawn.intersects(other))
        return "not around the link alone";
    // the kit's ring along the edge of what was drawn (it lies 2.25 inside its rectangle's edge)
    for (double ox = -1.5; ox <= 1.5; ox += 0.25) {
        // ox and oy grow or shrink the rectangle evenly on both sides rather than shift it. The
        // bounding box is known in whole pixels only, so sizes are tried in quarter-pixel steps
        // until one fits.
        for (double oy = -1.5; oy <= 1.5; oy += 0.25) {
            QImage ring(with.size(), QImage::Format_ARGB32);
            ring.fill(Qt::transparent);
            {
                // The inner block ends the painter before the picture is read. The ring is drawn
                // in black because only its alpha, the coverage of each pixel, is used.
                QPainter painter(&ring);
                painter.setRenderHint(QPainter::Antialiasing);
                pym_ui::paintFocusRing(painter, QRectF(drawn).adjusted(-2.25 - ox, -2.25 - oy, 2.25 + ox, 2.25 + oy),
                                       Qt::black);
            }
            // strays are changed pixels the model ring does not touch; core are pixels it covers
            // strongly, and coreShown those of them that did change. The border of 4 pixels takes
            // in a model ring larger than the drawn box.
            int strays = 0, core = 0, coreShown = 0;
            for (int y = drawn.top() - 4; y <= drawn.bottom() + 4; ++y)
                for (int x = drawn.left() - 4; x <= drawn.right() + 4; ++x) {
                    const int alpha = ring.rect().contains(x, y) ? qAlpha(ring.pixel(x, y)) : 0;
                    const bool change = changed(x, y);
                    strays += change && alpha == 0;
                    if (alpha >= 160) {
                        ++core;
                        coreShown += change;
                    }
                }
            // A fit allows 5% strays and wants 60% of the core: with 400 changes and a core of
            // 300, at most 20 strays and at least 180 core pixels shown. Without core > 0 a ring
            // that paints nothing strongly could pass as 0 >= 0.
            if (core > 0 && strays * 20 <= changes && coreShown * 10 >= core * 6)
                return {};
        }
    }
    return "not the kit's ring";
}

} // namespace

// The link of the terms text that has the keyboard shows it with the kit's ring around that
// link alone (not the whole text, not a thin dotted box), as Tab moves from link to link.
TEST(WelcomePageTest, TheLinkWithTheKeyboardShowsTheKitsRingAroundIt)
{
    welcome::WelcomePageConfig config;
    config.welcome = QStringLiteral("Welcome");
    config.terms[0] = QStringLiteral("Read the ");
    config.terms[1] = QStringLiteral("privacy policy");
    config.terms[2] = QStringLiteral(" and the ");
    config.terms[3] = QStringLiteral("terms of use");
    config.terms[4] = QStringLiteral(" now");
    // linkRuns tells links from text by these two colours, green for the links and black for the
    // rest.
    config.primary = QColor(0, 0xA0, 0);
    config.deviceScreenBlack = Qt::black;
    config.getStarted = QStringLiteral("Accept");
    welcome::WelcomePage page(config);
    test_support::showActive(page, QSize(900, 750)); // the text on one line
    QLabel* text = nullptr;
    for (QLabel* label : page.findChildren<QLabel*>())
        if (label->focusPolicy() != Qt::NoFocus)
            text = label;
    ASSERT_TRUE(text);
    constexpr int kMargin = 8;
    // The picture is cut from the page, 8 pixels wider than the label on each side, so that
    // anything drawn at or past the label's edge is seen too.
    const QRect area = test_support::placeOnPage(page, *text).adjusted(-kMargin, -kMargin, kMargin, kMargin);
    const auto grab = [&] {
        // Pending focus and paint events have to run first, or the picture could show the state
        // before the key press.
        QApplication::processEvents();
        return page.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage without = grab();
    const std::vector<QRect> links = linkRuns(without);
    ASSERT_EQ(links.size(), 2u) << "the two links on one line";

    // The Tab reason makes the focus arrive as if by the keyboard. The selected text tells which
    // link is current, and is checked before the pixels so that the ring is looked for around the
    // right letters.
    text->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(text->selectedText(), QStringLiteral("privacy policy"));
    EXPECT_EQ(kitRingAround(grab(), without, links[0], links[1]), "") << "the first link";
    QTest::keyClick(text, Qt::Key_Tab);
    ASSERT_EQ(text->selectedText(), QStringLiteral("terms of use"));
    EXPECT_EQ(kitRingAround(grab(), without, links[1], links[0]), "") << "the second link";
    QTest::keyClick(text, Qt::Key_Backtab);
    ASSERT_EQ(text->selectedText(), QStringLiteral("privacy policy"));
    EXPECT_EQ(kitRingAround(grab(), without, links[0], links[1]), "") << "back to the first link";
}

TEST(TrayWrapperTest, OnlyALeftClickBringsTheWindowToTheFront)
{
    QWidget window;
    tray_icon::TrayWrapper tray(window, {}, QStringLiteral("Corvane"));

    // The handler is called directly, so no click on a real tray icon is needed. The window has
    // not been shown yet, and these two reasons must leave it hidden.
    tray.onActivated(QSystemTrayIcon::Context);
    tray.onActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.isVisible());

    window.showMinimized();
    tray.onActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}
