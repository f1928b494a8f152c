#include "webview_flow/page/script_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace webview_flow {

namespace {

// Room for the buttons and the icon beside a window's title in its frame.
constexpr int kTitleFrame = 50;

// The line that names `site` in `metrics`, at most `room` wide: the site cut at its start where
// the whole line is wider. The words around the site keep their width, whatever the language
// puts before or after it.
QString siteLine(const QString& site, const std::function<ScriptDialogTexts(const QString& site)>& texts,
                 const QFontMetrics& metrics, int room)
{
    const QString whole = texts(site).siteSays;
    if (site.isEmpty() || metrics.horizontalAdvance(whole) <= room)
        return whole;
    // a character less on each try where the line as shaped came out wider than its parts
    for (int siteRoom = room - (metrics.horizontalAdvance(whole) - metrics.horizontalAdvance(site));;
         siteRoom -= metrics.averageCharWidth()) {
        QString cut = metrics.elidedText(site, Qt::ElideLeft, qMax(siteRoom, 0));
        if (cut.isEmpty())
            cut = QStringLiteral("\u2026"); // never no site: the texts would name a page of unknown origin
        const QString line = texts(cut).siteSays;
        if (metrics.horizontalAdvance(line) <= room || siteRoom <= 0)
            return line;
    }
}

} // namespace

ScriptDialog::ScriptDialog(Kind kind, const QString& site,
                           const std::function<ScriptDialogTexts(const QString& site)>& texts, const QString& message,
                           bool offerStop, QWidget* parent)
    : QDialog(parent)
{
    const ScriptDialogTexts whole = texts(site);
    setWindowTitle(kind == Kind::alert ? whole.alert : kind == Kind::confirm ? whole.confirm : whole.prompt);

    auto* layout = new QVBoxLayout(this);
    auto* siteLabel = new QLabel(this);
    siteLabel->setObjectName(QStringLiteral("site"));
    siteLabel->setTextFormat(Qt::PlainText);
    QFont bold = siteLabel->font();
    bold.setBold(true);
    siteLabel->setFont(bold);
    layout->addWidget(siteLabel);
    // the page's text as it stands: markup in it is no markup of ours, nor a link to follow
    auto* messageLabel = new QLabel(message, this);
    messageLabel->setObjectName(QStringLiteral("message"));
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);
    if (kind == Kind::prompt) {
        m_field = new QLineEdit(this);
        messageLabel->setBuddy(m_field);
        layout->addWidget(m_field);
    }
    if (offerStop) {
        m_stop = new QCheckBox(whole.stopBoxes, this);
        layout->addWidget(m_stop);
    }
    auto* buttons = new QDialogButtonBox(
        kind == Kind::alert ? QDialogButtonBox::Ok : QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true); // Return and Enter press it, wherever the keyboard is in the box
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // At most half the screen wide: a box as wide as the title of a long site would be, or as
    // a long message, would be no box over the page any more.
    const int widest = (parent != nullptr ? parent->screen() : QApplication::primaryScreen())->availableGeometry().width() / 2;
    setMaximumWidth(widest);
    const QMargins margins = layout->contentsMargins();
    const int room = widest - margins.left() - margins.right();
    siteLabel->setText(siteLine(site, texts, QFontMetrics(siteLabel->font()), room));
    siteLabel->setToolTip(site);
    siteLabel->setAccessibleName(whole.siteSays);
    // As wide as the title where there is room, as a message box widens itself. The message
    // wraps within the box; the minimum set here keeps a long word in it from widening the box
    // past its maximum.
    const int titleWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    messageLabel->setMinimumWidth(qMin(titleWidth + kTitleFrame - margins.left() - margins.right(), room));

    if (m_field != nullptr)
        m_field->setFocus();
    else
        ok->setFocus();
}

void ScriptDialog::setTextValue(const QString& text)
{
    if (m_field == nullptr)
        return;
    m_field->setText(text);
    m_field->selectAll();
}

QString ScriptDialog::textValue() const
{
    return m_field != nullptr ? m_field->text() : QString();
}

bool ScriptDialog::stopChosen() const
{
    return m_stop != nullptr && m_stop->isChecked();
}

} // namespace webview_flow
