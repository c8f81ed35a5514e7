#!/usr/bin/env python3
"""check-layers on small trees: an include that reaches up fails with the file and
line named, one that reaches down or sideways into test support passes."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECK = pathlib.Path(__file__).resolve().parent.parent / "check-layers"

# (name, including file, included file, passes)
CASES = [
    ("a top folder reaching up", "core/A.cpp", "ui/B.h", False),
    ("a top folder reaching down", "ui/A.cpp", "core/B.h", True),
    ("a subfolder reaching up", "exchange/cashbook/A.cpp", "exchange/datatusin/B.h", False),
    ("a subfolder reaching sideways", "exchange/relay/A.cpp", "exchange/cloud/B.h", False),
    ("a subfolder reaching the folder's own files", "exchange/relay/A.cpp", "exchange/ExchangeModules.h", False),
    ("a subfolder's test reaching up", "exchange/cashbook/tests/T.cpp", "exchange/datatusin/tests/F.h", False),
    ("a subfolder reaching down", "exchange/datatusin/A.cpp", "exchange/relay/B.h", True),
    ("a subfolder reaching the shared helpers", "exchange/cloud/A.cpp", "exchange/common/B.h", True),
    ("a subfolder reaching the folders below exchange", "exchange/journal/A.cpp", "selection/B.h", True),
    ("the folder's own files over its subfolders", "exchange/A.cpp", "exchange/webmenu/B.h", True),
    ("a subfolder's test reaching the test support", "exchange/relay/tests/T.cpp", "tools/testsupport/S.h", True),
    ("a top folder reaching a subfolder above it", "selection/A.cpp", "exchange/common/B.h", False),
]


class CheckLayersTest(unittest.TestCase):
    def test_cases(self):
        for name, source, target, passes in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                for path, text in ((target, "#pragma once\n"),
                                   (source, f'// first line\n#include "{target}"\n')):
                    (root / path).parent.mkdir(parents=True, exist_ok=True)
                    (root / path).write_text(text, encoding="utf-8")
                run = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True,
                                     text=True, timeout=60)
                if passes:
                    self.assertEqual(run.returncode, 0, run.stdout)
                    self.assertEqual(run.stdout, "")
                else:
                    self.assertEqual(run.returncode, 1)
                    self.assertEqual(run.stdout, f"{source}:2: includes {target} from a layer above\n")

    def test_subfolder_without_a_row(self):
        # (name, file, passes): a new subfolder of exchange/ has no row and fails, whatever it
        # includes; a subfolder of a folder without subfolder rows is that folder's own.
        for name, source, passes in [
            ("a new subfolder of exchange", "exchange/newpart/A.cpp", False),
            ("a new subfolder's tests", "exchange/newpart/tests/T.cpp", False),
            ("exchange's own tests", "exchange/tests/T.cpp", True),
            ("a subfolder of a row's own subfolder", "exchange/relay/tls/A.cpp", True),
            ("a subfolder of platform", "platform/newlib/A.cpp", True),
        ]:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                root = pathlib.Path(folder)
                (root / source).parent.mkdir(parents=True, exist_ok=True)
                (root / source).write_text('#include "platform/B.h"\n', encoding="utf-8")
                (root / "platform").mkdir(exist_ok=True)
                (root / "platform/B.h").write_text("#pragma once\n", encoding="utf-8")
                run = subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True,
                                     text=True, timeout=60)
                if passes:
                    self.assertEqual((run.returncode, run.stdout), (0, ""))
                else:
                    folder_name = "/".join(pathlib.PurePath(source).parts[:2])
                    self.assertEqual(run.returncode, 1)
                    self.assertEqual(run.stdout, f"{source}: {folder_name} has no row in check-layers\n")


if __name__ == "__main__":
    unittest.main()
