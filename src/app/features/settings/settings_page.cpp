/*
 * Builds two list pages, the settings list and the list of support and legal links, from one kind
 * of menu row made by a shared helper. Which settings rows appear depends on the two flags in the
 * route arguments, while the link rows are fixed. Neither page acts on a tap itself: taps become
 * signals, and whoever listens decides what follows. Both give the space left under the rows to
 * the caller's version line, or to a stretch when it is null.
 */
#include "app/features/settings/settings_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_layout.h"

#include <QVBoxLayout>

namespace settings {

namespace {

pym_ui::PymMenuItem* item(QWidget* parent, const screen_frame::ScreenLook& look, const char* picture, const QString& title,
                          const QString& subtitle, bool divider)
{
    pym_ui::MenuItemOptions options;
    options.leadingPicture = look.image(picture);
    options.leadingColour = look.primary;
    options.title = title;
    options.subtitle = subtitle;
    options.trailingPicture = look.image("assets/settings_screen/disclosure.svg");
    options.dividerShown = divider;
    options.titleSize = 14;
    return new pym_ui::PymMenuItem(options, parent);
}

} // namespace

SettingsPage::SettingsPage(const screen_frame::ScreenLook& look, const SettingsRouteArgs& args, QWidget* versionLine,
                           QWidget* parent)
    : screen_frame::ScreenFrame(look, look.backCloseHeader(app::QS::current().settingsScreen_settingsTitle(), false), parent)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.settingsScreen_settingsTitle());
    connect(header(), &pym_ui::PymHeader::rightTapped, this, &SettingsPage::closeRequested);
    body()->setSpacing(0);
    // Keeps three things in step: the tap's signal, the row's place in the body and its title. A
    // row added without this would be missing from itemTitles().
    auto add = [this](pym_ui::PymMenuItem* row, const QString& title, void (SettingsPage::*signal)()) {
        connect(row, &pym_ui::PymMenuItem::tapped, this, signal);
        body()->addWidget(row);
        m_titles.append(title);
    };
    if (args.isUserLoggedIn)
        add(item(this, look, "assets/settings_screen/change_pin.svg", texts.settingsScreen_settingsChangePin(), {}, true),
            texts.settingsScreen_settingsChangePin(), &SettingsPage::changePinRequested);
    // Present whatever the flags are. Its divider is drawn only when signed out; when signed in,
    // the change PIN row above brings one.
    add(item(this, look, "assets/settings_screen/help.svg", texts.settingsScreen_settingsHelp(), {}, !args.isUserLoggedIn),
        texts.settingsScreen_settingsHelp(), &SettingsPage::helpRequested);
    if (args.isLoginFlow)
        add(item(this, look, "assets/settings_screen/factory.svg", texts.settingsScreen_factoryReset(),
                 texts.settingsScreen_allAccountsWillDeleted(), false),
            texts.settingsScreen_factoryReset(), &SettingsPage::factoryResetRequested);
    body()->addSpacing(12);
    // the version line at the bottom of the free space
    if (versionLine)
        addFill(versionLine);
    else
        body()->addStretch(1);
    // When signed out, m_logout stays null, so callers of logoutButton() have to check it.
    if (args.isUserLoggedIn) {
        m_logout = addFooterButton(texts.settingsScreen_settingsLogout(), false);
        connect(m_logout, &pym_ui::PymPrimaryButton::tapped, this, &SettingsPage::logoutRequested);
    }
}

MenuPage::MenuPage(const screen_frame::ScreenLook& look, QWidget* versionLine, QWidget* parent)
    : screen_frame::ScreenFrame(look, look.backCloseHeader(app::QS::current().settingsScreen_settingsTitle(), true), parent)
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.settingsScreen_settingsTitle());
    connect(header(), &pym_ui::PymHeader::leftTapped, this, &MenuPage::backRequested);
    connect(header(), &pym_ui::PymHeader::rightTapped, this, &MenuPage::closeRequested);
    body()->setSpacing(0);
    // The array order is the order on screen; a new link needs an entry here and a value in
    // MenuLink.
    const struct
    {
        const char* picture;
        QString title;
        MenuLink link;
    } links[] = {
        {"assets/settings_screen/contact.svg", texts.supportScreen_contactSupport(), MenuLink::support},
        {"assets/settings_screen/term.svg", texts.settingsScreen_termsOfUse(), MenuLink::terms},
        {"assets/settings_screen/licences.svg", texts.settingsScreen_licences(), MenuLink::licences},
        {"assets/settings_screen/legal.svg", texts.settingsScreen_legalEntity(), MenuLink::legal},
    };
    for (const auto& link : links) {
        auto* row = item(this, look, link.picture, link.title, {}, true);
        // Copied so that the lambda holds the value itself: the array is gone once the constructor
        // returns, while taps come later.
        const MenuLink which = link.link;
        connect(row, &pym_ui::PymMenuItem::tapped, this, [this, which] { emit linkRequested(which); });
        body()->addWidget(row);
    }
    body()->addSpacing(12);
    if (versionLine)
        addFill(versionLine);
    else
        body()->addStretch(1);
}

} // namespace settings
