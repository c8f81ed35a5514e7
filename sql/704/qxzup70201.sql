/* 7.0.4 qxzup70201.sql: 消費税・特定課税仕入れ */
/* 特定課税仕入れの税区分（116）を追加します。 */
INSERT INTO TAXMST (TAX_CODE, TAX_REC, TAX_GNAM, TAX_NAME, TAX_HOUSIKI, TAX_UH, TAX_DAC, TAX_NAME2)
  VALUES (116, 116, '特定課税仕入', '特定課税仕入', 0, 2, 1, '');
COMMIT;
