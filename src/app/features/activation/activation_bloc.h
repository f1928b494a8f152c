#pragma once

#include "bloc/bloc.h"

#include <QString>

#include <variant>

namespace activation {

// The two texts of the activation page. No equality on purpose: every emitted state
// reaches the page, also one that only repeats the clearing request.
struct ActivationState
{
    QString username;
    QString activationCode;
    bool clearActivationCode = false;
};

struct UpdateUsernameEvent
{
    QString text;
};
struct UpdateActivationCodeEvent
{
    QString text;
};
struct ClearActivationCodeEvent
{
};
struct ResetActivationCodeStateEvent
{
};
using ActivationEvent = std::variant<UpdateUsernameEvent, UpdateActivationCodeEvent, ClearActivationCodeEvent,
                                     ResetActivationCodeStateEvent>;

// Keeps the user name and activation code typed on the activation page; the set-new-PIN
// page reads both from here and asks for the code to be cleared when it leads back.
class ActivationBloc : public bloc::Bloc<ActivationEvent, ActivationState>
{
    Q_OBJECT

public:
    explicit ActivationBloc(QObject* parent = nullptr) : Bloc(ActivationState{}, parent) {}

    // Both texts given: the page may go on.
    [[nodiscard]] bool canContinue() const
    {
        return !state().username.isEmpty() && !state().activationCode.isEmpty();
    }

protected:
    void onEvent(ActivationEvent event) override;
};

// The longest texts the activation page's fields take, so that a pasted flood never reaches
// the SDK: activation codes are a few characters (the stand-in issues six digits), user names
// (contract numbers, e-mail addresses) stay well below 128.
inline constexpr int kActivationCodeMaxLength = 64;
inline constexpr int kUsernameMaxLength = 128;

// What the inputs keep of a typed or pasted text: every white-space character removed; the
// user name in upper case as well.
[[nodiscard]] QString withoutWhiteSpace(const QString& text);
[[nodiscard]] QString usernameInput(const QString& text);

} // namespace activation
