#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>

#include <functional>

class QCheckBox;
class QEventLoop;
class QLineEdit;

namespace webview_flow {

// The application's texts for the boxes a page's script opens (alert, confirm, prompt), in the
// interface language, for the site that asks ("https://host:port"); empty where its origin
// names none (a sandboxed frame's).
struct ScriptDialogTexts
{
    QString alert; // the boxes' titles, each naming the site
    QString confirm;
    QString prompt;
    QString siteSays;  // the box's first line, naming the site above the script's message
    QString stopBoxes; // the offer to stop the page's further boxes
};

// A box of a page's script, modal over the web view. A window's frame cuts a title at the
// window's width (in the middle, or at its end, as the window manager likes), so the box names
// the site that asks in a line of its own above the message: in full where the box, at most half
// the screen wide, has room for it; else cut at its start, so that its end, the part no other
// site can borrow, always shows. The message is plain text, and a prompt opens with its default
// text as given. Where its caller says so (a page that opens box after box), the box offers to
// stop the page's further boxes (stopChosen), beside its own buttons. Return and Enter press OK,
// Escape cancels.
// While it is open (ask) the box holds the window it stands over, as a modal box does: nothing
// there takes a press or a key, and a press there brings the box back to the front. Unlike a
// modal box it leaves the user the ways out of the page: the controls its caller lets through
// (the page's back control), the mouse's back button over the window, and the window's close,
// which takes the box along (as Cancel). Alt+Left and the mouse's back button over the box ask
// for the page's way back (wayBackAsked).
class ScriptDialog final : public QDialog
{
    Q_OBJECT

public:
    enum class Kind
    {
        alert,
        confirm,
        prompt,
    };

    // `texts` gives the texts for a site: for `site` in full, and for it cut where it is too long.
    ScriptDialog(Kind kind, const QString& site, const std::function<ScriptDialogTexts(const QString& site)>& texts,
                 const QString& message, bool offerStop, QWidget* parent);

    // The prompt's text (empty for the other boxes).
    void setTextValue(const QString& text);
    [[nodiscard]] QString textValue() const;
    // The user chose to stop the page's further boxes.
    [[nodiscard]] bool stopChosen() const;

    // Shows the box and waits for its answer in an event loop of its own, holding the window it
    // stands over but for `passages` (and the controls inside them): QDialog::Accepted, or
    // QDialog::Rejected where the box was cancelled, closed with its window or deleted (with its
    // parent). The box may be gone on return.
    [[nodiscard]] int ask(const QList<QPointer<QWidget>>& passages);

signals:
    // Alt+Left or the mouse's back button in the box: the user asks for the page's way back.
    void wayBackAsked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Whether `event` to `watched`, a part of the held window, goes nowhere.
    [[nodiscard]] bool holds(QObject* watched, QEvent* event);

    QLineEdit* m_field = nullptr; // the prompt's
    QCheckBox* m_stop = nullptr;  // where the stop is offered
    QPointer<QWidget> m_held;     // the window the box stands over, while it is open
    QList<QPointer<QWidget>> m_passages;
    QEventLoop* m_loop = nullptr; // ask()'s, while it runs
};

} // namespace webview_flow
