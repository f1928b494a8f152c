#!/usr/bin/env python3
"""The three demo servers (the token sign-in's identity stub, the identity-server stub of the
server-driven mode, the fake bank) started as the run scripts start them, on a fixed port: one
stopped while a browser still holds a connection to it (a page loaded over a kept-alive
connection, a connection opened and not used yet) starts again on that port at once, as the
README's stop-and-restart demo does, and answers there; and a second one started while the first
runs stops at once (the run scripts' "another ./scripts/run.sh holds that port") instead of
sharing the port and taking part of the first one's connections."""
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAMS = sys.argv[1:4]
del sys.argv[1:4]


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def connect(port):
    return socket.create_connection(('127.0.0.1', port), timeout=5)


def answer_of(connection, path):
    """Sends one GET over the connection, keeping it open, and reads the answer's status line and
    headers (the body stays unread: the connection is held as a browser holds it)."""
    connection.sendall(b'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n' % path.encode())
    received = b''
    while b'\r\n\r\n' not in received:
        chunk = connection.recv(4096)
        if not chunk:
            break
        received += chunk
    return received.split(b'\r\n', 1)[0].decode(errors='replace')


class DemoServersRestartTest(unittest.TestCase):
    # how each is started on `port`, and a page it serves
    SERVERS = [
        ('token identity stub', lambda port: [PROGRAMS[0], str(port)], '/'),
        ('identity-server stub', lambda port: [PROGRAMS[1], str(port)], '/'),
        ('fake bank', lambda port: [PROGRAMS[2], '--port', str(port), '--auto-confirm'], '/login'),
    ]

    def start(self, command):
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.addCleanup(lambda: process.poll() is None and process.kill() is None and process.wait())
        return process

    def await_listening(self, process, port):
        # a generous limit: on a busy machine a program built with the sanitizers takes long to start
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            try:
                connect(port).close()
                return
            except OSError:
                if process.poll() is not None:
                    self.fail('it ended before it listened: ' + process.stderr.read().strip())
                time.sleep(0.02)
        self.fail('it did not listen on %d' % port)

    def stop(self, process):
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.fail('it did not stop on SIGTERM while a connection was open')
        self.assertEqual(process.returncode, 0, process.stderr.read())

    def test_each_starts_again_at_once_after_a_stop_with_connections_open(self):
        for name, command, path in self.SERVERS:
            with self.subTest(name):
                port = free_port()
                first = self.start(command(port))
                self.await_listening(first, port)
                used = connect(port)
                self.addCleanup(used.close)
                self.assertRegex(answer_of(used, path), r'^HTTP/1\.1 \d{3}')
                idle = connect(port)
                self.addCleanup(idle.close)
                self.stop(first)
                # the connections stay open on this side, as a browser's kept-alive ones do
                second = self.start(command(port))
                self.await_listening(second, port)
                again = connect(port)
                self.addCleanup(again.close)
                self.assertRegex(answer_of(again, path), r'^HTTP/1\.1 \d{3}')
                self.stop(second)

    def test_a_second_one_on_the_port_of_a_running_one_does_not_start(self):
        for name, command, path in self.SERVERS:
            with self.subTest(name):
                port = free_port()
                first = self.start(command(port))
                self.await_listening(first, port)
                second = self.start(command(port))
                try:
                    second.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    self.fail('a second one listens beside the first')
                self.assertNotEqual(second.returncode, 0)
                self.assertTrue(second.stderr.read().strip(), 'it says why it stopped')
                for _ in range(20):  # the kernel would hand a share of these to a second one
                    with connect(port) as connection:
                        self.assertRegex(answer_of(connection, path), r'^HTTP/1\.1 \d{3}')
                self.stop(first)

    def test_a_stopped_identity_stub_leaves_the_token_file_of_the_one_started_after_it(self):
        """A quick stop and start: the stub that stops removes the control-token file only while it
        still holds its own token; the one started after it has written its token there, which the
        README's control command reads. (The other two servers write no file.)"""
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        os.chmod(folder, 0o700)
        token_file = os.path.join(folder, 'corvane-identity-stub.token')

        def started():
            port = free_port()
            process = subprocess.Popen([PROGRAMS[1], str(port), '--control-token-file', token_file],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.addCleanup(process.stderr.close)
            self.addCleanup(process.stdout.close)
            self.addCleanup(lambda: process.poll() is None and process.kill() is None and process.wait())
            process.stdout.readline()  # its address, printed once the token file is written
            token = process.stdout.readline().strip().removeprefix('control token: ')
            self.await_listening(process, port)
            return process, token

        def token_in_file():
            with open(token_file) as f:
                return f.read().strip()

        first, _ = started()
        second, second_token = started()  # the new start, before the old one has ended
        self.assertEqual(token_in_file(), second_token)
        self.stop(first)
        self.assertTrue(os.path.exists(token_file), 'the stopped stub removed the running one\'s token')
        self.assertEqual(token_in_file(), second_token)
        self.stop(second)
        self.assertFalse(os.path.exists(token_file), 'the last one leaves no token behind')


if __name__ == '__main__':
    if len(PROGRAMS) != 3 or not all(os.access(p, os.X_OK) for p in PROGRAMS):
        sys.exit('usage: demo_servers_restart_test.py <token_identity_server> <identity_server> <fake_bank_server>')
    unittest.main()
