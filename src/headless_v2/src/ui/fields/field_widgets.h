#pragma once

#include "bloc/clock.h"
#include "headless_v2/src/domain/cubit/custom_countdown.h"
#include "headless_v2/src/domain/cubit/headless_v2_cubit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace headless_v2 {

// The base of every field control: the widget and what the holder asks of it.
class FieldWidget : public QWidget, public FieldControl
{
public:
    FieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit);

    // The control for the field's kind; throws std::logic_error for a kind without one.
    static std::shared_ptr<FieldWidget> fromFormField(const FormFieldModel& field,
                                                      HeadlessV2Cubit& cubit, bloc::Clock& clock);

    bool validate() override { return true; }
    std::string getValue() override { return m_field.value.value_or(""); }
    std::optional<bool> isClicked() override { return m_field.isClicked; }
    // Redraws from the holder's state.
    virtual void render(const HeadlessV2State& state);
    // Whether this is the application's own question about the page's buttons (the
    // remove-device page's "Delete Account?"), which the screen shows with them.
    [[nodiscard]] virtual bool asksAboutTheButtons() const { return false; }

protected:
    QLabel* label(const std::optional<std::string>& fallback = std::string());

    FormFieldModel m_field;
    QPointer<HeadlessV2Cubit> m_cubit;
};

// The remove-device page's question ("Delete Account?", in the interface language), whatever
// the field names: it asks about the page's buttons, and stands with them.
class QuestionFieldWidget : public FieldWidget
{
public:
    QuestionFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit);

    [[nodiscard]] bool asksAboutTheButtons() const override { return true; }
};

// Text, change-text, password and date entries share the single-line entry.
class TextEntryWidget : public FieldWidget
{
public:
    enum class Kind { text, changeText, password, date, username };
    // The clock tells the date rule which day today is.
    TextEntryWidget(FormFieldModel field, Kind kind, HeadlessV2Cubit& cubit, bloc::Clock& clock);

    bool validate() override;
    std::string getValue() override;
    void render(const HeadlessV2State& state) override;
    QLineEdit* entry() const { return m_entry; }
    // The show/hide picture of a password entry; null for the other kinds.
    QWidget* eye() const { return m_eye; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited(const QString& typed);
    void reportFilled();

    Kind m_kind;
    bloc::Clock& m_clock;
    QLineEdit* m_entry;
    QWidget* m_eye = nullptr;
    bool m_wasBusy = true;
};

class OtpFieldWidget : public FieldWidget
{
public:
    OtpFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit, bloc::Clock& clock);

    bool validate() override;
    std::string getValue() override { return m_entry->text().toStdString(); }
    void render(const HeadlessV2State& state) override;

private:
    void restartCountdowns(const HeadlessV2State& state);
    void retire(std::unique_ptr<CustomCountdown>& countdown);

    bloc::Clock& m_clock;
    QLineEdit* m_entry;
    QLabel* m_resendLabel;
    QPushButton* m_resendButton;
    std::string m_resendCodeIn; // the host's words before the countdown, where the form has none
    std::unique_ptr<CustomCountdown> m_resendCountdown;
    std::unique_ptr<CustomCountdown> m_sessionCountdown;
    std::optional<std::int64_t> m_resendSeconds;
    std::optional<std::int64_t> m_sessionSeconds;
    bool m_started = false;
};

class ButtonFieldWidget : public FieldWidget
{
public:
    ButtonFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit);
    void render(const HeadlessV2State& state) override;

private:
    QPushButton* m_button;
    ButtonModel m_model;
};

class CheckboxFieldWidget : public FieldWidget
{
public:
    CheckboxFieldWidget(FormFieldModel field, HeadlessV2Cubit& cubit);
};

} // namespace headless_v2
