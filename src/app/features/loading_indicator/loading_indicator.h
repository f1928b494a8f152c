#pragma once

#include "app/features/loading_indicator/loading_indicator_bloc.h"
#include "pym_ui/scale.h"

#include <QByteArray>
#include <QColor>
#include <QWidget>


namespace pym_ui {
class PymText;
}

namespace app {

// The loading overlay (title and message) and, with a progress stream, the download
// progress overlay, whose second line shows the label and then "label v %" after each value.
class LoadingIndicator : public QWidget
{
    Q_OBJECT

public:
    LoadingIndicator(const QString& title, const QString& message, const QColor& primary, const QByteArray& icon,
                     QWidget* parent = nullptr);
    LoadingIndicator(const QString& title, const QString& label, ProgressStream* progress, const QColor& primary,
                     const QByteArray& icon, QWidget* parent = nullptr);

    [[nodiscard]] QString progressLine() const;
    // "label v %", v without decimals.
    [[nodiscard]] static QString progressText(const QString& label, double percent);

private:
    void build(const QString& title, double titleSize, const QString& line, const QColor& primary,
               const QByteArray& icon);

    pym_ui::PymText* m_line = nullptr;
};

} // namespace app
