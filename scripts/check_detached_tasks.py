#!/usr/bin/env python3
"""Finds coroutines left to run on their own without a word on why that is safe.

    check_detached_tasks.py <folder or file>...

A QCoro::Task starts at once; a task that nobody awaits runs on by itself after the code that
made it has moved on. When it was made by a widget or a state holder and touches its maker
after a wait, it touches freed memory once the maker has gone (a page deleted at a state
change, a holder closed). Such work goes through bloc::spawn / BlocBase::spawn with a
bloc::Handler, which ends at its next wait when the owner has gone. A task that may outlive
whoever made it (it touches only copies and holders of the root) says so on its line:

    auto request = finishRemoveDevice(...); // detached: touches only copies and the root's holder

What is reported, in every C++ file under the given folders (a detached task is worth a word
wherever it is, not only in widgets and holders):

1. A task cast away: `(void)x;`, `static_cast<void>(x);` or `std::ignore = x;` where x is a
   call of a task-returning function, an immediately called lambda returning a task, or a local
   bound to a task (`auto task = f(); (void)task;`). A cast of an awaited value
   (`(void)co_await f();`) is not a task and passes.
2. A task dropped: a statement that is nothing but a call of a task-returning function
   (unqualified, through `this->` or `self->`, the QPointer to this, or qualified by a namespace
   of the project), or an immediately called lambda returning a task
   (`[...]() -> QCoro::Task<> {...}(...);`). In (1) and (2) a task may go on in continuations
   (`f().then(...)`), which make a task again, and stand in parentheses, in either branch of a
   conditional (`ready ? f() : g();`), in any part of a comma (`f(), g();`), or be made on the
   heap (`std::make_unique<QCoro::Task<>>(f())`, make_shared too), which holds it as a local does.
   A comma drops what every part but its last makes wherever it stands, not only as a statement:
   in a return (`return f(), x;`, co_return too), an initialiser (`auto shown = (f(), 1);`), a
   condition (`if ((f(), ready))`, `while (f(), again)`), an argument (`use((f(), 2));`), the
   first part of a loop's head that is no declaration (`for (f(), i = 0; ...)`) or its step,
   where the last part is dropped as well. The commas that separate arguments,
   parameters, captures, list elements, declarators and template arguments are no comma operator.
3. A task left in a local: `auto task = f();` (also `auto&& task = f();`, `const auto& task = f();`,
   `auto task{f()};`, `QCoro::Task<...> task = ...;`, `QCoro::Task<...> task(...);` and with braces)
   whose name is not used again in its block (QCoro's task keeps running when its handle goes).
4. A task kept in a member: a member variable whose type holds a task (`QCoro::Task<> m_job;`,
   `std::vector<QCoro::Task<>> m_jobs;`), or a task assigned to a member
   (`m_job = f();`, `this->m_job = std::move(task);`). The member looks like ownership, but the
   task runs on when its holder goes, as in (3).

The exception: a line comment starting with "detached:" and a reason, on the first or the
last line of the statement (for a local or a member, of its declaration). The reason cannot
hold when a callback of the statement reaches the object that started it: a lambda in it (a
continuation, a handler handed to the task, the coroutine lambda itself, or a named lambda it
calls) that captures `this`, `this` under another name, or by default (`[&]`, `[=]`, which take
`this` in a member). Such a statement is reported with its reason.

5. A coroutine member connected as a slot: `&X::f` handed to connect, QTimer::singleShot,
   QMetaObject::invokeMethod or callOnTimeout where f returns a task. Qt drops what a slot
   returns, so the body runs on by itself touching its object. No reason excuses it: connect a
   plain slot that starts the work through a spawn.
6. A coroutine lambda that reads its captures after a wait: a lambda with a trailing return
   type (a coroutine lambda always has one) whose body waits (co_await) and whose capture list
   names something that the body uses after the statement of its first co_await, or inside a
   loop that waits. The captures live in the closure, not in the coroutine's frame: whoever
   holds the closure (a std::function of a page's holder, a temporary) may destroy or move it
   while the coroutine waits. With `this` or a default capture (`&`, `=`) the check cannot tell
   a member or a capture from a local, so any code after the first wait is reported. The sound
   form takes what the coroutine needs as parameters (copied into its frame), or is a plain
   lambda that calls a coroutine function with copies. No reason excuses it.

A "task-returning function" is a name declared in the scanned files (the file itself and the
project headers it includes, followed transitively) with a task return type (in front, or
trailing: `auto f() -> QCoro::Task<>`), a lambda with that trailing return type bound to a
name, or a callable returning a task (std::function<QCoro::Task<...>(...)>). A task type is
QCoro::Task<...> or an alias of it declared in any scanned file (`using Job = QCoro::Task<>;`,
alias templates and typedefs too); a callable's type may be an alias as well. A name that those
files also declare as a function or callable of another type is ambiguous and left alone, and
so is a name they do not declare (Qt's, the standard library's).

Why calls on other objects are left out of (2): a dropped `m_timer.start();` and a dropped
`m_repo.start();` look alike, and telling them apart needs the receiver's type, which only a
compiler has. For those, QCoro::Task itself is not [[nodiscard]]: declare the function
[[nodiscard]] (as the use cases and repositories are), and the build fails on the dropped
result (-Werror=unused-result). A cast to void is deliberate and rare, so (1) counts calls on
any object. The sanctioned starters take the task as their argument (BlocBase::spawn(task),
bloc::spawn(owner, handler)) and are not reported; a bloc::Handler is [[nodiscard]] and starts
only through a spawn.

Prints one line per finding (file:line: what) and exits with 1 when there is one.
"""
import os
import re
import sys

SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc', '.cxx')
IDENT = re.compile(r'[A-Za-z_]\w*')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
NAMESPACE = re.compile(r'\bnamespace\s+([A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*)\s*\{')
ALIAS = re.compile(r'\busing\s+([A-Za-z_]\w*)\s*=\s*([^;]+);')
TYPEDEF = re.compile(r'\btypedef\s+([^;]+?)\s*\b([A-Za-z_]\w*)\s*;')
REASON = re.compile(r'^\s*detached:\s*\S')
# Qt's ways of calling a slot later, whose return value nobody sees
SLOT_TAKER = re.compile(r'\b(?:connect|singleShot|invokeMethod|callOnTimeout)\s*\(')
MEMBER_POINTER = re.compile(r'&\s*(?:[A-Za-z_]\w*\s*::\s*)+([A-Za-z_]\w*)\b(?!\s*::)')
ASSIGNED = re.compile(r'(?:[A-Za-z_]\w*\s*(?:\.|->)\s*)*([A-Za-z_]\w*)\s*=(?!=)')
INITIALISED = re.compile(r'\s*([A-Za-z_]\w*)\s*(?:=(?!=)|[({])')
# `auto name = ...`, `auto&& name = ...`, `const auto& name{...}`, `auto name(...)`
AUTO_LOCAL = re.compile(r'\bauto\b\s*(?:const\b\s*)?(?:&&?\s*)?([A-Za-z_]\w*)\s*([=({])(?!=)')
HEAP_HOLDER = re.compile(r'(?:std\s*::\s*)?make_(?:unique|shared)\s*<')
THEN = re.compile(r'\.\s*then\s*\(')
NOT_A_TYPE = {'return', 'co_return', 'co_await', 'co_yield', 'else', 'throw', 'case', 'new', 'delete', 'sizeof',
              'alignof', 'typeid', 'decltype', 'do', 'and', 'or', 'not', 'if', 'while', 'for', 'switch', 'catch',
              'static_assert', 'noexcept', 'requires', 'operator', 'emit', 'Q_EMIT', 'goto'}
# a `(` after one of these opens no call: what stands inside is an expression of its own
GROUPING_AFTER = {'return', 'co_return', 'co_await', 'co_yield', 'throw', 'else', 'do', 'case', 'and', 'or',
                  'not', 'emit', 'Q_EMIT'}
CONDITION_AFTER = {'if', 'while', 'switch'}
ADVICE = ' (await it, start it through bloc::spawn, or say on its line why it may outlive its owner: // detached: <why>)'


def strip(text):
    """Blanks comments and the insides of literals, keeping every line where it was.
    Returns the code and, per line number (from 1), the text of its line comments."""
    out = []
    comments = {}
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == '\n':
            out.append(c)
            line += 1
            i += 1
        elif text.startswith('//', i):
            end = text.find('\n', i)
            end = n if end < 0 else end
            comments.setdefault(line, []).append(text[i + 2:end].strip())
            out.append(' ' * (end - i))
            i = end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            chunk = text[i:end]
            out.append(''.join(ch if ch == '\n' else ' ' for ch in chunk))
            line += chunk.count('\n')
            i = end
        elif c == '"' or (c == "'" and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == '_'))):
            raw = c == '"' and i > 0 and text[i - 1] == 'R'
            if raw:
                open_paren = text.find('(', i)
                delimiter = ')' + text[i + 1:open_paren] + '"'
                end = text.find(delimiter, open_paren)
                end = n if end < 0 else end + len(delimiter)
            else:
                end = i + 1
                while end < n and text[end] != c and text[end] != '\n':
                    end += 2 if text[end] == '\\' else 1
                end = min(end + 1, n)
            chunk = text[i:end]
            out.append(c + ''.join(ch if ch == '\n' else ' ' for ch in chunk[1:-1]) + (c if len(chunk) > 1 else ''))
            line += chunk.count('\n')
            i = end
        else:
            out.append(c)
            i += 1
    return ''.join(out), comments


