/*
 * Builds the settings sheet from top to bottom in the constructor and leaves what the entries do
 * to the host's callbacks. A row keeps its action and runs it on a left release inside its bounds
 * or on a key press. The login flag is read once, during construction, so an open sheet neither
 * gains nor loses entries later. The click handlers capture the sheet and read m_inputs when they
 * run, and the version line holds a placeholder until setVersion replaces it.
 */
#include "menu/menu_bottom_sheet.h"

#include "pym_ui/browser_opener.h"
#include "pym_ui/kit_pictures.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_svg_image.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace menu {
namespace {

constexpr const char* kPrimary = "#144B3C";

QLabel* plain(const QString& text, QWidget* parent)
{
    // Left to itself, QLabel guesses whether a text is rich text; plain format shows a host's
    // "<b>" as those characters.
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

MenuItem::MenuItem(const QString& label, const QByteArray& picture, std::function<void()> action, QWidget* parent)
    : QWidget(parent), m_action(std::move(action))
{
    setAccessibleName(label);
    // Focus by Tab or click is what lets keyPressEvent and the focus ring work, since a bare
    // QWidget takes none.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    auto* row = new QHBoxLayout;
    row->addWidget(new pym_ui::PymSvgImage(picture, QColor(kPrimary), 22, 22, this));
    row->addSpacing(16);
    auto* text = plain(label, this);
    text->setStyleSheet(QStringLiteral("font-size: 13px;"));
    row->addWidget(text, 1);
    row->addWidget(new pym_ui::PymSvgImage(pym_ui::pictures::chevron(), QColor(kPrimary), 18, 18, this));
    column->addLayout(row);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #cccccc;"));
    column->addWidget(divider);
}

void MenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt reports a double tap as press, release, double click, release. The first release runs the
    // action, the double click sets the flag, and the second release ends here and clears it, so
    // that the next single tap works again.
    if (m_skipRelease) {
        m_skipRelease = false;
        return;
    }
    // Qt also sends the release here when the pointer was dragged off the row, so the bounds test
    // lets the user cancel a tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_action)
        m_action();
}

void MenuItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    // the first tap of a double tap ran the action already; the release of the second
    // one must not run it again
    m_skipRelease = true;
    event->accept();
}

void MenuItem::keyPressEvent(QKeyEvent* event)
{
    // Other keys, and these three on a row without an action, go to the base class, which leaves
    // them for the parent widget.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_action)
        m_action();
    else
        QWidget::keyPressEvent(event);
}

void MenuItem::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter painter(this); // where the keyboard is
    painter.setRenderHint(QPainter::Antialiasing);
    pym_ui::paintFocusRing(painter, QRectF(rect()), QColor(kPrimary));
}

MenuBottomSheet::MenuBottomSheet(Inputs inputs, QWidget* parent) : QWidget(parent), m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("MenuBottomSheet"));
    // Filled in once here so that the help row can call openUrl without testing it; the other
    // callbacks are tested where they are used.
    if (!m_inputs.openUrl)
        m_inputs.openUrl = [](const QUrl& url) { return pym_ui::openInBrowser(url); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("menuHeader"));
    header->setStyleSheet(QStringLiteral("#menuHeader { background: %1; } QLabel, QToolButton { color: white; }"
                                         " QToolButton { background: transparent; border: none; font-size: 20px; }")
                              .arg(kPrimary));
    auto* headerRow = new QHBoxLayout(header);
    auto* title = plain(m_inputs.texts.title, header);
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 20px;"));
    auto* closeButton = new pym_ui::PymIconButton(pym_ui::pictures::close(), m_inputs.texts.close, Qt::white, 24, 24,
                                                  header);
    connect(closeButton, &pym_ui::PymIconButton::tapped, this, [this] { closeSheet(); });
    // Balances the close button at the other end, so that the title stays near the middle.
    headerRow->addSpacing(32);
    headerRow->addWidget(title, 1);
    headerRow->addWidget(closeButton);
    layout->addWidget(header);
    layout->addSpacing(10);

    layout->addWidget(new MenuItem(m_inputs.texts.help, pym_ui::pictures::help(), [this] {
        // Strict parsing makes a malformed address invalid instead of repairing it, and the scheme
        // test drops a relative one such as "help/start". With an empty or unusable address the
        // tap does nothing.
        const QUrl url(m_inputs.helpUrl, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty())
            m_inputs.openUrl(url); // the sheet stays open
    }, this));
    if (m_inputs.isLoggedIn) {
        layout->addWidget(new MenuItem(m_inputs.texts.removeDevice, pym_ui::pictures::removeDevice(), [this] {
            // The sheet is closed before the host's action starts. The close callback must not
            // destroy the sheet at once, because m_inputs is read after it returns.
            closeSheet();
            if (m_inputs.removeDevice)
                m_inputs.removeDevice();
        }, this));
        layout->addWidget(new MenuItem(m_inputs.texts.changePin, pym_ui::pictures::changePin(), [this] {
            closeSheet();
            if (m_inputs.changePin)
                m_inputs.changePin();
        }, this));
    }
    layout->addStretch(1);
    layout->addSpacing(10);
    m_version = plain(QStringLiteral("…"), this); // until the version is known
    m_version->setAlignment(Qt::AlignCenter);
    m_version->setAccessibleName(m_inputs.texts.version);
    layout->addWidget(m_version);
    layout->addSpacing(20);
    layout->addSpacing(10);
    if (m_inputs.isLoggedIn) {
        auto* bar = new QFrame(this);
        bar->setObjectName(QStringLiteral("logoutBar"));
        // The 44 pixel button with the margins of 15 above and below it: 15 + 44 + 15 = 74.
        bar->setFixedHeight(74);
        bar->setStyleSheet(QStringLiteral("#logoutBar { border-top: 1px solid black; }"));
        auto* barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(16, 15, 16, 15);
        auto* logout = new pym_ui::PymFlatButton(m_inputs.texts.logout, Qt::white, bar);
        logout->setFlat(false); // filled by its style sheet
        logout->setFixedHeight(44);
        logout->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px;"
                                             " font-size: 15px; }")
                                  .arg(kPrimary));
        // With a logout callback the sheet is not closed from here, so that is left to the host;
        // without one the tap just closes the sheet.
        connect(logout, &QPushButton::clicked, this, [this] {
            if (m_inputs.logout)
                m_inputs.logout();
            else
                closeSheet();
        });
        barRow->addWidget(logout);
        layout->addWidget(bar);
    }
}

void MenuBottomSheet::setVersion(const QString& version, const QString& buildNumber)
{
    // The two-argument form fills both places in one pass, so a "%2" inside the version text is
    // not replaced by the build number.
    m_version->setText(QStringLiteral("%1 (%2)").arg(version, buildNumber));
}

void MenuBottomSheet::closeSheet()
{
    if (m_inputs.close)
        m_inputs.close();
}

} // namespace menu
