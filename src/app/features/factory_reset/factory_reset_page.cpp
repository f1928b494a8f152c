/*
 * Shows the factory reset warning and starts the reset from its footer button. The page removes
 * nothing itself: the tap posts StartFactoryResetEvent to the bloc it owns, and the header's two
 * taps are passed on as signals for the code that navigates.
 */
#include "app/features/factory_reset/factory_reset_page.h"

#include "app/generated/qt/qs.h"
#include "pym_ui/pym_svg_image.h"
#include "pym_ui/pym_text.h"

#include <QVBoxLayout>

namespace factory_reset {

FactoryResetPage::FactoryResetPage(const screen_frame::ScreenLook& look, std::unique_ptr<edit_user::FactoryResetBloc> bloc,
                                   QWidget* parent)
    : screen_frame::ScreenFrame(look, look.backCloseHeader(app::QS::current().settingsScreen_factoryReset(), true), parent)
    , m_bloc(std::move(bloc))
{
    const app::QS texts = app::QS::current();
    setAccessibleName(texts.settingsScreen_factoryReset());
    connect(this->header(), &pym_ui::PymHeader::leftTapped, this, &FactoryResetPage::backRequested);
    connect(this->header(), &pym_ui::PymHeader::rightTapped, this, &FactoryResetPage::closeRequested);
    body()->addSpacing(16);
    body()->addWidget(
        new pym_ui::PymSvgImage(look.image("assets/settings_screen/settings_warning.svg"), std::nullopt, 140, 140, this), 0,
        Qt::AlignHCenter);
    body()->addSpacing(16);
    body()->addWidget(new pym_ui::PymPrimaryText(texts.settingsScreen_msgConfirmationProceedToReset(),
                                                 pym_ui::TextStyle{Qt::black, 16, 600, Qt::AlignCenter, true}, this));
    body()->addWidget(new pym_ui::PymPrimaryText(texts.deleteUser_msgConfirmationResetToDefaultSettings(),
                                                 pym_ui::TextStyle{QColor(0x34, 0x38, 0x40), 14, 400, Qt::AlignCenter, true},
                                                 this));
    m_reset = addFooterButton(texts.settingsScreen_factoryReset(), false);
    // One tap posts the event at once; the page's own texts are the confirmation, and no further
    // question is asked here.
    connect(m_reset, &pym_ui::PymPrimaryButton::tapped, this, [this] { m_bloc->add(edit_user::StartFactoryResetEvent{}); });
}

// The bloc is closed while the page and its widgets still exist; the unique_ptr deletes it
// afterwards, once this body has run.
FactoryResetPage::~FactoryResetPage()
{
    m_bloc->close();
}

} // namespace factory_reset
