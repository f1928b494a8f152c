#pragma once

#include "pym_ui/scale.h"

#include <QByteArray>
#include <QColor>
#include <QLineEdit>
#include <QWidget>

#include <optional>

namespace pym_ui {

class PymIconButton;

struct TextInputOptions
{
    QString hint;
    QColor hintColour = QColor(0xA0, 0xA4, 0xAB);
    bool autofocus = false;
    std::optional<QColor> fill;          // filled only when given
    QColor disabledBorder = QColor(0xE7, 0xEA, 0xF0);
};

// The kit's one-line text field: text 0xFF343840 at size 14, outlined borders of radius 8
// (light while enabled, primary while focused, the given colour while disabled), 40 high.
class PymTextInputField : public QLineEdit, public Scalable
{
    Q_OBJECT

public:
    explicit PymTextInputField(const TextInputOptions& options, QWidget* parent = nullptr);

    void setDisabledBorder(const QColor& colour);
    void applyScale(double s) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    TextInputOptions m_options;
    double m_scale = 1.0;
    bool m_focusedOnce = false;
};

// The password field of the activation code: hidden as bullets with letter spacing; an
// eye at its end, shown while the trimmed text is not empty, switches between hidden and
// visible text and keeps the focus in the field.
class PymPasswordInputField : public QWidget, public Scalable
{
    Q_OBJECT

public:
    PymPasswordInputField(const QByteArray& hiddenPicture, const QByteArray& visiblePicture,
                          const TextInputOptions& options, QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }
    [[nodiscard]] QString text() const { return m_edit->text(); }
    [[nodiscard]] bool isObscured() const { return m_obscure; }
    [[nodiscard]] bool isEyeVisible() const;
    void toggleObscure();

    void applyScale(double s) override;

signals:
    void changed(const QString& text);
    void submitted(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    QLineEdit* m_edit;
    PymIconButton* m_eye;
    QByteArray m_hiddenPicture;
    QByteArray m_visiblePicture;
    TextInputOptions m_options;
    bool m_obscure = true;
    bool m_focusedOnce = false;
};

} // namespace pym_ui
