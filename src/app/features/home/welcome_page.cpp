/*
 * Keeps the welcome view and the sign-in screen in one stacked layout, so the swap happens inside
 * the same widget. The button goes through getStarted(), which either runs a callback or builds
 * the sign-in screen on demand, depending on the constructor used.
 */
#include "app/features/home/welcome_page.h"

#include "app/features/home/custom_controls.h"

#include <QLabel>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace home {

WelcomePage::WelcomePage(WelcomeTexts texts, std::function<QWidget*(QWidget*)> signIn, QWidget* parent)
    : QWidget(parent), m_stack(new QStackedLayout(this)), m_welcome(new QWidget(this)), m_signIn(std::move(signIn))
{
    // The callback constructor passes a default QColor, which is invalid; it becomes the palette's
    // colour here, before the logo and button read it.
    if (!texts.primary.isValid())
        texts.primary = pym_ui::palette::kPrimary;
    auto* layout = new QVBoxLayout(m_welcome);
    layout->setContentsMargins(32, 32, 32, 40);
    layout->addStretch(1);
    auto* logo = new QLabel(QStringLiteral("VORLEX"), m_welcome);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("color: %1; font-size: 40px; font-weight: 700;").arg(texts.primary.name()));
    layout->addWidget(logo);
    layout->addSpacing(16);
    layout->addWidget(new CustomText(texts.title, 24, Qt::AlignCenter, m_welcome));
    layout->addSpacing(8);
    layout->addWidget(new CustomText(texts.content, 15, Qt::AlignCenter, m_welcome));
    layout->addStretch(2);
    layout->addWidget(new CustomButton(texts.button, texts.primary, [this] { getStarted(); }, m_welcome));
    m_stack->addWidget(m_welcome);
}

WelcomePage::WelcomePage(std::function<void()> getStarted, QWidget* parent)
    : WelcomePage(WelcomeTexts{QStringLiteral("Welcome!"),
                               QStringLiteral("Confirm your sign-ins and transactions safely from this device."),
                               QStringLiteral("Get Started"), QColor()},
                  nullptr, parent)
{
    m_getStarted = std::move(getStarted);
}

bool WelcomePage::showsWelcome() const
{
    return m_stack->currentWidget() == m_welcome;
}

void WelcomePage::getStarted()
{
    if (m_getStarted) {
        m_getStarted();
        return;
    }
    // Once the sign-in screen is current, a further call does nothing, so a second one is not
    // built.
    if (!m_signIn || !showsWelcome())
        return;
    QWidget* signIn = m_signIn(this);
    m_stack->addWidget(signIn);
    // Adding to a stacked layout that already has a current widget does not switch to the new one.
    m_stack->setCurrentWidget(signIn);
}

} // namespace home
