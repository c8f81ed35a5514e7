/* 7.0.4 qxzup01.sql: 消費税・特定課税仕入れ */
/* 合計科目名の医療法人の事業区分 */
ALTER TABLE ACCTOTALNAME ADD MB_JIGYOU INTEGER;
COMMIT;
