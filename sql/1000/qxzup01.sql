/* 10.0.0 qxzup01.sql: 試算表、分析帳票の印刷で出力科目の設定機能を追加 */
/* 固定資産の償却方法順の索引（新規作成のデータと同じ構成にする） */
CREATE INDEX KS_SISAN_GSHOUHOU ON KS_SISAN (GSHOUHOU);
COMMIT;
