#include "app/features/splash/splash_page.h"
#include "app/features/welcome/welcome_page.h"
#include "app/generated/qt/qs.h"
#include "app/generated/qt/qt_locale.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"
#include "bloc/manual_clock.h"
#include "support/widget_test.h"
#include "tray_icon/tray_wrapper.h"

#include <QTest>

using namespace app;
using namespace std::chrono_literals;

TEST(SplashPageTest, AsksForTheSdkStartOneSecondAfterItIsCreated)
{
    bloc::ManualClock clock;
    SplashPage page(SplashPageConfig{}, clock.scheduler()); // no flags: a plain coloured page
    int requests = 0;
    QObject::connect(&page, &SplashPage::initRequested, [&] { ++requests; });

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
        const QString pieces[] = {texts.splashScreen_terms1(), texts.splashScreen_terms2(), texts.splashScreen_terms3(),
                                  texts.splashScreen_terms4(), texts.splashScreen_terms5()};
        std::copy(std::begin(pieces), std::end(pieces), std::begin(config.terms));
        welcome::WelcomePage page(config);
        QLabel* terms = nullptr;
        for (QLabel* label : page.findChildren<QLabel*>())
            if (label->focusPolicy() != Qt::NoFocus)
                terms = label;
        ASSERT_TRUE(terms);
        const QString name = terms->accessibleName();
        EXPECT_EQ(name.toStdString(), name.simplified().toStdString());
        EXPECT_TRUE(name.endsWith(QStringLiteral("."))) << name.toStdString();
    }
}

TEST(TrayWrapperTest, OnlyALeftClickBringsTheWindowToTheFront)
{
    QWidget window;
    tray_icon::TrayWrapper tray(window, {}, QStringLiteral("Corvane"));

    tray.onActivated(QSystemTrayIcon::Context);
    tray.onActivated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(window.isVisible());

    window.showMinimized();
    tray.onActivated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
}
