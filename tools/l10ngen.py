#!/usr/bin/env python3
"""Turns the message catalogue (src/app/generated/messages.json) into the C++ message tables.

Usage:
  l10ngen.py --list-outputs <catalogue.json>   prints the files it writes, ";"-separated, for CMake
  l10ngen.py <catalogue.json> <output dir>     writes them below <output dir>/app/generated/

The catalogue is checked first; any fault fails the build with a message that names the key. Files
whose content did not change are not rewritten, so an edit of one text rebuilds little.
Python 3 standard library only.
"""

import json
import os
import re
import sys

PACKAGE_DIR = 'app/generated'
IDENTIFIER = re.compile(r'^[A-Za-z][A-Za-z0-9_]*$')
LANGUAGE = re.compile(r'^[a-z]{2,3}$')
NAME_TOKEN = re.compile(r'\{([^{}]*)\}')
PLACEHOLDERS = ('%d', '%s')
# Keys become member names; these would not compile as such.
CPP_KEYWORDS = set('''alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await co_return co_yield
decltype default delete do double dynamic_cast else enum explicit export extern false float for friend goto if
inline int long mutable namespace new noexcept not not_eq nullptr operator or or_eq private protected public
register reinterpret_cast requires return short signed sizeof static static_assert static_cast struct switch
template this thread_local throw true try typedef typeid typename union unsigned using virtual void volatile
wchar_t while xor xor_eq text self view load current'''.split())


class CatalogueError(Exception):
    pass


def fail(message):
    raise CatalogueError(message)


def table_file(language):
    return 'messages_%s.cpp' % language


def outputs(languages):
    return ['message_key.h', 'message_getters.h', 'message_catalogue.cpp'] + [table_file(l) for l in languages]


def load(path):
    with open(path, encoding='utf-8') as f:
        try:
            data = json.load(f)
        except json.JSONDecodeError as e:
            fail('%s is not valid JSON: %s' % (path, e))
    if not isinstance(data, dict):
        fail('the catalogue must be a JSON object')
    unknown = {k for k in data if not k.startswith('_')} - {'languages', 'names', 'messages'}
    if unknown:
        fail('unknown top-level entries: %s' % ', '.join(sorted(unknown)))

    languages = data.get('languages')
    if not isinstance(languages, list) or not languages or 'en' not in languages:
        fail('"languages" must be a list of language codes that holds "en"')
    for lang in languages:
        if not isinstance(lang, str) or not LANGUAGE.match(lang):
            fail('bad language code %r' % (lang,))
    if len(set(languages)) != len(languages):
        fail('"languages" names a language twice')

    names = data.get('names', {})
    if not isinstance(names, dict):
        fail('"names" must be an object')
    for name, per_language in names.items():
        if not IDENTIFIER.match(name):
            fail('bad name %r' % name)
        if not isinstance(per_language, dict) or set(per_language) != set(languages):
            fail('name "%s" needs a text for each of %s' % (name, ', '.join(languages)))
        for lang, text in per_language.items():
            if not isinstance(text, str) or not text.strip():
                fail('name "%s" has no text for "%s"' % (name, lang))

    messages = data.get('messages')
    if not isinstance(messages, list) or not messages:
        fail('"messages" must be a non-empty list')
    seen = set()
    result = []
    for entry in messages:
        if not isinstance(entry, dict):
            fail('every message must be an object')
        key = entry.get('key')
        if not isinstance(key, str) or not IDENTIFIER.match(key) or '__' in key or key in CPP_KEYWORDS:
            fail('bad message key %r: it must be usable as a C++ member name' % (key,))
        if key in seen:
            fail('message key "%s" appears twice' % key)
        seen.add(key)
        unknown = set(entry) - {'key', 'placeholders'} - set(languages)
        if unknown:
            fail('message "%s" has unknown entries: %s' % (key, ', '.join(sorted(unknown))))
        placeholders = entry.get('placeholders', [])
        if not isinstance(placeholders, list) or any(p not in PLACEHOLDERS for p in placeholders):
            fail('message "%s": "placeholders" must be a list of %s' % (key, ' and '.join(PLACEHOLDERS)))
        texts = {}
        for lang in languages:
            if lang not in entry:
                continue
            text = entry[lang]
            if not isinstance(text, str):
                fail('message "%s" has a "%s" text that is not a string' % (key, lang))
            texts[lang] = substitute(text, names, lang, key)
        result.append({'key': key, 'placeholders': placeholders, 'texts': texts})
    return languages, result