def close_of(code, start, opening, closing):
    """The index just past the bracket that closes the one at `start`."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c == opening and not (opening == '<' and code.startswith('<<', i)):
            depth += 1
        elif c == closing and not (closing == '>' and i > 0 and code[i - 1] == '-'):
            depth -= 1
            if depth == 0:
                return i + 1
        elif opening == '<' and c in ';{}':
            return -1
        i += 1
    return -1


def skip_space(code, i):
    while i < len(code) and code[i].isspace():
        i += 1
    return i


def previous_token(code, i):
    """The token that ends just before index i (and where it starts)."""
    j = i - 1
    while j >= 0 and code[j].isspace():
        j -= 1
    if j < 0:
        return '', 0
    if code[j].isalnum() or code[j] == '_':
        k = j
        while k >= 0 and (code[k].isalnum() or code[k] == '_'):
            k -= 1
        return code[k + 1:j + 1], k + 1
    if code[j] == ':' and j > 0 and code[j - 1] == ':':
        return '::', j - 1
    if code[j] == '>' and j > 0 and code[j - 1] == '-':
        return '->', j - 1
    return code[j], j


def statement_end(code, start):
    """The index of the `;` that ends the statement starting at `start` (brackets skipped), or -1."""
    depth = 0
    for i in range(start, len(code)):
        c = code[i]
        if c in '([{':
            depth += 1
        elif c in ')]}':
            depth -= 1
            if depth < 0:
                return -1
        elif c == ';' and depth == 0:
            return i
    return -1


def line_of(code, i):
    return code.count('\n', 0, i) + 1


def open_of(code, end, opening, closing):
    """The index of the bracket that opens the one closing at `end`."""
    depth = 0
    for i in range(end, -1, -1):
        if code[i] == closing:
            depth += 1
        elif code[i] == opening:
            depth -= 1
            if depth == 0:
                return i
    return -1


def braces(code):
    """Every block of the code: (index of its `{`, index of its `}`)."""
    pairs, stack = [], []
    for i, c in enumerate(code):
        if c == '{':
            stack.append(i)
        elif c == '}' and stack:
            pairs.append((stack.pop(), i))
    return pairs


def lambdas(code):
    """Each lambda of the code: (where its capture list starts, the captures, where the list ends)."""
    for m in re.finditer(r'\[', code):
        token, _ = previous_token(code, m.start())
        cast = token == ')' and re.search(r'\(\s*void\s*\)\s*$', code[max(0, m.start() - 12):m.start()])
        if (IDENT.fullmatch(token or '') and token not in NOT_A_TYPE or token in (']', ')')) and not cast:
            continue  # a subscript or an attribute, not a lambda's capture list
        end = close_of(code, m.start(), '[', ']')
        if end < 0:
            continue
        captures = code[m.start() + 1:end - 1].strip()
        follows = skip_space(code, end)
        if captures.startswith('[') or follows >= len(code) or code[follows] not in '({':
            continue
        yield m.start(), captures, end


def owner_captures(captures):
    """The captures that reach the object a member function runs for: `this` (also under
    another name), and a default capture, which takes `this` when the body uses a member."""
    return [item for item in (part.strip() for part in captures.split(','))
            if item in ('this', '&', '=') or re.fullmatch(r'&?\s*[A-Za-z_]\w*\s*=\s*this', item)]


def without_continuations(expression):
    """The expression without the `.then(...)` calls at its end: a continuation of a task is a task."""
    while True:
        last = [m for m in THEN.finditer(expression) if close_of(expression, m.end() - 1, '(', ')') == len(expression)]
        if not last:
            return expression
        expression = expression[:last[0].start()].rstrip()


def without_parentheses(expression):
    """The expression without the parentheses around the whole of it: `((f()))` is `f()`."""
    while expression.startswith('(') and close_of(expression, 0, '(', ')') == len(expression):
        expression = expression[1:-1].strip()
    return expression


def top_level(expression):
    """The indices of the expression that stand outside any bracket and template argument list
    (the opening brackets among them, whose insides are skipped)."""
    i = 0
    while i < len(expression):
        c = expression[i]
        if c in '([{':
            end = close_of(expression, i, c, ')]}'['([{'.index(c)])
            if end < 0:
                return
            yield i
            i = end
            continue
        if c == '<' and '<' not in expression[i - 1:i + 2:2] and re.search(r'\w\s*$', expression[:i]):
            end = close_of(expression, i, '<', '>')  # a template's arguments, as far as a look tells
            if end > 0:
                i = end
                continue
        yield i
        i += 1


def operands(expression, dropped):
    """The parts of the expression that give its value, or (dropped) whose values are dropped with
    it: through parentheses, both branches of a conditional and the parts of a comma (only its
    last gives the value)."""
    expression = without_parentheses(expression.strip())
    outside = list(top_level(expression))
    if any(expression[i] == '{' for i in outside):
        return [expression]  # a block (a constructor's, whose member initialisers have commas)
    commas = [i for i in outside if expression[i] == ',']
    if commas:
        parts = [expression[a + 1:b] for a, b in zip([-1] + commas, commas + [len(expression)])]
        return [leaf for part in (parts if dropped else parts[-1:]) for leaf in operands(part, dropped)]
    depth, question = 0, None
    for i in outside:
        c = expression[i]
        if c == '=' and not depth and expression[i + 1:i + 2] != '=' and expression[i - 1:i] not in '=!<>':
            break  # an assignment of a conditional: its value is not dropped
        if c == '?':
            depth += 1
            question = i if question is None else question
        elif c == ':' and depth and expression[i - 1:i + 1] != '::' and expression[i:i + 2] != '::':
            depth -= 1
            if depth == 0:
                return operands(expression[question + 1:i], dropped) + operands(expression[i + 1:], dropped)
    return [expression]


def comma_parts(expression):
    """The parts of the expression's comma operator at its top level (the whole expression when it
    has none)."""
    commas = [i for i in top_level(expression) if expression[i] == ',']
    return [expression[a + 1:b] for a, b in zip([-1] + commas, commas + [len(expression)])]


def split_top(expression, separator):
    """The expression cut at each `separator` outside any bracket, with where each piece starts."""
    cuts = [i for i in top_level(expression) if expression[i] == separator]
    return [(a + 1, expression[a + 1:b]) for a, b in zip([-1] + cuts, cuts + [len(expression)])]


def paren_kind(code, at):
    """What the `(` at `at` opens: 'group' (an expression in parentheses), 'condition' (of an if,
    a while or a switch), 'for' (a loop's head), or None (a call's arguments, a declaration's
    parameters, a lambda's, a macro's, or an operand left unevaluated)."""
    if re.search(r'\boperator\s*[^\w\s(]{0,3}\s*$', code[max(0, at - 16):at]):
        return None  # an operator's parameters: `operator==(const A& a, const A& b)`
    token, where = previous_token(code, at)
    if token in CONDITION_AFTER:
        return 'condition'
    if token == 'constexpr' and previous_token(code, where)[0] == 'if':
        return 'condition'
    if token == 'for':
        return 'for'
    if IDENT.fullmatch(token or ''):
        return 'group' if token in GROUPING_AFTER else None
    if token in (')', ']', '}', '>', '->', '"', "'") or (token and token.isdigit()):
        return None  # a call of what comes before (a lambda called where it stands), a lambda's parameters
    return 'group'


def declares(statement):
    """Whether the statement declares (`int i = 0, j = 0`, `auto job = f()`): its first part names a
    type, then what it declares, before any `=` or `{`; its commas then part declarators."""
    first = comma_parts(statement)[0]
    cut = [i for i in top_level(first) if first[i] in '={']
    head = first[:cut[0]] if cut else first
    return re.search(r'[\w>*&](?:\s+|\s*[*&]+\s*)[A-Za-z_]\w*\s*(?:\[[^\]]*\])?\s*$', head) is not None


class TaskTypes:
    """How the scanned files spell a task's type and the type of a callable returning one:
    QCoro::Task<...> and std::function<QCoro::Task<...>(...)>, and the aliases declared of either
    (`using Job = QCoro::Task<void>;`, `template <class T> using Answer = QCoro::Task<T>;`,
    `using Remover = std::function<Job(std::string)>;`). An alias counts in every file: a type's
    name means the same wherever it is seen."""

    def __init__(self, sources):
        self.task_aliases, self.callable_aliases = set(), set()
        self._compile()
        declared = [alias for source in sources for alias in source.aliases]
        grown = True
        while grown:  # until no alias of an alias is left
            grown = False
            for name, spelling in declared:
                if name in self.task_aliases or name in self.callable_aliases:
                    continue
                for regex, names in ((self.task, self.task_aliases), (self.callable, self.callable_aliases)):
                    if (0, len(spelling)) in self.spans(regex, spelling):
                        names.add(name)
                        grown = True
            self._compile()

    def _compile(self):
        def aliases(names):
            if not names:
                return ''
            return r'|(?<![\w.])(?:[A-Za-z_]\w*\s*::\s*)*\b(?:%s)\b(?!\s*::)(?:\s*<)?' % '|'.join(sorted(names))
        self.task = re.compile(r'\bQCoro\s*::\s*Task\s*<' + aliases(self.task_aliases))
        self.callable = re.compile(r'\bstd\s*::\s*function\s*<(?=\s*(?:%s))' % self.task.pattern
                                   + aliases(self.callable_aliases))

    @staticmethod
    def spans(regex, code):
        """(start, end) of each type the regex finds, template arguments included."""
        found = []
        for m in regex.finditer(code):
            end = close_of(code, m.end() - 1, '<', '>') if m.group(0).endswith('<') else m.end()
            if end > 0:
                found.append((m.start(), end))
        return found


class Source:
    def __init__(self, path, text):
        self.path = path
        self.text = text  # the code's offsets hold in it: strip() keeps every length
        self.code, self.comments = strip(text)
        self.includes = INCLUDE.findall(text)
        self.namespaces = {part.strip() for m in NAMESPACE.finditer(self.code) for part in m.group(1).split('::')}
        self.aliases = ([(m.group(1), m.group(2).strip()) for m in ALIAS.finditer(self.code)]
                        + [(m.group(2), m.group(1).strip()) for m in TYPEDEF.finditer(self.code)])
        self.blocks = braces(self.code)
        self.task_names = set()   # declared here with a task return type
        self.other_names = set()  # declared here with any other
        self.named_lambdas = []   # (name, where, captures) of each `name = [captures]...`
        self.task_spans = self.callable_spans = []

    def index(self, types):
        """Finds the names declared here, once the task types of every file are known."""
        code = self.code
        self.task_spans = types.spans(types.task, code)
        self.callable_spans = types.spans(types.callable, code)
        task_decl_at = set()
        for start, end in self.task_spans:
            before, at = previous_token(code, start)
            if before == '->':
                named = self._trailing_declaration(at, end)
                if named is not None:
                    task_decl_at.add(named)
                continue
            name = IDENT.match(code, skip_space(code, end))
            while name:
                after = skip_space(code, name.end())
                if code.startswith('::', after):
                    name = IDENT.match(code, skip_space(code, after + 2))
                    continue
                if after < len(code) and code[after] == '(':
                    self.task_names.add(name.group(0))
                    task_decl_at.add(name.start())
                break
        for start, end in self.callable_spans:
            name = IDENT.match(code, skip_space(code, end))
            if name and not code.startswith('(', skip_space(code, name.end())):  # not a function making one
                self.task_names.add(name.group(0))
                task_decl_at.add(name.start())
        # functions, and variables, members and parameters (a callable of another type)
        for m in re.finditer(r'\b([A-Za-z_]\w*)\s*(?=[(;={,)\[])', code):
            if m.start(1) in task_decl_at or m.group(1) in NOT_A_TYPE:
                continue
            token, at = previous_token(code, m.start(1))
            while token == '::':  # Class::name( in a definition
                token, at = previous_token(code, at)
                if IDENT.fullmatch(token or ''):
                    token, at = previous_token(code, at)
            if not ((IDENT.fullmatch(token or '') and token not in NOT_A_TYPE) or token in ('>', '*', '&')):
                continue
            # `QCoro::Task<X> name(` and `std::function<QCoro::Task<X>(Y)> name` are typed above
            if self.inside(at, self.task_spans) or self.inside(at, self.callable_spans):
                continue
            follows = code[skip_space(code, m.end(1))]
            if follows != '(' and not self._callable_variable(m.start(1), m.end(1)):
                continue  # a variable of a type that is not called like a function
            self.other_names.add(m.group(1))
        for at, captures, _ in lambdas(code):
            token, before = previous_token(code, at)
            name, name_at = previous_token(code, before)
            if token == '=' and IDENT.fullmatch(name or ''):
                self.named_lambdas.append((name, name_at, captures))

    @staticmethod
    def inside(at, spans):
        return any(start <= at < end for start, end in spans)

    def _callable_variable(self, start, end):
        """A variable holding a std::function or a lambda (one that is not a task's)."""
        code = self.code
        if re.match(r'\s*=\s*\[', code[end:end + 40]):
            return True
        declaration_start = max(code.rfind(c, 0, start) for c in ';{}')
        return re.search(r'\bstd\s*::\s*function\s*<', code[declaration_start + 1:start]) is not None

    def _trailing_declaration(self, arrow, type_end):
        """Names what a trailing task type belongs to: a function `auto f(...) -> QCoro::Task<...>`,
        or a lambda bound to a name, `name = [...](...) -> QCoro::Task<...> {...}`; returns where the
        name stands (None for an unnamed lambda)."""
        code = self.code
        token, at = previous_token(code, arrow)
        while token and token not in (')', ';', '{', '}'):  # specifiers: const, mutable, noexcept
            token, at = previous_token(code, at)
        if token != ')':
            return None
        token, at = previous_token(code, open_of(code, at, '(', ')'))
        if token == ']':
            body = skip_space(code, type_end)
            if body >= len(code) or code[body] != '{':
                return None
            token, before = previous_token(code, open_of(code, at, '[', ']'))
            if token != '=':
                return None
            name, name_at = previous_token(code, before)
        else:
            name, name_at = token, at
            token, at = previous_token(code, at)
            while token == '::':  # Class::f in a definition
                _, at = previous_token(code, at)
                token, at = previous_token(code, at)
            if token != 'auto':
                return None
        if not IDENT.fullmatch(name or '') or name in NOT_A_TYPE:
            return None
        self.task_names.add(name)
        return name_at

    def enclosing(self, at):
        """The blocks around `at`, the outermost first."""
        return sorted(block for block in self.blocks if block[0] < at <= block[1])

    def kind(self, block):
        """'class' for the body of a class, 'namespace' for a namespace's, 'code' for any other."""
        code = self.code
        head = code[max(code.rfind(c, 0, block[0]) for c in ';{}') + 1:block[0]]
        head = re.sub(r'^\s*#.*$', '', head, flags=re.M)
        if re.search(r'\b(?:namespace|extern)\b', head):
            return 'namespace'
        if re.search(r'\b(?:class|struct|union)\b', head) and '(' not in head and 'enum' not in head:
            return 'class'
        return 'code'

    def in_parentheses(self, at):
        """`at` stands inside the parentheses of its statement (a parameter, an argument)."""
        head = self.code[max(self.code.rfind(c, 0, at) for c in ';{}') + 1:at]
        return head.count('(') > head.count(')')

    def task_member(self, start):
        """The name of the member variable whose type holds the task type at `start`, or None."""
        code = self.code
        blocks = self.enclosing(start)
        if not blocks or self.kind(blocks[-1]) != 'class' or self.inside(start, self.callable_spans):
            return None
        head = code[max(code.rfind(c, 0, start) for c in ';{}') + 1:start]
        if re.search(r'\b(?:using|typedef|friend)\b', head) or self.in_parentheses(start):
            return None
        if previous_token(code, start)[0] == '->':
            return None  # a trailing return type
        end = statement_end(code, start)
        declarator = re.split(r'[={]', code[start:end], maxsplit=1)[0] if end > 0 else '('
        if '(' in declarator:
            return None  # a member function
        return re.search(r'([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*$', declarator)

    def declared_in_function(self, name, at):
        """`name` is declared in the function body around `at`, before it (a local)."""
        code = self.code
        body = next((block for block in self.enclosing(at) if self.kind(block) == 'code'), None)
        return body is not None and re.search(r'(?:[\w>]\s+|[*&]\s*)%s\s*[;={]' % re.escape(name),
                                              code[body[0]:at]) is not None

    def lambda_named(self, name, at):
        """The captures of the lambda last bound to `name` in a block around `at`, or None."""
        for lambda_name, where, captures in reversed(self.named_lambdas):
            if lambda_name == name and where < at:
                blocks = self.enclosing(where)
                if not blocks or blocks[-1][0] < at <= blocks[-1][1]:
                    return captures
        return None


class Checker:
    def __init__(self, sources):
        self.sources = sources  # path -> Source
        self.types = TaskTypes(sources.values())
        for source in sources.values():
            source.index(self.types)
        self.by_include = {}
        for path in sources:
            parts = path.replace(os.sep, '/').split('/')
            for k in range(len(parts)):
                self.by_include.setdefault('/'.join(parts[k:]), path)
        self.all_namespaces = set().union(*(s.namespaces for s in sources.values())) if sources else set()
        self.own_tasks = set()

    def visible(self, path):
        seen, todo = set(), [path]
        while todo:
            current = todo.pop()
            if current in seen:
                continue
            seen.add(current)
            for included in self.sources[current].includes:
                target = self.by_include.get(included)
                if target:
                    todo.append(target)
        return seen

    def task_names(self, path):
        task, other = set(), set()
        for seen in self.visible(path):
            task |= self.sources[seen].task_names
            other |= self.sources[seen].other_names
        return task - other

    def check(self, path):
        source = self.sources[path]
        code = source.code
        tasks = self.task_names(path)
        # an unqualified call reaches the file's own declaration first (a local lambda, say)
        self.own_tasks = source.task_names - source.other_names
        findings = []

        def excused(first, last):
            return any(REASON.match(c) for ln in {first, last} for c in source.comments.get(ln, []))

        reported = []  # (start, end) of each statement reported as a whole

        def report(start, end, what):
            """A task left to run on its own, unless its reason stands."""
            reported.append((start, end))
            first, last = line_of(code, start), line_of(code, end)
            if not excused(first, last):
                findings.append((first, what + ADVICE))
                return
            reaching = self._reaching_owner(source, start, end)
            if reaching:
                findings.append((first, "a detached task's callback captures %s: it reaches the object that "
                                 "started it, so the reason cannot hold (start it through bloc::spawn)"
                                 % ', '.join(reaching)))

        locals_ = self._task_locals(source, tasks)
        local_names = {name for name, _, _ in locals_}

        # 1. casts to void
        for m in re.finditer(r'\(\s*void\s*\)|\bstatic_cast\s*<\s*void\s*>\s*\(|\bstd\s*::\s*ignore\s*=', code):
            token, _ = previous_token(code, m.start())
            if token not in (';', '{', '}', ')', ':', ''):
                continue  # part of a longer expression (a C-style cast inside a call, say)
            operand = skip_space(code, m.end())
            end = statement_end(code, m.start())
            if end < 0:
                continue
            expression = code[operand:end].strip()
            shown = source.text[operand:end].strip()
            if expression.startswith('co_await'):
                continue
            if m.group(0).startswith('static_cast'):
                expression = expression[:-1].strip() if expression.endswith(')') else expression
                shown = shown[:-1].strip()
            if self._is_task(expression, tasks, local_names, dropped=True):
                report(m.start(), end, 'a task cast away: ' + ' '.join(shown.split())[:60])

        # 2. dropped calls and immediately called lambdas; 4. tasks assigned to members
        starts = [m.end() for m in re.finditer(r'[;{}]|\b(?:else|do)\b', code)]
        for m in re.finditer(r'\b(?:case|default)\b', code):  # a statement after a label of a switch
            label = re.compile(r'[^;{}:]*(?:::[^;{}:]*)*:(?!:)').match(code, m.end())
            if label:
                starts.append(label.end())
        for m in re.finditer(r'\b(?:if|while|for|switch)\s*\(', code):
            head_end = close_of(code, m.end() - 1, '(', ')')
            if head_end > 0:
                starts.append(head_end)
        for position in starts:
            start = skip_space(code, position)
            if start >= len(code):
                continue
            token = IDENT.match(code, start)
            if token and token.group(0) in ('return', 'co_return', 'co_await', 'else', 'case', 'public', 'private',
                                            'protected', 'default'):
                continue
            end = self._call_statement_end(code, start, tasks)
            if end is not None:
                report(start, end, 'a task dropped: ' + ' '.join(source.text[start:end].split())[:60])
            kept = self._member_assignment(source, start, tasks, local_names)
            if kept:
                report(start, kept[0], 'a task kept in the member ' + kept[1])

        # 2. the parts of a comma dropped wherever it stands (a statement of its own is reported above)
        for start, end, shown in self._comma_drops(source, tasks):
            if not any(a <= start < b for a, b in reported):
                report(*self._statement_around(code, start, end), 'a task dropped by a comma: ' + shown)

        # 3. locals left alone
        for name, declared, block_end in locals_:
            rest = code[statement_end(code, declared) + 1:block_end]
            if not re.search(r'\b%s\b' % re.escape(name), rest):
                report(declared, statement_end(code, declared), 'a task left in the local ' + name)

        # 4. members holding tasks
        for start, _ in source.task_spans:
            member = source.task_member(start)
            if member:
                report(start, statement_end(code, start), 'a task kept in the member ' + member.group(1))

        # 5. coroutine members as Qt slots
        for m in SLOT_TAKER.finditer(code):
            end = close_of(code, m.end() - 1, '(', ')')
            for member in MEMBER_POINTER.finditer(code, m.end(), max(end, m.end())):
                if member.group(1) in tasks:
                    findings.append((line_of(code, m.start()), 'the coroutine member %s connected as a slot: Qt '
                                     'drops the task it returns and its body runs on touching its object (connect '
                                     'a plain slot that starts it through bloc::spawn)' % member.group(1)))

        # 6. coroutine lambdas that read their captures after a wait
        for start, what in self._capturing_coroutine_lambdas(source):
            findings.append((line_of(code, start), what))
        return [(path, line, what) for line, what in sorted(set(findings))]

    def _comma_drops(self, source, tasks):
        """(start, end, text) of each part of a comma operator whose value is dropped and is a task:
        every part but the last, in parentheses that group an expression, in a condition, in the
        head of a loop (its step: every part) and after return, co_return, co_yield and throw."""
        code = source.code
        pieces = []  # (where the expression starts, the expression, whether its last part is dropped too)
        for m in re.finditer(r'\(', code):
            kind = paren_kind(code, m.start())
            end = close_of(code, m.start(), '(', ')')
            if kind is None or end < 0:
                continue
            inside = code[m.start() + 1:end - 1]
            if kind != 'for':
                pieces += [(m.start() + 1 + at, piece, False) for at, piece in split_top(inside, ';')]
                continue
            heads = split_top(inside, ';')
            if len(heads) == 3:  # a range-for has one piece, and its commas are in parentheses
                at, first = heads[0]
                if not declares(first):  # an expression first: a comma there drops as anywhere
                    pieces.append((m.start() + 1 + at, first, False))
                pieces += [(m.start() + 1 + at, piece, last) for (at, piece), last in zip(heads[1:], (False, True))]
        for m in re.finditer(r'\b(?:return|co_return|co_yield|throw)\b', code):
            end = statement_end(code, m.end())
            if end > 0:
                pieces.append((m.end(), code[m.end():end], False))
        found = []
        for at, expression, all_dropped in pieces:
            parts = comma_parts(expression)
            if len(parts) < 2 and not all_dropped:
                continue
            offset = at
            for index, part in enumerate(parts):
                if index < len(parts) - 1 or all_dropped:
                    for operand in operands(part, dropped=True):
                        operand = without_parentheses(without_continuations(operand))
                        if (self._called_lambda(operand) or self._heap_task(operand)
                                or self._calls_task(operand, tasks, any_receiver=False)):
                            start = offset + len(part) - len(part.lstrip())
                            shown = ' '.join(source.text[start:offset + len(part.rstrip())].split())[:60]
                            found.append((start, offset + len(part), shown))
                            break
                offset += len(part) + 1
        return found

    @staticmethod
    def _statement_around(code, start, end):
        """The statement that holds code[start:end]: from after the `;`, `{` or `}` before it to the
        `;` or `{` that ends it (the head of an if or a loop ends at its body), brackets skipped."""
        def outermost(i, step, opening, closing):
            """Past the outermost bracket around i within its block (i itself when none)."""
            depth, outer = 0, i
            while 0 <= i < len(code) and not (code[i] in '{}' and depth == 0):
                if code[i] in closing:
                    depth += 1
                elif code[i] in opening:
                    if depth == 0:
                        outer = i
                    depth = max(depth - 1, 0)
                i += step
            return outer

        def boundary(i, step, opening, closing):
            depth = 0
            while 0 <= i < len(code):
                if code[i] in closing:
                    depth += 1
                elif code[i] in opening:
                    depth = max(depth - 1, 0)
                elif code[i] in ';{}' and depth == 0:
                    break
                i += step
            return i

        opening = outermost(start - 1, -1, '([', ')]')
        first = boundary(opening - 1, -1, '([', ')]')
        if code[opening] == '(' and opening < start and paren_kind(code, opening) in ('condition', 'for'):
            return skip_space(code, first + 1), close_of(code, opening, '(', ')') - 1  # a head, without its body
        last = boundary(outermost(end, 1, ')]', '([') + 1, 1, ')]', '([')
        return skip_space(code, first + 1), min(last, len(code) - 1)

    @staticmethod
    def _reaching_owner(source, start, end):
        """What in the statement reaches the object that runs it: the owner captures of its
        lambdas and of the named lambdas it names."""
        code = source.code
        reaching = [item for _, captures, _ in lambdas(code[start:end]) for item in owner_captures(captures)]
        for name in IDENT.finditer(code, start, end):
            captures = source.lambda_named(name.group(0), start)
            if captures is not None:
                reaching += owner_captures(captures)
        return sorted(set(reaching))

    def _member_assignment(self, source, start, tasks, local_names):
        """(end, member) when the statement at `start` assigns a task to a member."""
        code = source.code
        m = ASSIGNED.match(code, start)
        end = statement_end(code, start)
        if not m or end < 0 or not self._is_task(code[m.end():end].strip(), tasks, local_names):
            return None
        if m.start(1) == start and source.declared_in_function(m.group(1), start):
            return None  # a local of the function
        return end, m.group(1)

    def _capturing_coroutine_lambdas(self, source):
        code = source.code
        found = []
        for capture_start, captures, capture_end in lambdas(code):
            at = skip_space(code, capture_end)
            if not captures or code[at] != '(':
                continue
            params_end = close_of(code, at, '(', ')')
            if params_end < 0:
                continue
            head = re.match(r'(?:\s*(?:mutable|constexpr|noexcept|static))*\s*->', code[params_end:])
            if not head:
                continue  # no trailing return type: never a coroutine
            body = code.find('{', params_end + head.end())
            if body < 0 or ';' in code[params_end + head.end():body]:
                continue
            body_end = close_of(code, body, '{', '}')
            if body_end < 0:
                continue
            inner = self._own_body(code, body + 1, body_end - 1)
            first = re.search(r'\bco_await\b', inner)
            if not first:
                continue
            after_start = statement_end(inner, first.start())
            after_start = len(inner) if after_start < 0 else after_start + 1
            spans = [(after_start, len(inner))]
            for loop in re.finditer(r'\b(?:for|while|do)\b', inner[:first.start()]):
                opening = inner.find('{', loop.end())
                closing = close_of(inner, opening, '{', '}') if opening >= 0 else -1
                if opening >= 0 and closing > first.start():
                    spans.append((opening, closing))
            names = []
            for item in captures.split(','):
                item = item.strip()
                if item in ('&', '=', 'this', '*this'):
                    names = None
                    break
                name = IDENT.search(item)
                if name:
                    names.append(name.group(0))
            used = []
            for begin, end in spans:
                text = inner[begin:end]
                if names is None:
                    if re.sub(r'\bco_return\s*;|[\s;{}]', '', text):
                        used = ['this' if 'this' in captures else captures]
                else:
                    used += [n for n in names if re.search(r'(?<![.>:])\b%s\b' % re.escape(n), text)]
            if used:
                found.append((capture_start, 'a coroutine lambda reads its capture %s after a wait (the closure may '
                              'go meanwhile: take it as a parameter, or call a coroutine function with copies)'
                              % ', '.join(sorted(set(used)))))
        return found

    @staticmethod
    def _own_body(code, start, end):
        """The body between start and end with the bodies of lambdas inside it blanked."""
        text = list(code[start:end])
        for m in re.finditer(r'\]\s*\([^()]*(?:\([^()]*\)[^()]*)*\)[^;{}]*\{', code[start:end]):
            opening = start + m.end() - 1
            closing = close_of(code, opening, '{', '}')
            for i in range(opening + 1, min(closing - 1, end)):
                if text[i - start] != '\n':
                    text[i - start] = ' '
        return ''.join(text)

    def _task_locals(self, source, tasks):
        """`auto name = <task expression>;` and `<task type> name = ...;` with the end of its block."""
        code = source.code
        declared = []
        for m in AUTO_LOCAL.finditer(code):
            expression = self._initialiser(source, m)
            if expression is not None and self._is_task(expression, tasks, set()):
                declared.append((m.group(1), m.start()))
        for start, end in source.task_spans:
            m = INITIALISED.match(code, end)
            if (m and previous_token(code, start)[0] != '->' and not source.in_parentheses(start)
                    and self._initialiser(source, m) is not None):
                declared.append((m.group(1), start))
        found = []
        for name, start in declared:
            depth, k = 0, statement_end(code, start)
            while 0 <= k < len(code):
                if code[k] == '{':
                    depth += 1
                elif code[k] == '}':
                    depth -= 1
                    if depth < 0:
                        break
                k += 1
            found.append((name, start, k))
        return found

    @staticmethod
    def _initialiser(source, m):
        """The initialiser of the local declared by the match `m` (ending in `=`, `(` or `{`),
        or None when it is no local of a function body (a function declared, a member)."""
        code = source.code
        end = statement_end(code, m.start())
        if end < 0:
            return None
        if m.group(0).rstrip().endswith('='):
            return code[m.end():end].strip()
        opening = m.end() - 1
        closing = close_of(code, opening, code[opening], ')}'['({'.index(code[opening])])
        blocks = source.enclosing(m.start())
        if closing < 0 or skip_space(code, closing) != end or not blocks or source.kind(blocks[-1]) != 'code':
            return None
        return code[opening + 1:closing - 1].strip()

    def _is_task(self, expression, tasks, local_names, dropped=False):
        """The expression's value (or, dropped, any value dropped with it) is a task: a call of a
        task function on any receiver, a lambda called where it stands, a task local, or a task
        made on the heap (std::make_unique<QCoro::Task<>>(...), which holds it as the local would)."""
        for operand in operands(expression, dropped):
            operand = without_parentheses(without_continuations(operand))
            moved = re.fullmatch(r'std\s*::\s*move\s*\(\s*([A-Za-z_]\w*)\s*\)', operand)
            if moved or IDENT.fullmatch(operand):
                # a name of a task function alone is no task
                if (moved.group(1) if moved else operand) in local_names:
                    return True
            elif operand.startswith('['):
                if self._called_lambda(operand):
                    return True
            elif self._heap_task(operand) or self._calls_task(operand, tasks, any_receiver=True):
                return True
        return False

    def _heap_task(self, expression):
        """The expression makes a task on the heap: std::make_unique<Task>(...) or make_shared."""
        m = HEAP_HOLDER.match(expression)
        if not m:
            return False
        closing = close_of(expression, m.end() - 1, '<', '>')
        argument = expression[m.end():closing - 1].strip() if closing > 0 else ''
        if not argument or (0, len(argument)) not in TaskTypes.spans(self.types.task, argument):
            return False
        call = skip_space(expression, closing)
        return expression.startswith('(', call) and close_of(expression, call, '(', ')') == len(expression)

    def _called_lambda(self, expression):
        """The expression is a lambda with a task return type, called where it is written."""
        if not expression.startswith('['):
            return False
        arrow = next((m for m in re.finditer(r'->\s*', expression) if self.types.task.match(expression, m.end())),
                     None)
        if not arrow:
            return False
        body = expression.find('{', arrow.end())
        if body < 0:
            return False
        end = close_of(expression, body, '{', '}')
        return end > 0 and expression[end:].lstrip().startswith('(')

    def _calls_task(self, expression, tasks, any_receiver):
        """The expression is one call (possibly through a receiver or qualifiers) of a task name."""
        m = re.match(r'((?:(?:this|self)\s*->\s*)|(?:[A-Za-z_]\w*\s*::\s*)+|(?:[\w\[\]().]+?\s*(?:\.|->)\s*))?'
                     r'([A-Za-z_]\w*)\s*(?:<[^;(){}]*>)?\s*\(', expression)
        if not m:
            return False
        prefix, name = m.group(1) or '', m.group(2)
        end = close_of(expression, m.end() - 1, '(', ')')
        if end < 0 or expression[end:].strip():
            return False
        if not prefix:
            return name in tasks or name in self.own_tasks
        if name not in tasks:
            return False
        if re.fullmatch(r'(?:this|self)\s*->\s*', prefix):
            return True
        if '::' in prefix and '.' not in prefix and '->' not in prefix:
            return all(part in self.all_namespaces for part in re.findall(r'[A-Za-z_]\w*', prefix))
        return any_receiver

    def _call_statement_end(self, code, start, tasks):
        """Where the statement at `start` ends, when it is nothing but a task dropped."""
        end = statement_end(code, start)
        if end < 0:
            return None
        for operand in operands(code[start:end], dropped=True):
            operand = without_parentheses(without_continuations(operand))
            if (self._called_lambda(operand) or self._heap_task(operand)
                    or self._calls_task(operand, tasks, any_receiver=False)):
                return end
        return None


def main(paths):
    files = []
    for root in paths:
        if os.path.isfile(root):
            files.append(root)
            continue
        for folder, _, names in os.walk(root):
            files.extend(os.path.join(folder, name) for name in names if name.endswith(SOURCE_ENDINGS))
    sources = {}
    for path in sorted(files):
        with open(path, encoding='utf-8', errors='replace') as f:
            sources[os.path.normpath(path)] = Source(os.path.normpath(path), f.read())
    checker = Checker(sources)
    findings = []
    for path in sorted(sources):
        findings.extend(checker.check(path))
    for path, line, what in findings:
        print('%s:%d: %s' % (path, line, what))
    return 1 if findings else 0


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
