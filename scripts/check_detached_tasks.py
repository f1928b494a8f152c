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
   (`[...]() -> QCoro::Task<> {...}(...);`).
3. A task left in a local: `auto task = f();` whose name is not used again in its block
   (QCoro's task keeps running when its handle goes).

A "task-returning function" is a name declared in the scanned files (the file itself and the
project headers it includes, followed transitively) with the return type QCoro::Task<...>, a
lambda with that trailing return type bound to a name, or a std::function returning one. A name
that those files also declare as a function or callable of another type is ambiguous and left
alone, and so is a name they do not declare (Qt's, the standard library's).

Why calls on other objects are left out of (2): a dropped `m_timer.start();` and a dropped
`m_repo.start();` look alike, and telling them apart needs the receiver's type, which only a
compiler has. For those, QCoro::Task itself is not [[nodiscard]]: declare the function
[[nodiscard]] (as the use cases and repositories are), and clang reports the dropped result
(-Wunused-result). A cast to void is deliberate and rare, so (1) counts calls on any object.
The sanctioned starters take the task as their argument (BlocBase::spawn(task),
bloc::spawn(owner, handler)) and are not reported; a bloc::Handler is [[nodiscard]] and starts
only through a spawn.

4. A coroutine lambda that reads its captures after a wait: a lambda with a trailing return
   type (a coroutine lambda always has one) whose body waits (co_await) and whose capture list
   names something that the body uses after the statement of its first co_await, or inside a
   loop that waits. The captures live in the closure, not in the coroutine's frame: whoever
   holds the closure (a std::function of a page's holder, a temporary) may destroy or move it
   while the coroutine waits. With `this` or a default capture (`&`, `=`) the check cannot tell
   a member or a capture from a local, so any code after the first wait is reported. The sound
   form takes what the coroutine needs as parameters (copied into its frame), or is a plain
   lambda that calls a coroutine function with copies.

The exception: a line comment starting with "detached:" and a reason, on the first or the
last line of the statement (for a local, of its declaration). It does not excuse (4).

Prints one line per finding (file:line: what) and exits with 1 when there is one.
"""
import os
import re
import sys

SOURCE_ENDINGS = ('.h', '.hpp', '.cpp', '.cc', '.cxx')
IDENT = re.compile(r'[A-Za-z_]\w*')
TASK = re.compile(r'\bQCoro\s*::\s*Task\s*<')
FUNCTION_OF_TASK = re.compile(r'\bstd\s*::\s*function\s*<\s*QCoro\s*::\s*Task\s*<')
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
NAMESPACE = re.compile(r'\bnamespace\s+([A-Za-z_]\w*(?:\s*::\s*[A-Za-z_]\w*)*)\s*\{')
REASON = re.compile(r'^\s*detached:\s*\S')
NOT_A_TYPE = {'return', 'co_return', 'co_await', 'co_yield', 'else', 'throw', 'case', 'new', 'delete', 'sizeof',
              'alignof', 'typeid', 'decltype', 'do', 'and', 'or', 'not', 'if', 'while', 'for', 'switch', 'catch',
              'static_assert', 'noexcept', 'requires', 'operator', 'emit', 'Q_EMIT', 'goto'}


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


class Source:
    def __init__(self, path, text):
        self.path = path
        self.text = text  # the code's offsets hold in it: strip() keeps every length
        self.code, self.comments = strip(text)
        self.includes = INCLUDE.findall(text)
        self.task_names = set()   # declared here with a task return type
        self.other_names = set()  # declared here with any other
        self.namespaces = {part.strip() for m in NAMESPACE.finditer(self.code) for part in m.group(1).split('::')}
        self._index()

    def _index(self):
        code = self.code
        task_decl_at = set()
        for m in TASK.finditer(code):
            end = close_of(code, m.end() - 1, '<', '>')
            if end < 0:
                continue
            before, at = previous_token(code, m.start())
            if before == '->':
                named = self._lambda(at, end)
                if named is not None:
                    task_decl_at.add(named)
                continue
            name_at = skip_space(code, end)
            name = IDENT.match(code, name_at)
            while name:
                after = skip_space(code, name.end())
                if code.startswith('::', after):
                    name = IDENT.match(code, skip_space(code, after + 2))
                    continue
                if after < len(code) and code[after] == '(':
                    self.task_names.add(name.group(0))
                    task_decl_at.add(name.start())
                break
        for m in FUNCTION_OF_TASK.finditer(code):
            opening = code.index('<', m.start())
            end = close_of(code, opening, '<', '>')
            if end < 0:
                continue
            name = IDENT.match(code, skip_space(code, end))
            if name:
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
            if self._inside_task_type(at) or self._inside_task_function_type(at):
                continue
            follows = code[skip_space(code, m.end(1))]
            if follows != '(' and not self._callable_variable(m.start(1), m.end(1)):
                continue  # a variable of a type that is not called like a function
            self.other_names.add(m.group(1))

    def _inside_task_type(self, at):
        # `QCoro::Task<X> name(` is typed by the pass above; its `>` also precedes the name
        return any(start <= at < end for start, end in self._task_type_spans())

    def _callable_variable(self, start, end):
        """A variable holding a std::function or a lambda (one that is not a task's)."""
        code = self.code
        if re.match(r'\s*=\s*\[', code[end:end + 40]):
            return True
        declaration_start = max(code.rfind(c, 0, start) for c in ';{}')
        return re.search(r'\bstd\s*::\s*function\s*<', code[declaration_start + 1:start]) is not None

    def _inside_task_function_type(self, at):
        # `std::function<QCoro::Task<X>(Y)> name`: its closing `>` precedes the name
        return any(start <= at < end for start, end in self._function_type_spans())

    def _function_type_spans(self):
        if not hasattr(self, '_function_spans'):
            self._function_spans = []
            for m in FUNCTION_OF_TASK.finditer(self.code):
                end = close_of(self.code, self.code.index('<', m.start()), '<', '>')
                if end > 0:
                    self._function_spans.append((m.start(), end))
        return self._function_spans

    def _task_type_spans(self):
        if not hasattr(self, '_spans'):
            self._spans = []
            for m in TASK.finditer(self.code):
                end = close_of(self.code, m.end() - 1, '<', '>')
                if end > 0:
                    self._spans.append((m.start(), end))
        return self._spans

    def _lambda(self, arrow, type_end):
        """Names a lambda `name = [...](...) -> QCoro::Task<...> {...}` by its trailing return type;
        returns where the name stands (None for a lambda without one)."""
        code = self.code
        body = skip_space(code, type_end)
        if body >= len(code) or code[body] != '{':
            return
        # back over the parameters and any specifiers to the capture list
        j = arrow
        token, at = previous_token(code, j)
        while token and token != ')':
            token, at = previous_token(code, at)
        if token != ')':
            return
        depth = 0
        k = at
        while k >= 0:
            if code[k] == ')':
                depth += 1
            elif code[k] == '(':
                depth -= 1
                if depth == 0:
                    break
            k -= 1
        token, at = previous_token(code, k)
        if token != ']':
            return
        depth = 0
        while at >= 0:
            if code[at] == ']':
                depth += 1
            elif code[at] == '[':
                depth -= 1
                if depth == 0:
                    break
            at -= 1
        token, before = previous_token(code, at)
        if token == '=':
            name, name_at = previous_token(code, before)
            if IDENT.fullmatch(name or ''):
                self.task_names.add(name)
                return name_at
        return None


class Checker:
    def __init__(self, sources):
        self.sources = sources  # path -> Source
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

        def report(start, end, what):
            first, last = line_of(code, start), line_of(code, end)
            if not excused(first, last):
                findings.append((first, what))

        locals_ = self._task_locals(code, tasks)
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
            if self._is_task(expression, tasks, local_names):
                report(m.start(), end, 'a task cast away: ' + ' '.join(shown.split())[:60])

        # 2. dropped calls and immediately called lambdas
        starts = [m.end() for m in re.finditer(r'[;{}]|\belse\b', code)]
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

        # 4. coroutine lambdas that read their captures after a wait
        for start, what in self._capturing_coroutine_lambdas(source):
            findings.append((line_of(code, start), what))

        # 3. locals left alone
        for name, declared, block_end in locals_:
            rest = code[statement_end(code, declared) + 1:block_end]
            if not re.search(r'\b%s\b' % re.escape(name), rest):
                report(declared, statement_end(code, declared), 'a task left in the local ' + name)
        return [(path, line, what) for line, what in sorted(set(findings))]

    @staticmethod
    def _capturing_coroutine_lambdas(source):
        code = source.code
        found = []
        for m in re.finditer(r'\[', code):
            token, _ = previous_token(code, m.start())
            if IDENT.fullmatch(token or '') and token not in NOT_A_TYPE or token in (']', ')'):
                continue  # a subscript or an attribute, not a lambda's capture list
            capture_end = close_of(code, m.start(), '[', ']')
            if capture_end < 0:
                continue
            captures = code[m.start() + 1:capture_end - 1].strip()
            if not captures or captures.startswith('['):
                continue
            at = skip_space(code, capture_end)
            if at >= len(code) or code[at] != '(':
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
            inner = Checker._own_body(code, body + 1, body_end - 1)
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
                found.append((m.start(), 'a coroutine lambda reads its capture %s after a wait (the closure may '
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

    def _task_locals(self, code, tasks):
        """`auto name = <task expression>;` with the end of its block."""
        found = []
        for m in re.finditer(r'\bauto\s+([A-Za-z_]\w*)\s*=\s*', code):
            end = statement_end(code, m.end())
            if end < 0:
                continue
            expression = code[m.end():end].strip()
            if not (self._called_lambda(expression) or self._calls_task(expression, tasks, any_receiver=True)):
                continue
            depth, k = 0, end
            while k < len(code):
                if code[k] == '{':
                    depth += 1
                elif code[k] == '}':
                    depth -= 1
                    if depth < 0:
                        break
                k += 1
            found.append((m.group(1), m.start(), k))
        return found

    def _is_task(self, expression, tasks, local_names):
        if IDENT.fullmatch(expression):
            return expression in local_names  # a name of a task function alone is no task
        if expression.startswith('['):
            return self._called_lambda(expression)
        return self._calls_task(expression, tasks, any_receiver=True)

    @staticmethod
    def _called_lambda(expression):
        """The expression is a lambda with a task return type, called where it is written."""
        if not expression.startswith('['):
            return False
        arrow = re.search(r'->\s*QCoro\s*::\s*Task\s*<', expression)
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
        statement = code[start:end].strip()
        if self._called_lambda(statement) or self._calls_task(statement, tasks, any_receiver=False):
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
        if what.startswith('a coroutine lambda'):
            print('%s:%d: %s' % (path, line, what))
        else:
            print('%s:%d: %s (await it, start it through bloc::spawn, or say on its line why it may outlive '
                  'its owner: // detached: <why>)' % (path, line, what))
    return 1 if findings else 0


if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
