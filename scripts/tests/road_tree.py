"""For the tests of the source checks: a check run on a small tree that holds one file whose
one function, Road::act, has the body given (its first line is the file's line 4), and the
check's outcome held against the fault expected."""
import pathlib
import subprocess
import sys
import tempfile


def run_check(check, source, body):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / source).parent.mkdir(parents=True, exist_ok=True)
        (root / source).write_text(f"// a road\nvoid Road::act()\n{{\n{body}}}\n", encoding="utf-8")
        return subprocess.run([sys.executable, str(check), str(root)], capture_output=True, text=True, timeout=60)


def assert_outcome(test, run, fault_start):
    """fault_start: how the report must begin; None where the tree passes."""
    if fault_start is None:
        test.assertEqual(run.returncode, 0, run.stdout)
        test.assertEqual(run.stdout, "")
    else:
        test.assertEqual(run.returncode, 1)
        test.assertTrue(run.stdout.startswith(fault_start), run.stdout)
