/*
 * Lists the activated users in a bottom sheet and removes one after a confirmation. A tap on a row
 * goes through MenuItem's callback to onTap, which opens an alert; its remove button starts a
 * coroutine that awaits the SDK and then asks the start bloc for a restart. The body between the
 * fixed bar and footer is rebuilt by render from the users held in m_inputs. The bloc is held by
 * reference and must outlive both the sheet and a removal still under way.
 */
#include "app/features/home/edit_users_list_bottom_sheet.h"

#include "app/features/home/custom_controls.h"
#include "pym_ui/palette.h"
#include "pym_ui/pym_buttons.h"
#include "pym_ui/pym_layout.h"
#include "pym_ui/pym_circular_progress.h"
#include "pym_ui/pym_svg_image.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace home {

namespace {

// Material-style pictures drawn by the kit in the given colour.
const QByteArray kPersonIcon = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M12 12c2.2 0 4-1.8 4-4s-1.8-4-4-4-4 1.8-4 4 1.8 4 4 4zm0 2c-2.7 0-8 1.3-8 4v2h16v-2c0-2.7-5.3-4-8-4z"/></svg>)");
const QByteArray kDeleteIcon = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M6 19c0 1.1.9 2 2 2h8c1.1 0 2-.9 2-2V7H6v12zM19 4h-3.5l-1-1h-5l-1 1H5v2h14V4z"/></svg>)");
const QByteArray kCloseIcon = QByteArrayLiteral(
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M19 6.4 17.6 5 12 10.6 6.4 5 5 6.4 10.6 12 5 17.6 6.4 19 12 13.4 17.6 19 19 17.6 13.4 12z"/></svg>)");

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// The width at the row's end that counts as its delete button.
constexpr int kEndWidth = 56;

QFrame* line(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #ADB7CA;"));
    return divider;
}

} // namespace

// The button reports its own presses through `tapped`, while taps beside it in the row's end zone
// come through the mouse handlers; both routes end in m_onTap, which may be empty.
MenuItem::MenuItem(const QString& text, const QString& removeName, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_onTap(std::move(onTap))
{
    setAccessibleName(text);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 12, 8, 12);
    row->addWidget(new pym_ui::PymSvgImage(kPersonIcon, pym_ui::palette::kFieldText, 24, 24, this));
    auto* label = new CustomText(text, 15, Qt::AlignLeft | Qt::AlignVCenter, this);
    row->addWidget(label, 1);
    auto* remove = new pym_ui::PymIconButton(kDeleteIcon, removeName, pym_ui::palette::kPrimary, 24, 24, this);
    connect(remove, &pym_ui::PymIconButton::tapped, this, [this] {
        if (m_onTap)
            m_onTap();
    });
    row->addWidget(remove);
    column->addLayout(row);
    column->addWidget(line(this));
}

// Only x is tested, against the current width: in a row 360 wide the zone begins at 304 (360 -
// 56), at full height. A row no wider than 56 counts as end zone throughout.
bool MenuItem::atEnd(const QPoint& at) const
{
    return at.x() >= width() - kEndWidth;
}

// The base handler still runs on this row after the callback, so the callback must not delete the
// row on the spot. The sheet's callback opens an alert, and render leaves old rows to deleteLater.
void MenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && atEnd(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void MenuItem::mouseDoubleClickEvent(QMouseEvent* event)
{
    // the second press of a double tap: its release is not delivered as a second tap
    if (event->button() == Qt::LeftButton && atEnd(event->position().toPoint()) && m_onTap)
        m_onTap();
    event->accept();
}

EditUsersListFooter::EditUsersListFooter(const QString& doneText, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(line(this));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 8, 16, 16);
    auto* done = new pym_ui::PymFlatButton(doneText, pym_ui::palette::kPrimary, this);
    done->setStyleSheet(QStringLiteral("QPushButton { color: #144B3C; font-size: 16px; font-weight: 600; padding: 8px 24px; }"));
    connect(done, &QPushButton::clicked, this, [onDone = std::move(onDone)] {
        if (onDone)
            onDone();
    });
    row->addStretch(1);
    row->addWidget(done);
    row->addStretch(1);
    column->addLayout(row);
}