def substitute(text, names, lang, key):
    def replace(match):
        name = match.group(1)
        if name not in names:
            fail('message "%s" ("%s") names "{%s}", which "names" does not define' % (key, lang, name))
        return names[name][lang]
    text = NAME_TOKEN.sub(replace, text)
    if '{' in text or '}' in text:
        fail('message "%s" ("%s") has an unpaired brace' % (key, lang))
    return text


def cpp_string(text):
    """A C++ string literal of the UTF-8 bytes of text; bytes outside printable ASCII as octal
    escapes, which (unlike hex escapes) never run into the next character."""
    out = ['"']
    for byte in text.encode('utf-8'):
        ch = chr(byte)
        if ch == '"' or ch == '\\':
            out.append('\\' + ch)
        elif ch == '\n':
            out.append('\\n')
        elif 0x20 <= byte < 0x7f:
            out.append(ch)
        else:
            out.append('\\%03o' % byte)
    out.append('"')
    return ''.join(out)


HEADER = '// Generated by tools/l10ngen.py from src/app/generated/messages.json. Do not edit.\n'


def message_key_h(messages):
    lines = [HEADER, '#pragma once', '', '#include <cstddef>', '#include <cstdint>', '', 'namespace app {', '',
             '// Every message key that the application reads, in catalogue order.',
             'enum class MessageKey : std::uint16_t', '{']
    lines += ['    %s,' % m['key'] for m in messages]
    lines += ['};', '', 'inline constexpr std::size_t kMessageKeyCount = %d;' % len(messages), '',
              'constexpr std::size_t index(MessageKey key) noexcept', '{',
              '    return static_cast<std::size_t>(key);', '}', '', '} // namespace app', '']
    return '\n'.join(lines)


def message_getters_h(messages):
    lines = [HEADER, '#pragma once', '', '#include "app/generated/message_key.h"', '', 'namespace app {', '',
             '// One getter per message key. Texts derives from this and answers text(MessageKey) as a Text',
             '// (std::string for S, QString for the Qt adapter).',
             'template <typename Texts, typename Text>',
             'class MessageGetters', '{', 'public:']
    for m in messages:
        k = m['key']
        lines.append('    Text %s() const { return self().text(MessageKey::%s); }' % (k, k))
    lines += ['', 'protected:', '    MessageGetters() = default;', '',
              'private:',
              '    const Texts& self() const { return static_cast<const Texts&>(*this); }',
              '};', '', '} // namespace app', '']
    return '\n'.join(lines)


