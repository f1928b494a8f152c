#!/usr/bin/env python3
"""The run script's start of a built tree: the build says nothing unless it builds or fails.

Each case lays out a copy of the run scripts beside a made-up configured tree, with a
`cmake` on the PATH that prints what ninja would and exits as told, and `true`-like
stand-ins for the application and the token mode's identity stub."""
import os
import shutil
import stat
import subprocess
import tempfile
import textwrap
import unittest

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..'))

# ninja writes a progress prefix before the check of the globbed folders when its output is a pipe
NO_OP = '[0/2] Re-checking globbed directories...\nninja: no work to do.\n'
BUILDS = 'Re-checking globbed directories...\n[1/2] Building CXX object app/main.cpp.o\n[2/2] Linking CXX executable app/corvane_authenticator\n'
FAILS = '[1/2] Building CXX object app/main.cpp.o\nFAILED: app/main.cpp.o\napp/main.cpp:1:1: error: expected expression\nninja: build stopped: subcommand failed.\n'


def write(path, text, executable=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    if executable:
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class RunScriptTest(unittest.TestCase):
    def run_script(self, mode, config, build_output, build_status):
        with tempfile.TemporaryDirectory() as root:
            shutil.copytree(os.path.join(ROOT, 'scripts'), os.path.join(root, 'scripts'))
            # A configured tree of this mode, and a configuration with no demo server to start.
            write(os.path.join(root, 'build', 'build.ninja'), '')
            write(os.path.join(root, 'build', 'CMakeCache.txt'),
                  f'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\nCORVANE_ASSET_CONFIG:STRING={config}\n')
            write(os.path.join(root, 'assets', 'config', config, 'feature_config.json'),
                  '{"localStorageDir": "Scratch", "logsStorageDir": "ScratchLogs"}\n')
            bin_dir = os.path.join(root, 'bin')
            write(os.path.join(bin_dir, 'cmake'),
                  f'#!/bin/sh\nprintf %s "$CMAKE_SAYS"\nexit {build_status}\n', executable=True)
            started = os.path.join(root, 'started')
            write(os.path.join(bin_dir, 'app'), f'#!/bin/sh\ntouch {started}\n', executable=True)
            # token mode: an identity stub that says where it listens, and a token for the user
            write(os.path.join(root, 'build', 'tools', 'token_identity_stub', 'token_identity_server'),
                  '#!/bin/sh\n[ "$1" = --token ] && { echo token; exit 0; }\necho listening\nexec sleep 30\n',
                  executable=True)
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ['PATH'], CMAKE_SAYS=build_output,
                       CORVANE_RUN_APP=os.path.join(bin_dir, 'app'), XDG_DATA_HOME=os.path.join(root, 'data'),
                       XDG_RUNTIME_DIR=os.path.join(root, 'run'))
            run = subprocess.run(['bash', os.path.join(root, 'scripts', 'run.sh'), mode], env=env,
                                 capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=60)
            output = (run.stdout + run.stderr).replace('identity stub: listening\n', '')
            return run.returncode, output, os.path.exists(started)

    def test_the_build_speaks_only_when_it_builds_or_fails(self):
        cases = [
            # mode, configuration, what ninja says, its exit, shown, the application started
            ('pin', 'zelmor', NO_OP, 0, '', True),
            ('pin', 'zelmor', BUILDS, 0, '[2/2] Linking CXX executable app/corvane_authenticator\n', True),
            ('pin', 'zelmor', FAILS, 1, 'error: expected expression', False),
            ('token', 'token', NO_OP, 0, '', True),
            ('token', 'token', FAILS, 1, 'error: expected expression', False),
        ]
        for mode, config, says, status, shown, starts in cases:
            with self.subTest(mode=mode, says=says.splitlines()[-1]):
                code, output, started = self.run_script(mode, config, says, status)
                if shown:
                    self.assertIn(shown, output)
                    self.assertNotIn('Re-checking globbed directories', output)
                else:
                    self.assertEqual(output, '')
                self.assertEqual(code == 0, starts, output)
                self.assertEqual(started, starts, output)

    def run_caller(self, caller, build_output, build_status):
        """A script that sources quiet_build.sh and runs `caller`, with a `cmake` as in run_script."""
        with tempfile.TemporaryDirectory() as root:
            bin_dir = os.path.join(root, 'bin')
            write(os.path.join(bin_dir, 'cmake'), f'#!/bin/sh\nprintf %s "$CMAKE_SAYS"\nexit {build_status}\n',
                  executable=True)
            write(os.path.join(root, 'caller.sh'), f'source {ROOT}/scripts/quiet_build.sh\n{caller}')
            env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ['PATH'], CMAKE_SAYS=build_output)
            run = subprocess.run(['bash', os.path.join(root, 'caller.sh')], env=env, capture_output=True,
                                 text=True, stdin=subprocess.DEVNULL, timeout=60)
            return run.stdout.replace(build_output, ''), run.returncode

    def test_the_build_status_reaches_the_caller_whatever_its_shell_options(self):
        # the build's own status, not its output filter's: a caller without pipefail, or one
        # that tests the build in an `if`, does not go on after a failure
        cases = [
            # the caller, what it prints after the build's output and its exit, when the build fails; when it works
            ('set -euo pipefail\nbuild_quietly app\necho went on\n', ('', 3), ('went on\n', 0)),
            ('set -e\nbuild_quietly app\necho went on\n', ('', 3), ('went on\n', 0)),
            ('build_quietly app\necho "status $?"\n', ('status 3\n', 0), ('status 0\n', 0)),
            ('if build_quietly app; then echo built; else echo "failed $?"; fi\n', ('failed 3\n', 0), ('built\n', 0)),
            ('set -e\nif ! build_quietly app; then echo failed; exit 4; fi\necho went on\n', ('failed\n', 4),
             ('went on\n', 0)),
            ('set -e\nbuild_quietly app && echo built\necho went on\n', ('went on\n', 0), ('built\nwent on\n', 0)),
        ]
        for caller, failed, built in cases:
            with self.subTest(caller=caller):
                self.assertEqual(self.run_caller(caller, FAILS, 3), failed)
                self.assertEqual(self.run_caller(caller, NO_OP, 0), built)

if __name__ == '__main__':
    unittest.main()
