#!/usr/bin/env python3
"""check-data-set-gate on small trees: a road that removes or replaces files without the gate
fails with the file and line named; one that holds the gate first, or says why its files are
no data set's, passes."""
import pathlib
import unittest

from road_tree import assert_outcome, run_check

CHECK = pathlib.Path(__file__).resolve().parent.parent / "check-data-set-gate"

# (name, file, body of a function, passes)
CASES = [
    ("a data folder removed without the gate", "selection/Road.cpp",
     "    dm().RmDir(folder, ConnectMode, false);\n", False),
    ("the server's FDEL on a database", "core/Road.cpp",
     '    d.ServerFileOperation(QStringLiteral("FDEL"), database, QString());\n', False),
    ("the server's FCOPY over a database", "dbupdate/Road.cpp",
     '    d.FileManFileOperation(QStringLiteral("FCOPY"), copy, database);\n', False),
    ("a restore over a live database", "exchange/relay/Road.cpp",
     "    d.RestoreFDB(3, QString(), database, backup, true);\n", False),
    ("a folder removed by the folder helper", "app/Road.cpp",
     "    fnRemoveDirectory(folder, false, true);\n", False),
    ("the removal under the gate", "selection/Road.cpp",
     "    DataSetGate gate(list, rec, {folder});\n    if (gate.Take() != DataSetGate::Refusal::None)\n"
     "        return;\n    dm().RmDir(folder, ConnectMode, false);\n", True),
    ("a run's work file, said so", "core/Road.cpp",
     "    // gate: this run's work file\n    dm().FDel(work, ConnectMode, false);\n", True),
    ("the restore worker set to restore", "selection/Road.cpp",
     "    TBackupRestoreThread worker(true);\n    worker.Mode = 1;\n", False),
    ("the restore worker set to back up", "selection/Road.cpp",
     "    TBackupRestoreThread worker(true);\n    worker.Mode = 0;\n", True),
    ("a test's own clean-up", "selection/tests/RoadTest.cpp",
     "    dm().RmDir(folder, ConnectMode, false);\n", True),
]


class CheckDataSetGateTest(unittest.TestCase):
    def test_cases(self):
        for name, source, body, passes in CASES:
            with self.subTest(name):
                last = 3 + body.count("\n")  # the body's last line is the road
                assert_outcome(self, run_check(CHECK, source, body),
                               None if passes else f"{source}:{last}: removes or replaces files outside the data-set gate")

    def test_a_gate_in_another_function_does_not_cover(self):
        run = run_check(CHECK, "selection/Road.cpp",
                          "    DataSetGate gate(list, rec, {folder});\n}\n\nvoid Road::other()\n{\n"
                          "    dm().RmDir(folder, ConnectMode, false);\n")
        self.assertEqual(run.returncode, 1)
        self.assertIn("selection/Road.cpp:9:", run.stdout)


if __name__ == "__main__":
    unittest.main()
