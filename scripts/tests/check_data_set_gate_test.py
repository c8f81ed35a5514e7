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
    ("a gate only named in a comment", "selection/Road.cpp",
     "    // the DataSetGate is not needed here\n    dm().RmDir(folder, ConnectMode, false);\n", False),
    ("a run's work file, said so", "core/Road.cpp",
     "    // gate: this run's work file\n    dm().FDel(work, ConnectMode, false);\n", True),
    ("the restore worker set to restore", "selection/Road.cpp",
     "    TBackupRestoreThread worker(true);\n    worker.Mode = 1;\n", False),
    ("the restore worker set to back up", "selection/Road.cpp",
     "    TBackupRestoreThread worker(true);\n    worker.Mode = 0;\n", True),
    ("a test's own clean-up", "selection/tests/RoadTest.cpp",
     "    dm().RmDir(folder, ConnectMode, false);\n", True),
    # The other ways of removing, replacing or renaming files.
    ("a database removed by Qt", "selection/Road.cpp",
     "    QFile::remove(JoinPath(folder, DataDbFileName));\n", False),
    ("a data folder renamed by the system", "core/Road.cpp",
     "    ::rename(QFile::encodeName(folder).constData(), aside.constData());\n", False),
    ("a database removed by the system", "exchange/Road.cpp",
     "    ::unlinkat(dirFd, \"qxacc.fdb\", 0);\n", False),
    ("a data folder removed by the standard library", "app/Road.cpp",
     "    std::filesystem::remove_all(folder.toStdString());\n", False),
    ("a data folder renamed through a folder object", "selection/Road.cpp",
     "    QDir parent(root);\n    parent.rename(folder, aside);\n", False),
    ("a database removed through a file object", "linkage/Road.cpp",
     "    QFile database(JoinPath(folder, DataDbFileName));\n    database.remove();\n", False),
    ("a copy onto a database", "ui/Road.cpp",
     "    fnCopyFile(copy, JoinPath(folder, DataDbFileName));\n", False),
    ("a database written whole over its name", "exchange/Road.cpp",
     "    QSaveFile file(JoinPath(folder, DataDbFileName));\n", False),
    ("a data folder swapped for a staging one", "selection/Road.cpp",
     "    DataFolderReplace replace(folder);\n", False),
    ("a database dropped", "core/Road.cpp",
     "    db.DropDatabase();\n", False),
    ("a restore told to write over the database", "core/Road.cpp",
     "    services.Restore(backup, database, {.replace = true});\n", False),
    ("gbak told to write over the database", "dbupdate/Road.cpp",
     '    args << QStringLiteral("-rep") << backup << database;\n', False),
    ("the server's folder removal by its mode", "core/Road.cpp",
     '    q.Bind({{"MODE", QStringLiteral("RMDIR")}, {"FILEPATH1", folder}});\n', False),
    ("the server's file routine called by its statement", "core/Road.cpp",
     '    FbQuery q(tr, QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)"));\n', False),
    ("a file written onto the server", "selection/Road.cpp",
     "    SendFileToServer(token, copy, database);\n", False),
    ("the server's file removal by its mode in another case", "selection/Road.cpp",
     '    d.ServerFileOperation(QStringLiteral("FDel"), database, QString());\n', False),
    ("the server's file routine given a mode from elsewhere", "core/Road.cpp",
     "    d.ServerFileOperation(mode, database, QString());\n", False),
    ("a database removed through a file object made for the call", "exchange/Road.cpp",
     "    QFile(JoinPath(folder, DataDbFileName)).remove();\n", False),
    ("a database cut through a file object", "core/Road.cpp",
     "    QFile database(JoinPath(folder, DataDbFileName));\n    database.open(QIODevice::ReadWrite);\n"
     "    database.resize(0);\n", False),
    ("a database removed by the standard library's remove", "app/Road.cpp",
     "    std::remove(QFile::encodeName(database).constData());\n", False),
    ("a database removed by the system without the scope operator", "linkage/Road.cpp",
     "    unlink(QFile::encodeName(database).constData());\n", False),
    ("a file cut short at a marker", "core/Road.cpp",
     "    fnCutFileAtMarker(database, marker, tail, true);\n", False),
    ("a removal in a header's inline function", "core/Road.h",
     "    dm().RmDir(folder, ConnectMode, false);\n", False),
    ("a removal after the gate's block closed", "selection/Road.cpp",
     "    {\n        DataSetGate gate(list, rec, {folder});\n        if (gate.Take() != DataSetGate::Refusal::None)\n"
     "            return;\n    }\n    dm().RmDir(folder, ConnectMode, false);\n", False),
    ("a removal in a block inside the gate's", "selection/Road.cpp",
     "    DataSetGate gate(list, rec, {folder});\n    if (gate.Take() != DataSetGate::Refusal::None) {\n"
     "        return;\n    } else if (folderThere) {\n        dm().RmDir(folder, ConnectMode, false);\n    }\n", True),
    # Calls of the same names that touch no file, and files that are no data set's.
    ("the server's file routine asked only whether a file is there", "core/Road.cpp",
     '    d.ServerFileOperation(QStringLiteral("FEXIST"), database, QString());\n', True),
    ("the routines' declarations in a header", "core/Road.h",
     "    bool FDel(const QString& file, int mode, bool toRecycleBin);\n"
     "    bool ServerFileOperation(const QString& mode, const QString& path1, const QString& path2);\n", True),
    ("a string's and a list's removals", "selection/Road.cpp",
     "    QString name = folder;\n    name.remove(0, 1);\n"
     "    names.erase(std::remove(names.begin(), names.end(), name), names.end());\n", True),
    ("the server routine's own declaration", "core/Road.cpp",
     '    FbQuery create(tr, QStringLiteral("CREATE PROCEDURE FILEOPERATION ("));\n', True),
    ("a file whose one job is a run's own files", "core/ShareClaim.cpp",
     "    ::unlinkat(dirFd, kClaimName, 0);\n", True),
    ("a log the operator saves, said so", "exchange/cashbook/TCashBookLoaderBox.cpp",
     "    // gate: the processing log the operator saves\n    QSaveFile file(path);\n", True),
    ("the same line unmarked", "exchange/cashbook/TCashBookLoaderBox.cpp",
     "    QSaveFile file(path);\n", False),
    ("a mark two lines above", "core/Road.cpp",
     "    // gate: a gone run's half restore beside the set\n    if (standAlone)\n        QFile::remove(work);\n", True),
    ("a mark three lines above", "core/Road.cpp",
     "    // gate: a gone run's half restore beside the set\n    for (const QString& file : files)\n"
     "        if (standAlone)\n            QFile::remove(file);\n", False),
    # A mark says why: one that is empty or only names a gate holds nothing.
    ("a mark with no reason", "core/Road.cpp",
     "    // gate:\n    dm().FDel(database, ConnectMode, false);\n", False),
    ("a mark that only names a gate", "core/Road.cpp",
     "    // gate: DataSetGate\n    dm().FDel(database, ConnectMode, false);\n", False),
    ("a mark that only names the gates", "selection/Road.cpp",
     "    // gate: (DataSetGate, SharedAreaGate)\n    CopyDataFile(copy, database, ConnectMode);\n", False),
    ("a mark that names the hold that covers the line", "selection/Road.cpp",
     "    // gate: rebuild() holds the shared area's database shut down (SharedAreaGate)\n"
     "    CopyDataFile(copy, database, ConnectMode);\n", True),
    ("a mark in Japanese", "core/Road.cpp",
     "    // gate: この処理の作業ファイル\n    dm().FDel(work, ConnectMode, false);\n", True),
    ("another copy over the database in a file with a line not yet routed", "selection/TDataSyosaiInfoBoxRebuild.cpp",
     "    CopyDataFile(copy, database, ConnectMode);\n", False),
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
