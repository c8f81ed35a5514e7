#!/usr/bin/env python3
"""check-data-set-gate on small trees: a road that removes or replaces files without the gate
fails with the file and line named; one that holds the gate first, or says why its files are
no data set's, passes."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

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
    def run_on(self, source, body):
        with tempfile.TemporaryDirectory() as folder:
            root = pathlib.Path(folder)
            (root / source).parent.mkdir(parents=True, exist_ok=True)
            (root / source).write_text(f"// a road\nvoid Road::act()\n{{\n{body}}}\n", encoding="utf-8")
            return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True, text=True, timeout=60)

    def test_cases(self):
        for name, source, body, passes in CASES:
            with self.subTest(name):
                run = self.run_on(source, body)
                if passes:
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertEqual(run.stdout, "")
                else:
                    self.assertEqual(run.returncode, 1)
                    last = 3 + body.count("\n")  # the body's last line is the road
                    self.assertTrue(run.stdout.startswith(f"{source}:{last}: removes or replaces files outside the data-set gate"),
                                    run.stdout)

    def test_a_gate_in_another_function_does_not_cover(self):
        run = self.run_on("selection/Road.cpp",
                          "    DataSetGate gate(list, rec, {folder});\n}\n\nvoid Road::other()\n{\n"
                          "    dm().RmDir(folder, ConnectMode, false);\n")
        self.assertEqual(run.returncode, 1)
        self.assertIn("selection/Road.cpp:9:", run.stdout)


if __name__ == "__main__":
    unittest.main()
