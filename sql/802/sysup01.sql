/* Processing control by module: each processing level lists the modules (and their
   processing type) it may start, in place of menu places. */
CREATE TABLE JOBCONTROL2 (
  LEVELNO     INTEGER NOT NULL,
  PROC_ID     VARCHAR(40) CHARACTER SET ASCII NOT NULL,
  PROC_OPTION VARCHAR(40) CHARACTER SET ASCII DEFAULT ''
);
CREATE INDEX JOBCONTROL2_LEVELNO ON JOBCONTROL2 (LEVELNO);
COMMIT;
GRANT ALL ON JOBCONTROL2 TO PUBLIC;
COMMIT;

/* The era from 2019-05-01. */
INSERT INTO GENGO VALUES('—ß˜a','R','2019/05/01',2019);
COMMIT;
