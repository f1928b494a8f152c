#pragma once

#include "pym_ui/scale.h"

#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace pym_ui {

// The six-cell code field: letters and digits only, shown in clear, one per cell. When
// the sixth character is entered the field gives up the keyboard focus and takes it back
// 300 ms later, so that it keeps the focus for the submit key.
class PymPinCodeField : public QWidget, public Scalable
{
    Q_OBJECT

public:
    static constexpr int kLength = 6;
    static constexpr std::chrono::milliseconds kRefocusDelay{300};

    // `below` is the control shown under the cells (may be null).
    explicit PymPinCodeField(const QString& accessibleName, QWidget* below = nullptr, QWidget* parent = nullptr);

    [[nodiscard]] QString text() const;
    // Sets the text as if typed: characters other than 0-9, a-z, A-Z are dropped, and
    // only the first six are kept.
    void setText(const QString& text);
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }
    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }

    // The characters of `text` the field accepts, at most six.
    [[nodiscard]] static QString accepted(const QString& text);

    void applyScale(double s) override;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void changed(const QString& text);
    void submitted(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited(const QString& text);
    [[nodiscard]] QRect cellRect(int index) const;
    [[nodiscard]] int cellMargin() const;

    QLineEdit* m_edit;
    QVBoxLayout* m_layout;
    QWidget* m_cells;
    Scheduler m_scheduler;
    double m_scale = 1.0;
    bool m_focusedOnce = false;
};

} // namespace pym_ui
