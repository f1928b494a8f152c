#pragma once

#include "app/generated/l10n.h"
#include "app/generated/message_format.h"

#include <QString>

#include <string>
#include <type_traits>

namespace app {

// The localized-text accessor for Qt code: the getters of S, answering QString.
//     label->setText(QS::current().loginScreen_labelLogin());
class QS final : public MessageGetters<QS, QString>
{
public:
    // Over the accessor of the last load; raises common::StateError before the first.
    static QS current() { return QS(S::current()); }
    explicit QS(const S& texts) : m_texts(&texts) {}

    QString text(MessageKey key) const
    {
        const std::string_view view = m_texts->view(key);
        return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
    }

private:
    const S* m_texts;
};

namespace internal {

template <typename T>
decltype(auto) formatArgument(const T& value)
{
    if constexpr (std::is_same_v<T, QString>)
        return value.toStdString();
    else
        return (value);
}

} // namespace internal

// formatMessage for Qt texts: QString arguments fill "%s" like std::string ones.
template <typename... Args>
[[nodiscard]] QString formatMessage(const QString& text, const Args&... args)
{
    return QString::fromStdString(formatMessage(std::string_view(text.toStdString()), internal::formatArgument(args)...));
}

} // namespace app