def message_catalogue_cpp(languages, messages):
    order = sorted(languages)  # the registry looks tables up in alphabetical order of their names
    lines = [HEADER, '#include "app/generated/message_catalogue.h"', '', '#include <algorithm>', '#include <array>', '',
             'namespace app {', '', 'namespace {', '',
             'constexpr std::array<std::string_view, kMessageKeyCount> kKeyNames = {{']
    lines += ['    %s,' % cpp_string(m['key']) for m in messages]
    lines += ['}};', '']
    by_name = sorted(range(len(messages)), key=lambda i: messages[i]['key'])
    lines += ['// Indexes into kKeyNames, sorted by name, for lookups by name.',
              'constexpr std::array<std::uint16_t, kMessageKeyCount> kByName = {{']
    for start in range(0, len(by_name), 16):
        lines.append('    ' + ', '.join(str(i) for i in by_name[start:start + 16]) + ',')
    lines += ['}};', '']
    lines += ['struct Placeholders', '{', '    std::array<std::string_view, 4> items;', '    std::size_t count;', '};', '',
              'constexpr std::array<Placeholders, kMessageKeyCount> kPlaceholders = {{']
    for m in messages:
        p = m['placeholders']
        if len(p) > 4:
            fail('message "%s" has more than four placeholders' % m['key'])
        lines.append('    {{%s}, %d},' % (', '.join(cpp_string(x) for x in p), len(p)))
    lines += ['}};', '', '} // namespace', '']
    lines += ['std::span<const MessageTable* const> messageTables()', '{',
              '    static const std::array<const MessageTable*, %d> tables = {' % len(order),
              '        ' + ', '.join('&messages%s()' % l.capitalize() for l in order) + ',', '    };',
              '    return tables;', '}', '']
    lines += ['const MessageTable& defaultMessages()', '{', '    return messagesEn();', '}', '']
    lines += ['std::string_view messageKeyName(MessageKey key)', '{', '    return kKeyNames.at(index(key));', '}', '',
              'std::optional<MessageKey> messageKeyFromName(std::string_view name)', '{',
              '    const auto found = std::lower_bound(kByName.begin(), kByName.end(), name,',
              '        [](std::uint16_t i, std::string_view n) { return kKeyNames[i] < n; });',
              '    if (found == kByName.end() || kKeyNames[*found] != name)',
              '        return std::nullopt;',
              '    return static_cast<MessageKey>(*found);', '}', '',
              'std::span<const std::string_view> declaredPlaceholders(MessageKey key)', '{',
              '    const Placeholders& p = kPlaceholders.at(index(key));',
              '    return {p.items.data(), p.count};', '}', '', '} // namespace app', '']
    return '\n'.join(lines)


def table_cpp(language, messages):
    fn = 'messages%s' % language.capitalize()
    lines = [HEADER, '#include "app/generated/message_catalogue.h"', '', '#include <array>', '',
             'namespace app {', '', 'namespace {', '',
             '// By MessageKey; no value where this language lacks the key.',
             'constexpr std::array<std::optional<std::string_view>, kMessageKeyCount> kTexts = {{']
    for m in messages:
        if language in m['texts']:
            lines.append('    %s, // %s' % (cpp_string(m['texts'][language]), m['key']))
        elif language == 'en':
            lines.append('    %s, // the key itself' % cpp_string(m['key']))
        else:
            lines.append('    std::nullopt, // %s' % m['key'])
    lines += ['}};', '', '} // namespace', '',
              'const MessageTable& %s()' % fn, '{',
              '    static constexpr MessageTable table{%s, kTexts};' % cpp_string(language),
              '    return table;', '}', '', '} // namespace app', '']
    return '\n'.join(lines)


def write_if_changed(path, content):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == content:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + '.tmp'
    with open(tmp, 'w', encoding='utf-8') as f:
        f.write(content)
    os.replace(tmp, path)


def main(argv):
    if len(argv) == 3 and argv[1] == '--list-outputs':
        languages, _ = load(argv[2])
        print(';'.join('%s/%s' % (PACKAGE_DIR, f) for f in outputs(languages)))
        return 0
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    languages, messages = load(argv[1])
    expected = {'de', 'en', 'fr', 'it'}
    if set(languages) != expected:
        fail('the accessor declares the tables of %s; the catalogue has %s'
             % (', '.join(sorted(expected)), ', '.join(languages)))
    out = os.path.join(argv[2], PACKAGE_DIR)
    files = {
        'message_key.h': message_key_h(messages),
        'message_getters.h': message_getters_h(messages),
        'message_catalogue.cpp': message_catalogue_cpp(languages, messages),
    }
    for lang in languages:
        files[table_file(lang)] = table_cpp(lang, messages)
    for name, content in files.items():
        write_if_changed(os.path.join(out, name), content)
    return 0


if __name__ == '__main__':
    try:
        sys.exit(main(sys.argv))
    except CatalogueError as e:
        print('l10ngen: %s' % e, file=sys.stderr)
        sys.exit(1)
