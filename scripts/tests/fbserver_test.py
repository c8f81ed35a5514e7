#!/usr/bin/env python3
"""scripts/fbserver when the port it chose earlier has been taken by another process since: the
server is started on a fresh port, the environment it writes names that port, and stop ends it.
The server it starts listens on the loopback address only.

    fbserver_test.py <build folder>   (its Firebird root, build/fbroot, made by the build)
"""
import os
import pathlib
import socket
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parent.parent / "fbserver"
BUILD = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "build").resolve()


class TakenPortTest(unittest.TestCase):
    def test_a_taken_port_is_replaced(self):
        with tempfile.TemporaryDirectory(dir=BUILD) as folder, socket.socket() as holder:
            state = pathlib.Path(folder, "state")
            lock = pathlib.Path(folder, "lock")
            state.mkdir()
            lock.mkdir()
            # Another process listens on the port the state folder keeps.
            holder.bind(("127.0.0.1", 0))
            holder.listen()
            taken = holder.getsockname()[1]
            (state / "port").write_text(f"{taken}\n")
            start = subprocess.run([str(SCRIPT), "start", str(state), str(BUILD / "fbroot"), str(lock)],
                                   capture_output=True, text=True, timeout=300)
            try:
                self.assertEqual(start.returncode, 0, start.stderr)
                port = int((state / "port").read_text())
                self.assertNotEqual(port, taken)
                env = (state / "env").read_text()
                self.assertIn(f"QX_FB_HOST=127.0.0.1/{port}\n", env)
                self.assertEqual(oct(os.stat(state / "env").st_mode & 0o777), "0o600")
                self.assertIn(f"did not start on port {taken}; trying a fresh port",
                              (state / "server.log").read_text())
                # The server begun on the fresh port answers there.
                with socket.create_connection(("127.0.0.1", port), timeout=10):
                    pass
            finally:
                stop = subprocess.run([str(SCRIPT), "stop", str(state)], capture_output=True, text=True, timeout=120)
            self.assertEqual(stop.returncode, 0, stop.stderr)
            self.assertFalse((state / "pid").exists())


def listening_addresses(port):
    """The local addresses of the sockets listening on the port (hex, as /proc/net lists them)."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as lines:
            next(lines)
            for line in lines:
                fields = line.split()
                address, hex_port = fields[1].rsplit(":", 1)
                if fields[3] == "0A" and int(hex_port, 16) == port:
                    found.append(address)
    return found


class LoopbackTest(unittest.TestCase):
    def test_the_server_listens_on_loopback_only(self):
        with tempfile.TemporaryDirectory(dir=BUILD) as folder:
            state = pathlib.Path(folder, "state")
            lock = pathlib.Path(folder, "lock")
            state.mkdir()
            lock.mkdir()
            start = subprocess.run([str(SCRIPT), "start", str(state), str(BUILD / "fbroot"), str(lock)],
                                   capture_output=True, text=True, timeout=300)
            try:
                self.assertEqual(start.returncode, 0, start.stderr)
                port = int((state / "port").read_text())
                self.assertEqual(listening_addresses(port), ["0100007F"])  # 127.0.0.1, nothing else
            finally:
                stop = subprocess.run([str(SCRIPT), "stop", str(state)], capture_output=True, text=True, timeout=120)
            self.assertEqual(stop.returncode, 0, stop.stderr)


if __name__ == "__main__":
    unittest.main()
