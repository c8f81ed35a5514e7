SET TERM ^ ;
CREATE OR ALTER PROCEDURE SP_DATALIST_INSERT (
  DATAPLACEREC INTEGER,
  PATHTEXT     VARCHAR(254),
  MAXCNT       INTEGER)
RETURNS (
  REC      INTEGER,
  PATHNAME VARCHAR(254))
AS
DECLARE VARIABLE CNT INTEGER;
BEGIN
    /* DATALISTテーブルの最大REC値を参照する */
  IF (DATAPLACEREC = 0) THEN
    SELECT MAX(REC) FROM DATALIST INTO :CNT;
  ELSE
    SELECT MAX(REC) FROM DATALIST_EX WHERE DATAPLACEREC = :DATAPLACEREC INTO :CNT;
  IF (CNT IS NULL) THEN CNT = 0;
    /* DATALISTテーブルへレコードを追加する */
    /* （レコード件数が引数で指定されたMAXCNT値になるまで） */
  WHILE (CNT < MAXCNT) DO
  BEGIN
    CNT = CNT + 1;
/* ファイルパスの生成用 */
    /* Rows 1-9999 keep the four digits stored catalogues have; a higher row takes its
       whole number, five digits or more, which no other row's folder can have. */
    IF (CNT < 10000) THEN
      PATHNAME = PATHTEXT || '/' || f_Right(CNT + 10000, 4);
    ELSE
      PATHNAME = PATHTEXT || '/' || CNT;
    REC = CNT;
    IF (DATAPLACEREC = 0) THEN
      INSERT INTO DATALIST (REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE, CODETYPE, NENDO,
                            KISHU, KIMATU)
        VALUES (:REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');
    ELSE
      INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, DATATYPE,
                               CODETYPE, NENDO, KISHU, KIMATU)
        VALUES (:DATAPLACEREC, :REC, 10000, '', '', :PATHNAME, 0, 0, 0, 0, '1899/12/30', '1899/12/30');
    SUSPEND;
  END
END^
SET TERM ; ^
COMMIT;
