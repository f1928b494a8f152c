/*
 * Turns each event into a changed copy of the state and emits it, and holds the text rules the
 * input fields apply. Clearing takes two events: one empties the code and raises the flag, the
 * next lowers the flag, so that later states don't repeat the request.
 */
#include "app/features/activation/activation_bloc.h"

namespace activation {

void ActivationBloc::onEvent(ActivationEvent event)
{
    ActivationState next = state();
    if (auto* e = std::get_if<UpdateUsernameEvent>(&event)) {
        // Trimmed here as well, so blanks alone count as empty in canContinue().
        next.username = e->text.trimmed();
    } else if (auto* e = std::get_if<UpdateActivationCodeEvent>(&event)) {
        next.activationCode = e->text.trimmed();
    } else if (std::holds_alternative<ClearActivationCodeEvent>(event)) {
        next.activationCode.clear();
        next.clearActivationCode = true;
    } else {
        next.clearActivationCode = false;
    }
    emit_(std::move(next));
}

QString withoutWhiteSpace(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            kept.append(c);
    }
    return kept;
}

QString usernameInput(const QString& text)
{
    // For example " ab 1c" becomes "AB1C".
    return withoutWhiteSpace(text.toUpper());
}

} // namespace activation
