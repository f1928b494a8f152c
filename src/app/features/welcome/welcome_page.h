#pragma once

#include "pym_ui/scale.h"

#include <QByteArray>
#include <QColor>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pym_ui {
class PymPrimaryButton;
class PymSvgImage;
} // namespace pym_ui

namespace welcome {

// The colours and texts of the welcome page, already read and localized by the caller.
struct WelcomePageConfig
{
    QColor primary;
    QColor primaryLight;
    QColor deviceScreenBlack;
    QColor activeButton;
    QColor activeButtonText;
    QByteArray splashImage;
    QString welcome;
    QString terms[5]; // the five pieces of the welcome text; the second and fourth are links
    QString getStarted;
};

// Greets a device without users: the start picture on a band, the welcome line, the text
// with the privacy and terms links, and the get-started button (with the kit's tap guard).
// What the button and the links lead to is the caller's choice.
class WelcomePage : public QWidget, public pym_ui::Scalable
{
    Q_OBJECT

public:
    explicit WelcomePage(const WelcomePageConfig& config, QWidget* parent = nullptr);

    [[nodiscard]] pym_ui::PymPrimaryButton* getStartedButton() const { return m_button; }
    // Activates a link of the welcome text as a tap would: "privacy" or "terms".
    void activateLink(const QString& link);

    void applyScale(double s) override;

signals:
    void getStartedTapped();
    void privacyTapped();
    void termsTapped();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void updateText(double s);

    WelcomePageConfig m_config;
    QWidget* m_band;
    QVBoxLayout* m_column;
    QLabel* m_text;
    pym_ui::PymPrimaryButton* m_button;
    QList<QWidget*> m_gaps;
};

} // namespace welcome
