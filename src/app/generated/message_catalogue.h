#pragma once

#include "app/generated/message_key.h" // generated from messages.json

#include <optional>
#include <span>
#include <string_view>

namespace app {

// One language's message table: a text per message key, or none where the language lacks the
// key. Tables are constant data, built at compile time and valid for the whole run.
struct MessageTable
{
    std::string_view localeName; // "de", "en", "fr" or "it"
    std::span<const std::optional<std::string_view>, kMessageKeyCount> texts;

    std::optional<std::string_view> text(MessageKey key) const { return texts[index(key)]; }
};

// The tables of the catalogue (generated from messages.json).
const MessageTable& messagesDe();
const MessageTable& messagesEn();
const MessageTable& messagesFr();
const MessageTable& messagesIt();

// The four tables in the order in which a locale name is matched against them: "de", "en", "fr", "it".
std::span<const MessageTable* const> messageTables();

// The English table, whose texts are the getters' default texts: for most keys the key itself.
const MessageTable& defaultMessages();

std::string_view messageKeyName(MessageKey key);
std::optional<MessageKey> messageKeyFromName(std::string_view name);

// The printf-style placeholders ("%d", "%s") that callers fill in the key's text, in order;
// empty for the keys whose texts are shown as they stand.
std::span<const std::string_view> declaredPlaceholders(MessageKey key);

} // namespace app
