/* File-manager database "qxfileman.fdb" beside the system database: carries backup
   files between the database server's disk and the computers of the office.
   Run by isql on a database created with DEFAULT CHARACTER SET SJIS_0208.
   SP_FILETOBLOB reads a server file into a blob (NULL when it cannot); SP_BLOBTOFILE
   writes a blob as a server file and answers 1 (0 when it cannot). FILEOPERATION is the
   system database's procedure of that name, here so that a restore of the system database
   can put the restored file in place while the system database is shut down. All come from
   the module "qxfileops" and act only inside the folders set on the server (qxfileops.conf). */

SET SQL DIALECT 3;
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

CREATE PROCEDURE FILEOPERATION (
  MODE       VARCHAR(10) CHARACTER SET UTF8,
  FILEPATH1  VARCHAR(1024) CHARACTER SET UTF8,
  FILEPATH2  VARCHAR(1024) CHARACTER SET UTF8
) RETURNS (
  WBOOL      INTEGER
) EXTERNAL NAME 'qxfileops!fileoperation' ENGINE UDR;

COMMIT;

GRANT ALL ON FILETRANS TO PUBLIC;
/* The functions act on the server's disk: only the suite's own account may call them. */
GRANT EXECUTE ON FUNCTION SP_FILETOBLOB TO USER AMBREL;
GRANT EXECUTE ON FUNCTION SP_BLOBTOFILE TO USER AMBREL;
GRANT EXECUTE ON PROCEDURE FILEOPERATION TO USER AMBREL;
COMMIT;
