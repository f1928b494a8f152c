#!/usr/bin/env python3
"""The detached-task check on small made-up trees: each shape reported, a reasoned one passed."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), '..', '..', 'scripts', 'check_detached_tasks.py')

# A page with a task-returning member, a free task function in a header of its own, a
# std::function returning a task, and names that are tasks only elsewhere.
HEADER = '''#pragma once
#include <QCoro/QCoroTask>
#include <functional>
namespace home {
[[nodiscard]] QCoro::Task<bool> removeUser(std::string id);
QCoro::Task<void> finish(int code,
                         std::function<void()> restart);
class Page : public QWidget
{
    void openRemoveDevice();
    QCoro::Task<void> doLogout();
    void start(int interval); // not a task: a timer's start
    std::function<QCoro::Task<bool>(std::string)> removeListed;
};
} // namespace home
'''


def page(body):
    return '#include "home/page.h"\n\nnamespace home {\n\nvoid Page::openRemoveDevice()\n{\n' + body + '}\n\n}\n'


class CheckDetachedTasksTest(unittest.TestCase):
    def check(self, files):
        with tempfile.TemporaryDirectory() as root:
            src = os.path.join(root, 'src')
            for path, text in {'home/page.h': HEADER, **files}.items():
                os.makedirs(os.path.dirname(os.path.join(src, path)), exist_ok=True)
                with open(os.path.join(src, path), 'w', encoding='utf-8') as f:
                    f.write(text)
            run = subprocess.run([sys.executable, SCRIPT, src], capture_output=True, text=True)
            return run.returncode, run.stdout.replace(src + os.sep, '')

    def assert_reports_one(self, cases, files):
        """Each case (label, text, expected finding) gives that one finding; files(text) makes the tree."""
        for label, text, expected in cases:
            with self.subTest(label):
                code, out = self.check(files(text))
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)
                self.assertEqual(len(out.splitlines()), 1, out)

    def assert_passes(self, cases, files):
        for label, text in cases:
            with self.subTest(label):
                self.assertEqual(self.check(files(text)), (0, ''))

    def test_detached_tasks_without_a_reason_are_reported(self):
        cases = [
            ('a local cast away', '    auto task = doLogout();\n    (void)task;\n',
             'home/page.cpp:8: a task cast away: task'),
            ('a call cast away', '    (void)finish(1, nullptr);\n', 'home/page.cpp:7: a task cast away: finish(1, nullptr)'),
            ('a call cast away through this', '    static_cast<void>(this->doLogout());\n',
             'home/page.cpp:7: a task cast away: this->doLogout()'),
            ('std::ignore', '    std::ignore = removeListed("u1");\n', 'home/page.cpp:7: a task cast away: removeListed("u1")'),
            ('a call dropped over lines', '    finish(1,\n           [this] { showFailure(); });\n',
             'home/page.cpp:7: a task dropped: finish(1, [this] { showFailure(); })'),
            ('a namespace-qualified call dropped', '    if (ready)\n        home::removeUser("u1");\n',
             'home/page.cpp:8: a task dropped: home::removeUser("u1")'),
            ('a lambda called where it stands', '    []() -> QCoro::Task<> {\n        co_await doLogout();\n'
             '        showFailure();\n    }();\n', 'home/page.cpp:7: a task dropped: []() -> QCoro::Task<> {'),
            ('a local left alone', '    auto removal = removeUser("u1");\n    showWaiting();\n',
             'home/page.cpp:7: a task left in the local removal'),
            ('a lambda of the file, named like a function of an included header',
             '    auto start = [this]() -> QCoro::Task<void> { co_await doLogout(); };\n'
             '    auto running = start();\n', 'home/page.cpp:8: a task left in the local running'),
            ('a reason that is not marked', '    (void)doLogout(); // runs on\n', 'home/page.cpp:7: a task cast away'),
        ]
        self.assert_reports_one(cases, lambda body: {'home/page.cpp': page(body)})

    def test_awaited_started_or_reasoned_tasks_pass(self):
        cases = [
            ('a reason on the line', '    (void)doLogout(); // detached: touches only copies and the root\n'),
            ('a reason on the last line of the statement',
             '    finish(1,\n           restart); // detached: the restart is the root\'s\n'),
            ('a reason on the first line of the statement',
             '    auto removal = finish(1, // detached: holds copies only\n                          restart);\n'),
            ('an awaited value cast away', '    (void)co_await removeUser("u1");\n'),
            ('a task handed on', '    auto removal = removeUser("u1");\n    spawn(std::move(removal));\n'),
            ('a task returned', '    return doLogout();\n'),
            ('a task awaited', '    co_await finish(1, nullptr);\n'),
            ('a spawn', '    bloc::spawn(*this, doLogout());\n'),
            ('a call on another object is the compiler\'s', '    m_timer.start(10);\n    other->doLogout();\n'),
            ('a name that is a task elsewhere only', '    start(10);\n    (void)start(10);\n'),
            ('a task in a comment or a text', '    // (void)doLogout();\n    log("(void)doLogout();");\n'),
            ('a lambda that is not called', '    m_run = [this]() -> QCoro::Task<> { co_await doLogout(); };\n'),
            ('a member holding a task function', '    (void)removeListed;\n'),
        ]
        self.assert_passes(cases, lambda body: {'home/page.cpp': page(body)})

    def test_everyday_spellings_of_the_shapes_are_reported(self):
        # parentheses, references, braces, a conditional, a comma or a heap holder change nothing
        left = 'home/page.cpp:7: a task left in the local removal'
        cases = [
            ('a call in parentheses cast away', '    (void)(doLogout());\n', 'home/page.cpp:7: a task cast away: (doLogout())'),
            ('a static_cast of a call in parentheses', '    static_cast<void>((this->doLogout()));\n',
             'home/page.cpp:7: a task cast away: (this->doLogout())'),
            ('a conditional cast away', '    (void)(ready ? doLogout() : showFailure());\n',
             'home/page.cpp:7: a task cast away: (ready ? doLogout() : showFailure())'),
            ('a forwarding reference', '    auto&& removal = removeUser("u1");\n', left),
            ('a reference to const', '    const auto& removal = removeUser("u1");\n', left),
            ('auto with braces', '    auto removal{removeUser("u1")};\n', left),
            ('the task type with parentheses', '    QCoro::Task<bool> removal(removeUser("u1"));\n', left),
            ('the task type with braces', '    QCoro::Task<bool> removal{removeUser("u1")};\n', left),
            ('a conditional dropped', '    ready ? doLogout() : finish(1, nullptr);\n',
             'home/page.cpp:7: a task dropped: ready ? doLogout() : finish(1, nullptr)'),
            ('a comma dropped', '    showWaiting(), doLogout();\n', 'home/page.cpp:7: a task dropped: showWaiting(), doLogout()'),
            ('a call in parentheses dropped', '    (home::removeUser("u1"));\n',
             'home/page.cpp:7: a task dropped: (home::removeUser("u1"))'),
            ('a task on the heap dropped', '    std::make_unique<QCoro::Task<>>(doLogout());\n',
             'home/page.cpp:7: a task dropped: std::make_unique<QCoro::Task<>>(doLogout())'),
            ('a task on the heap in a local', '    auto removal = std::make_unique<QCoro::Task<bool>>(removeUser("u1"));\n',
             left),
            ('a task on the heap kept in a member', '    m_job = std::make_shared<QCoro::Task<>>(doLogout());\n',
             'home/page.cpp:7: a task kept in the member m_job'),
            ('a conditional kept in a member', '    m_job = ready ? doLogout() : finish(1, nullptr);\n',
             'home/page.cpp:7: a task kept in the member m_job'),
            ('a call after a case label', '    switch (kind) {\n    case Kind::quick: doLogout();\n    }\n',
             'home/page.cpp:8: a task dropped: doLogout()'),
            ('a call after the default label', '    switch (kind) {\n    default:\n        home::removeUser("u1");\n    }\n',
             'home/page.cpp:9: a task dropped: home::removeUser("u1")'),
            ('a call as the body of a do loop', '    do\n        doLogout();\n    while (again);\n',
             'home/page.cpp:8: a task dropped: doLogout()'),
        ]
        self.assert_reports_one(cases, lambda body: {'home/page.cpp': page(body)})
        passing = [
            ('a reference awaited', '    auto&& removal = removeUser("u1");\n    co_await std::move(removal);\n'),
            ('braces awaited', '    QCoro::Task<bool> removal{removeUser("u1")};\n    co_await std::move(removal);\n'),
            ('a reason on a reference', '    const auto& removal = removeUser("u1"); // detached: copies only\n'),
            ('a reference to an awaited value', '    const auto& removed = co_await removeUser("u1");\n'),
            ('plain calls in a conditional, a comma and braces',
             '    ready ? showWaiting() : showFailure();\n    showWaiting(), showFailure();\n'
             '    auto shown{ready ? first() : second()};\n'),
            ('another type on the heap', '    auto holder = std::make_unique<Page>(parent);\n'),
        ]
        self.assert_passes(passing, lambda body: {'home/page.cpp': page(body)})

    def test_every_part_but_the_last_of_a_comma_is_dropped_wherever_the_comma_stands(self):
        # the comma's value is its last part's: what the parts before it make is dropped, in a
        # statement of its own or in a return, an initialiser, a condition or an argument
        dropped = 'home/page.cpp:7: a task dropped by a comma: '
        cases = [
            ('returned', '    return doLogout(), 1;\n', dropped + 'doLogout()'),
            ('co_returned', '    co_return home::removeUser("u1"), true;\n', dropped + 'home::removeUser("u1")'),
            ('an initialiser', '    auto shown = (doLogout(), 1);\n', dropped + 'doLogout()'),
            ('a condition in parentheses', '    if ((this->doLogout(), ready))\n        showWaiting();\n',
             dropped + 'this->doLogout()'),
            ('a condition of a loop', '    while (finish(1, nullptr), again)\n        showWaiting();\n',
             dropped + 'finish(1, nullptr)'),
            ('an argument in parentheses', '    use((doLogout(), 2));\n', dropped + 'doLogout()'),
            ('a middle part', '    return showWaiting(), removeListed("u1"), 3;\n', dropped + 'removeListed("u1")'),
            ('a branch of a conditional', '    co_return (ready ? doLogout() : finish(1, nullptr), false);\n',
             dropped + 'ready ? doLogout() : finish(1, nullptr)'),
            ('a constexpr condition', '    if constexpr ((doLogout(), kQuick))\n        showWaiting();\n',
             dropped + 'doLogout()'),
            ('the step of a loop', '    for (int i = 0; i < 3; doLogout(), ++i)\n        showWaiting();\n',
             dropped + 'doLogout()'),
            ('the first part of a loop', '    for (doLogout(), i = 0; i < 3; ++i)\n        showWaiting();\n',
             dropped + 'doLogout()'),
            ('an awaited comma', '    co_await (doLogout(), finish(1, nullptr));\n', dropped + 'doLogout()'),
            ('a reason that cannot hold', '    return finish(1, [this] { showFailure(); }), 1; // detached: copies\n',
             "home/page.cpp:7: a detached task's callback captures this"),
        ]
        self.assert_reports_one(cases, lambda body: {'home/page.cpp': page(body)})
        passing = [
            ('arguments of a call', '    use(doLogout(), 2);\n    bloc::spawn(*this, doLogout());\n'),
            ('arguments of a lambda called where it stands',
             '    spawn([](QCoro::Task<> job, int n) -> QCoro::Task<> { co_await std::move(job); }(doLogout(), 2));\n'),
            ('elements of a list', '    Holder holder{doLogout(), 1};\n    std::vector<QCoro::Task<>> jobs{doLogout(), doLogout()};\n'
             '    co_await std::move(jobs.front());\n'),
            ('declarators', '    int a = 1, b = (2, 3);\n'),
            ('the last part kept', '    auto job = (showWaiting(), doLogout());\n    co_await std::move(job);\n'),
            ('the last part returned', '    return showWaiting(), doLogout();\n'),
            ('a lambda\'s captures and parameters', '    auto run = [a, b](int x, int y) { return x + y; };\n'),
            ('a condition without a comma', '    if (ready && (x, y))\n        showWaiting();\n'),
            ('a loop\'s two counters', '    for (int i = 0, j = 0; i < j; ++i, ++j)\n        showWaiting();\n'),
            ('a loop\'s declarators', '    for (const char* a = name(), *b = a; *b; ++b)\n        showWaiting();\n'
             '    for (int *p = begin(), *q = p; p < q; ++p)\n        showWaiting();\n'
             '    for (i = 0, j = 1; i < j; ++i)\n        showWaiting();\n'),
            ('unevaluated', '    using T = decltype(doLogout(), 1);\n    static_assert(sizeof(int), "x");\n'),
            ('a reason on the line', '    return doLogout(), 1; // detached: touches only copies\n'),
            ('a reason on the first line of a condition',
             '    if ((doLogout(), // detached: touches only copies\n         ready))\n        showWaiting();\n'),
        ]
        self.assert_passes(passing, lambda body: {'home/page.cpp': page(body)})

    def test_coroutine_lambdas_reading_captures_after_a_wait_are_reported(self):
        # the closure holds the captures; whoever holds the closure may drop it during the wait
        cases = [
            ('a capture called after the wait',
             '    removeListed = [&repo, mapStatus](std::string id) -> QCoro::Task<bool> {\n'
             '        auto answer = co_await repo.remove(id);\n        co_return mapStatus(answer);\n    };\n',
             'home/page.cpp:7: a coroutine lambda reads its capture mapStatus after a wait'),
            ('a capture read in a loop that waits',
             '    m_run = [count]() -> QCoro::Task<> {\n        for (int i = 0; i < 3; ++i) {\n'
             '            log(count);\n            co_await doLogout();\n        }\n    };\n',
             'home/page.cpp:7: a coroutine lambda reads its capture count after a wait'),
            ('this, whose members cannot be told from locals',
             '    m_run = [this]() mutable -> QCoro::Task<> {\n        co_await doLogout();\n        showFailure();\n    };\n',
             'home/page.cpp:7: a coroutine lambda reads its capture this after a wait'),
            ('a default capture',
             '    auto wrapper = [&]() -> QCoro::Task<void> {\n        co_await doLogout();\n        done = true;\n    };\n'
             '    spawn(wrapper());\n',
             'home/page.cpp:7: a coroutine lambda reads its capture & after a wait'),
        ]
        self.assert_reports_one(cases, lambda body: {'home/page.cpp': page(body)})

    def test_coroutine_lambdas_holding_what_they_use_in_their_frames_pass(self):
        cases = [
            ('captures used only before the wait',
             '    removeListed = [&locator](std::string id) -> QCoro::Task<bool> {\n'
             '        auto repo = locator.get();\n        auto removal = repo->remove(id);\n'
             '        const bool removed = co_await std::move(removal);\n        co_return removed;\n    };\n'),
            ('a capture called in the awaited expression', '    m_run = [maker]() -> QCoro::Task<int> {\n'
             '        co_return co_await maker();\n    };\n'),
            ('parameters instead of captures',
             '    auto wrapper = [](QCoro::Task<> task, bool& done) -> QCoro::Task<void> {\n'
             '        co_await std::move(task);\n        done = true;\n    };\n    spawn(wrapper(doLogout(), done));\n'),
            ('a plain lambda calling a coroutine function with copies',
             '    removeListed = [code](std::string id) { return removeUser(id + code); };\n'),
            ('a capturing coroutine lambda that never waits',
             '    m_read = [storage]() -> QCoro::Task<int> {\n        co_return read(*storage);\n    };\n'),
            ('this with nothing after the wait', '    m_run = [this]() -> QCoro::Task<> {\n        co_await doLogout();\n'
             '        co_return;\n    };\n'),
            ('a capture\'s name as a member after the wait',
             '    m_run = [count]() -> QCoro::Task<> {\n        auto state = co_await doLogout();\n'
             '        log(state.count);\n    };\n'),
            ('a subscript is not a lambda', '    auto x = values[at](1);\n'),
        ]
        self.assert_passes(cases, lambda body: {'home/page.cpp': page(body)})

    def test_reasons_that_cannot_hold_are_reported(self):
        # a task that reaches the page through a callback or a capture does not touch only copies
        cases = [
            ('a continuation capturing this',
             '    (void)doLogout().then([this] { showFailure(); }); // detached: holds copies only\n',
             'home/page.cpp:7: a detached task\'s callback captures this'),
            ('a callback with a default copy capture',
             '    finish(1, [=] { showFailure(); }); // detached: the root restarts\n',
             'home/page.cpp:7: a detached task\'s callback captures ='),
            ('this under another name',
             '    auto removal = finish(1, [page = this] { page->showFailure(); }); // detached: copies only\n',
             'home/page.cpp:7: a detached task\'s callback captures page = this'),
            ('a coroutine lambda capturing this, called where it stands',
             '    [this]() -> QCoro::Task<> { co_await removeUser(m_id); }(); // detached: copies only\n',
             'home/page.cpp:7: a detached task\'s callback captures this'),
            ('a named coroutine lambda capturing by reference, started detached',
             '    auto run = [&]() -> QCoro::Task<> { co_await removeUser(id); };\n'
             '    (void)run(); // detached: copies only\n',
             'home/page.cpp:8: a detached task\'s callback captures &'),
        ]
        self.assert_reports_one(cases, lambda body: {'home/page.cpp': page(body)})

    def test_continuations_and_reasons_with_copies_only(self):
        code, out = self.check({'home/page.cpp': page('    doLogout().then([page] { page->showFailure(); });\n')})
        self.assertEqual(code, 1, out)
        self.assertIn('home/page.cpp:7: a task dropped: doLogout().then(', out)
        passing = [
            ('a continuation holding a QPointer',
             '    (void)doLogout().then([page] { page->showFailure(); }); // detached: the page by QPointer\n'),
            ('a copy of the object is no reference to it',
             '    finish(1, [*this] { log(); }); // detached: a copy\n'),
            ('a lambda taking this as a parameter',
             '    [](Page* self) -> QCoro::Task<> { co_await self->doLogout(); }(this); // detached: logs only\n'),
        ]
        self.assert_passes(passing, lambda body: {'home/page.cpp': page(body)})

    def test_coroutine_members_connected_as_slots_are_reported(self):
        # Qt drops what a slot returns: the coroutine runs on touching the page, reason or none
        found = 'home/page.cpp:7: the coroutine member doLogout connected as a slot'
        cases = [
            ('connect', '    connect(m_button, &QPushButton::clicked, this, &Page::doLogout);\n', found),
            ('connect over lines, with a reason',
             '    QObject::connect(m_button, &QPushButton::clicked,\n'
             '                     this, &home::Page::doLogout); // detached: copies only\n', found),
            ('a timer', '    QTimer::singleShot(0, this, &Page::doLogout);\n', found),
        ]
        self.assert_reports_one(cases, lambda body: {'home/page.cpp': page(body)})
        plain = '    connect(m_button, &QPushButton::clicked, this, &Page::openRemoveDevice);\n'
        self.assertEqual(self.check({'home/page.cpp': page(plain)}), (0, ''))

    def test_tasks_kept_in_members_are_reported(self):
        # the member looks like ownership, but the task runs on when the holder goes
        holder = ('#pragma once\n#include "home/page.h"\nnamespace home {\nclass Holder\n{\npublic:\n'
                  '    void run();\n\nprivate:\n%s};\n}\n')
        members = [
            ('a task member', '    QCoro::Task<> m_pending;\n', 'home/holder.h:10: a task kept in the member m_pending'),
            ('a member holding tasks',
             '    Q_OBJECT\n    std::vector<QCoro::Task<bool>> m_removals{};\n',
             'home/holder.h:11: a task kept in the member m_removals'),
        ]
        self.assert_reports_one(members, lambda member: {'home/holder.h': holder % member})
        assignments = [
            ('a call kept', '    m_pending = doLogout();\n', 'home/page.cpp:7: a task kept in the member m_pending'),
            ('through this', '    this->m_pending = removeUser("u1");\n',
             'home/page.cpp:7: a task kept in the member m_pending'),
            ('a local moved in', '    auto removal = removeUser("u1");\n    m_removal = std::move(removal);\n',
             'home/page.cpp:8: a task kept in the member m_removal'),
        ]
        self.assert_reports_one(assignments, lambda body: {'home/page.cpp': page(body)})
        passing = [
            ('a member function returning a task, and a callable member',
             holder % '    QCoro::Task<void> refresh(int times);\n    std::function<QCoro::Task<>()> m_next;\n'),
            ('an alias of a task in a class', holder % '    using Job = QCoro::Task<void>;\n'),
        ]
        self.assert_passes(passing, lambda text: {'home/holder.h': text})
        local = '    QCoro::Task<bool> removal;\n    removal = removeUser("u1");\n    co_await std::move(removal);\n'
        self.assertEqual(self.check({'home/page.cpp': page(local)}), (0, ''), 'a local assigned, then awaited')

    def test_task_functions_declared_through_a_trailing_type_or_an_alias(self):
        jobs = ('#pragma once\n#include <QCoro/QCoroTask>\nnamespace jobs {\nusing Job = QCoro::Task<void>;\n'
                'using Check = QCoro::Task<bool>;\ntemplate <class T>\nusing Answer = QCoro::Task<T>;\n'
                'using Remover = std::function<Check(std::string)>;\n'
                'Job refresh();\n[[nodiscard]] static auto reload(int times) -> QCoro::Task<>;\n'
                'Answer<int> count();\nclass Runner\n{\npublic:\n    auto stop() const -> Job;\n'
                '    Remover removeOther;\n};\n}\n')

        def body(text):
            return '#include "jobs/jobs.h"\n\nnamespace jobs {\n\nvoid Runner::go()\n{\n' + text + '}\n\n}\n'
        cases = [
            ('an alias dropped', '    refresh();\n', 'jobs/run.cpp:7: a task dropped: refresh()'),
            ('a trailing type cast away', '    (void)reload(2);\n', 'jobs/run.cpp:7: a task cast away: reload(2)'),
            ('a qualified trailing type dropped', '    jobs::reload(3);\n', 'jobs/run.cpp:7: a task dropped: jobs::reload(3)'),
            ('an alias template dropped', '    count();\n', 'jobs/run.cpp:7: a task dropped: count()'),
            ('a member with a trailing alias dropped', '    this->stop();\n',
             'jobs/run.cpp:7: a task dropped: this->stop()'),
            ('a callable through an alias', '    removeOther("u1");\n',
             'jobs/run.cpp:7: a task dropped: removeOther("u1")'),
            ('an alias in a local left alone', '    Job job = refresh();\n',
             'jobs/run.cpp:7: a task left in the local job'),
            ('an alias kept in a member', '    m_job = jobs::refresh();\n',
             'jobs/run.cpp:7: a task kept in the member m_job'),
        ]
        self.assert_reports_one(cases, lambda text: {'jobs/jobs.h': jobs, 'jobs/run.cpp': body(text)})
        awaited = '    co_await refresh();\n    co_await reload(1);\n    (void)co_await count();\n'
        self.assertEqual(self.check({'jobs/jobs.h': jobs, 'jobs/run.cpp': body(awaited)}), (0, ''))

    def test_names_resolve_through_the_includes(self):
        other = 'namespace kit {\nint finish(int code, int more);\n}\n'
        unrelated = '#include "kit/kit.h"\n\nvoid run()\n{\n    finish(1, 2);\n    (void)finish(1, 2);\n}\n'
        code, out = self.check({'kit/kit.h': other, 'kit/run.cpp': unrelated})
        self.assertEqual((code, out), (0, ''), 'a file that does not see the task declaration')
        both = '#include "home/page.h"\n#include "kit/kit.h"\n\nvoid run()\n{\n    (void)finish(1, 2);\n}\n'
        code, out = self.check({'kit/kit.h': other, 'kit/both.cpp': both})
        self.assertEqual((code, out), (0, ''), 'an ambiguous name is left to the compiler')


if __name__ == '__main__':
    unittest.main()
