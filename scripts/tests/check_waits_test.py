#!/usr/bin/env python3
"""check-waits on small trees: a window run with exec() or a processEvents() outside a held
WaitModality fails with the file and line named, and so does a wait on a lock or a peer with no
bound; the same under a WaitModality, with a bound, or with a "wait:" reason passes."""
import pathlib
import unittest

from road_tree import assert_outcome, run_check

CHECK = pathlib.Path(__file__).resolve().parent.parent / "check-waits"
INPUT = "takes the operator's input outside a held WaitModality"
UNBOUNDED = "waits on a lock or a peer without a bound"

# (name, file, body of a function, the fault or None)
CASES = [
    ("a dialog run with exec() outside a wait", "selection/Road.cpp",
     "    dialog.exec();\n", INPUT),
    ("a menu run with exec()", "ui/Road.cpp",
     "    m_menu->exec(QCursor::pos());\n", INPUT),
    ("processEvents() during work", "exchange/Road.cpp",
     "    QCoreApplication::processEvents();\n", INPUT),
    ("an event loop run during work", "core/Road.cpp",
     "    loop.exec();\n", INPUT),
    ("a dialog run under a held WaitModality", "print/Road.cpp",
     "    const WaitModality wait(&dialog);\n    dialog.exec();\n", None),
    ("a box that is the operator's own step, said so", "app/Road.cpp",
     "    // wait: the operator's own choice; no work waits\n    box.exec();\n", None),
    ("a blocking flock", "core/Road.cpp",
     "    ::flock(fd, LOCK_EX);\n", UNBOUNDED),
    ("a flock that may block", "core/Road.cpp",
     "    ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB));\n", UNBOUNDED),
    ("a flock that does not wait", "core/Road.cpp",
     "    ::flock(fd, LOCK_EX | LOCK_NB);\n", None),
    ("a process waited for without a bound", "dbupdate/Road.cpp",
     "    child.waitForFinished(-1);\n", UNBOUNDED),
    ("a socket read without a bound", "platform/Road.cpp",
     "    socket.waitForReadyRead(-1);\n", UNBOUNDED),
    ("a thread waited for with no bound", "platform/Road.cpp",
     "    m_thread->wait();\n", UNBOUNDED),
    ("a thread joined", "app/Road.cpp",
     "    pthread_join(thread, nullptr);\n", UNBOUNDED),
    ("a thread waited for within a bound", "platform/Road.cpp",
     "    m_thread->wait(5000);\n", None),
    ("a join whose bound is said", "platform/Road.cpp",
     "    // wait: the thread, told to stop, waits on nothing else\n    m_thread.join();\n", None),
    ("a test's own wait", "selection/tests/RoadTest.cpp",
     "    dialog.exec();\n    child.waitForFinished(-1);\n", None),
]


class CheckWaitsTest(unittest.TestCase):
    def test_cases(self):
        for name, source, body, fault in CASES:
            with self.subTest(name):
                assert_outcome(self, run_check(CHECK, source, body), fault and f"{source}:4: {fault}")

    def test_a_wait_in_another_function_does_not_cover(self):
        run = run_check(CHECK, "selection/Road.cpp",
                          "    const WaitModality wait;\n}\n\nvoid Road::other()\n{\n    dialog.exec();\n")
        self.assertEqual(run.returncode, 1)
        self.assertIn(f"selection/Road.cpp:9: {INPUT}", run.stdout)


if __name__ == "__main__":
    unittest.main()
