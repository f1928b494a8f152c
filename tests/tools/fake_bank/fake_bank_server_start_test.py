#!/usr/bin/env python3
"""The fake bank program as the run script starts it (a port of its own, the device confirming
by itself): until a device request comes it says nothing on standard output, so that the
script's own line about it is the first the user reads. By hand (no --auto-confirm) it still
tells the address it listens on, which may be any free port."""
import os
import signal
import socket
import subprocess
import sys
import time
import unittest

SERVER = sys.argv.pop(1) if len(sys.argv) > 1 else None


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def await_listening(process, port):
    # a generous limit: on a busy machine a program built with the sanitizers takes long to start
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        try:
            # as the run script probes it: a connection opened and closed again
            with socket.create_connection(('127.0.0.1', port), timeout=1):
                return
        except OSError:
            if process.poll() is not None:
                raise AssertionError('the fake bank ended before it listened')
            time.sleep(0.02)
    raise AssertionError('the fake bank did not listen')


class FakeBankServerStartTest(unittest.TestCase):
    def start(self, *args):
        port = free_port()
        process = subprocess.Popen([SERVER, '--port', str(port), *args], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill())
        await_listening(process, port)
        return process, port

    def test_started_for_the_demo_it_prints_nothing_of_its_own_address(self):
        process, _ = self.start('--auto-confirm')
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=30)
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(out, '')

    def test_by_hand_it_tells_where_it_listens(self):
        process, port = self.start()
        out, err = process.communicate('quit\n', timeout=30)
        self.assertEqual(process.returncode, 0, err)
        self.assertEqual(out, f'http://127.0.0.1:{port}/login\n')


if __name__ == '__main__':
    if not SERVER or not os.access(SERVER, os.X_OK):
        sys.exit('usage: fake_bank_server_start_test.py <fake_bank_server program>')
    unittest.main()
