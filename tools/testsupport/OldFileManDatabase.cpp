/*
 * Writes the embedded SQL to a temporary file and has the fixture build the database at the path
 * from it.
 */
#include "tools/testsupport/OldFileManDatabase.h"

#include <QTemporaryFile>

#include <stdexcept>

#include "tools/fixture/Fixture.h"

namespace {

const char kOldFileManScript[] = R"(SET SQL DIALECT 3;
SET AUTODDL ON;

CREATE TABLE FILETRANS (
  CONTENT_ID  VARCHAR(30) NOT NULL,
  CONTENT     BLOB SUB_TYPE 0,
  CONSTRAINT PK_FILETRANS PRIMARY KEY (CONTENT_ID)
);

CREATE FUNCTION SP_FILETOBLOB (
  FILEPATH  VARCHAR(1024) CHARACTER SET UTF8
) RETURNS BLOB SUB_TYPE 0
  EXTERNAL NAME 'qxfileops!filetoblob' ENGINE UDR;

CREATE FUNCTION SP_BLOBTOFILE (
  FILEPATH  VARCHAR(1024) CHARACTER SET UTF8,
  CONTENT   BLOB SUB_TYPE 0
) RETURNS INTEGER
  EXTERNAL NAME 'qxfileops!blobtofile' ENGINE UDR;

COMMIT;

GRANT ALL ON FILETRANS TO PUBLIC;
GRANT EXECUTE ON FUNCTION SP_FILETOBLOB TO USER AMBREL;
GRANT EXECUTE ON FUNCTION SP_BLOBTOFILE TO USER AMBREL;
COMMIT;
)";

} // namespace

void CreateOldFileManDatabase(const QString& path)
{
    QTemporaryFile script;
    // sizeof counts the literal's closing NUL, which is not written, hence the minus one. The
    // flush empties Qt's write buffer, so that whoever opens the file by name reads the whole
    // script.
    if (!script.open() || script.write(kOldFileManScript) != qint64(sizeof kOldFileManScript - 1) || !script.flush())
        throw std::runtime_error("cannot write the old file-manager script");
    // Closing keeps the file on disk; it is removed when script goes out of scope, after
    // CreateFromScript has returned.
    script.close();
    Fixture::CreateFromScript(path, script.fileName());
}