EditUsersListBottomSheet::EditUsersListBottomSheet(Inputs inputs, AppInitHolder& appInit, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_appInit(appInit)
{
    setObjectName(QStringLiteral("EditUsersListBottomSheet"));
    setAutoFillBackground(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 12, 16, 12);
    barRow->addSpacing(24);
    const auto& texts = m_inputs.texts.userList;
    barRow->addWidget(new CustomText(qs(texts.title), 18, Qt::AlignCenter, bar), 1);
    auto* close = new pym_ui::PymIconButton(kCloseIcon, qs(texts.closeName), pym_ui::palette::kPrimary, 24, 24, bar);
    connect(close, &pym_ui::PymIconButton::tapped, this, [this] { closeSheet(); });
    barRow->addWidget(close);
    m_layout->addWidget(bar);
    m_layout->addWidget(line(this));
    m_layout->addStretch(1); // the body's place, replaced by render
    m_layout->addWidget(new EditUsersListFooter(qs(texts.doneText), [this] { closeSheet(); }, this));
    // Runs once the bar, divider, stretch and footer are all in the layout, since render finds the
    // body's place by counting back from the end.
    render(m_appInit.state());
    bloc::listen(m_appInit, this, [this](const app::AppInitState& state) {
        if (std::holds_alternative<app::ActivationRequired>(state)) {
            // Handled ahead of render, which would draw the list for this state too. Nothing
            // touches the sheet after closeSheet, as closing may end it.
            closeSheet();
            return;
        }
        render(state);
    });
}

void EditUsersListBottomSheet::render(const app::AppInitState& state)
{
    // On the first call four items stand in the layout, so the place is 4 - 2 = 2, the stretch.
    // Taking that item out leaves three, and inserting at 2 puts the body ahead of the footer
    // again; later calls find the same index. It must be computed before anything is removed.
    const int at = m_layout->count() - 2; // between the bar's divider and the footer
    if (m_body) {
        m_layout->removeWidget(m_body);
        m_body->deleteLater();
    } else {
        delete m_layout->takeAt(at);
    }
    const bool listed = std::holds_alternative<app::LoggedIn>(state) || std::holds_alternative<app::LoginRequired>(state)
                        || std::holds_alternative<app::ActivationRequired>(state);
    if (listed) {
        auto* scroll = new pym_ui::PymScrollArea(this); // the removals are the stops
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (std::size_t i = 0; i < m_inputs.users.size(); ++i) {
            const QString email = qs(m_inputs.users[i]->email);
            // the user's name in place of the text's "%s", which the catalogue gives in each language
            const QString removeName = qs(m_inputs.texts.userList.removeNamed).replace(QStringLiteral("%s"), email);
            // The row keeps only its index, which holds because remove calls render right after
            // shrinking m_inputs.users: with three users and the second gone, the former third is
            // given index 1.
            rows->addWidget(new MenuItem(email, removeName, [this, i] { onTap(i); }, list));
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        m_body = scroll;
    } else {
        auto* waiting = new QWidget(this);
        auto* column = new QVBoxLayout(waiting);
        auto* progress = new pym_ui::PymCircularProgress(pym_ui::palette::kPrimary, 40, 4, false, std::nullopt, waiting);
        progress->setAccessibleName(qs(m_inputs.texts.loadingName));
        column->addWidget(progress, 0, Qt::AlignCenter);
        m_body = waiting;
    }
    m_layout->insertWidget(at, m_body, 1);
}

void EditUsersListBottomSheet::onTap(std::size_t position)
{
    if (position >= m_inputs.users.size())
        return;
    // Held by the alert in place of the position, so that a change of the list before the answer
    // cannot shift the removal to another user.
    const app::UserDetailsPtr user = m_inputs.users[position];
    QPointer<EditUsersListBottomSheet> self(this);
    const auto& texts = m_inputs.texts.userList;
    // Cancel has no action and comes last, the button Enter presses at first, so a hasty Enter
    // removes no one.
    auto* dialog = new AlertDialog(qs(texts.confirmTitle), qs(texts.confirmMessage),
                                   {{qs(texts.removeText),
                                     [self, user] {
                                         if (!self)
                                             return;
                                         // the restart follows the removal also when the sheet went
                                         (void)self->remove(user); // detached: the sheet only through a QPointer
                                     }},
                                    {qs(m_inputs.texts.cancelText), nullptr}},
                                   this);
    m_confirmation = dialog;
    dialog->present();
}

// The user is taken by value because a caller's reference might not last across the wait. After it
// `this` may be gone, so only self, once tested, and the local bloc pointer are used.
QCoro::Task<void> EditUsersListBottomSheet::remove(app::UserDetailsPtr user)
{
    QPointer<EditUsersListBottomSheet> self(this);
    AppInitHolder* appInit = &m_appInit;
    bool removed = false;
    if (m_inputs.removeUser) {
        std::string tenant = user->tenantId;
        std::string id = user->userId;
        try {
            // The callback takes the tenant before the user id; both are plain strings, so the
            // compiler would not notice a swap.
            auto removal = m_inputs.removeUser(std::move(tenant), std::move(id));
            removed = co_await std::move(removal);
        } catch (const std::exception&) {
            removed = false; // the SDK failed the removal or left it unanswered: not confirmed
        }
    }
    // Redrawn at once from the state at hand, without waiting for the restart. The argument is a
    // copy of the list's own entry, which is how erase finds it.
    if (self && removed) {
        std::erase(self->m_inputs.users, user);
        self->render(appInit->state());
    }
    // restarted in every case: the start state tells which users are left
    appInit->add(app::RestartAppSdk{});
}

void EditUsersListBottomSheet::closeSheet()
{
    if (m_inputs.close)
        m_inputs.close();
}

} // namespace home
