#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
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
// text as given. Where its caller says so (from a page's second box on), the box offers to stop
// the page's further boxes (stopChosen), beside its own buttons. Return and Enter press OK,
// Escape cancels.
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

private:
    QLineEdit* m_field = nullptr; // the prompt's
    QCheckBox* m_stop = nullptr;  // where the stop is offered
};

} // namespace webview_flow
