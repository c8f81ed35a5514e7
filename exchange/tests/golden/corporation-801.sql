--  ZaimuData Area
-- ==============================================

DELETE FROM ACCDEF1;
INSERT INTO ACCDEF1 VALUES
(1,10000,'テスト法人データ','',0,0,1,1,'D0001','','ﾀｶﾊｼｼｮｳﾃﾝ','株式会社髙橋商店','','','','','','','','','','','','','','',null,null,2019,'2019/04/01 00:00:00','2020/03/31 00:00:00','2019/04/01 00:00:00',99,4,0,0,'','','','',0,0,0,0,0,0,0,0,0,0,'0000-00-00 00:00:00','0000-00-00 00:00:00','0000-00-00 00:00:00','0000-00-00 00:00:00','0000-00-00 00:00:00','0000-00-00 00:00:00','0000-00-00 00:00:00',0,0,0,0,0,0,0,0,0,-1,-1,-1,0,0,0,0,0,0,0,0,0,'9999',0,'','','','','','','',null);
DELETE FROM ACCDEF2;
INSERT INTO ACCDEF2 VALUES
('1101','現金','',null),('1111','受取手形','',null),('1112','割引手形','',null),('1113','裏書手形','',null),('1208','仮払消費税','',null),('1401','建物','',null),('1402','建物附属設備','',null),('1403','車両運搬具','',null),('1404','工具器具備品','',null),('1405','一括償却資産','',null),('1406','リース資産','',null),('1501','ソフトウェア','',null),('1701','長期前払費用','',null),('2208','仮受消費税','',null),('3201','繰越利益剰余金','',null),('9999','諸口','',null);
DELETE FROM ACCDEF5;

DELETE FROM ACCREG;
INSERT INTO ACCREG VALUES
('基本設定','＃KEY','文字','',''),('基本設定','＃USE','整数','0',''),('基本設定','＃VALUE','文字','',''),('基本設定','データパスワード','文字','',''),('基本設定','データパスワードV2','文字','',''),('基本設定','一括税抜処理','整数','0',''),('基本設定','印刷用期間（期首）','日付','0',''),('基本設定','印刷用期間（期末）','日付','0',''),('基本設定','印刷用期間使用区分','整数','0',''),('基本設定','科目コード桁数','整数','4',''),('基本設定','過去明細取り込み','整数','0',''),('基本設定','個別原価コード桁数','整数','0',''),('基本設定','個別原価使用区分','整数','0',''),('基本設定','個別原価別名','文字','個別原価',''),('基本設定','合算データ区分','整数','0',''),('基本設定','合算データ数','整数','0',''),('基本設定','部門コード桁数','整数','3',''),('基本設定','補助コード桁数','整数','3',''),('減価償却設定','200%定率法で償却する経過措置','整数','0',''),('減価償却設定','250%定率法で償却する経過措置','整数','0',''),('通信設定','クラウド区分','整数','0','');
INSERT INTO ACCREG VALUES('環境設定','証憑列表示区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','支店毎連番表示区分','整数',1,'');
INSERT INTO ACCREG VALUES('環境設定','３期比較年度出力順区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','部門帳票２行印刷区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','税額参考印刷区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','元帳最終取引残高印刷区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','元帳タイトル科目名称出力区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','両面印刷罫線出力区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','インデックス出力区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','名称金額出力区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','試算表集計区分印刷区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','貸借対照表集計期間印刷区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','負債の部改ページ区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','試算表タイトル変更区分','整数',0,'');
INSERT INTO ACCREG VALUES('環境設定','試算表タイトル','文字','試算表','');
INSERT INTO ACCREG VALUES('環境設定','２期試算表タイトル','文字','','');
INSERT INTO ACCREG VALUES('環境設定','試算表貸借対照表','文字','','');
INSERT INTO ACCREG VALUES('環境設定','試算表資産の部','文字','','');
INSERT INTO ACCREG VALUES('環境設定','試算表負債・純資産の部','文字','','');
INSERT INTO ACCREG VALUES('環境設定','試算表損益計算書','文字','','');
INSERT INTO ACCREG VALUES('環境設定','試算表販売費・一般管理費','文字','','');
INSERT INTO ACCREG VALUES('決算書','損失金額△区分','整数',0,'');
INSERT INTO ACCREG VALUES('決算書','残高０円科目出力区分','整数',0,'');
INSERT INTO ACCREG VALUES('決算書','負債の部改ページ区分','整数',0,'');
INSERT INTO ACCREG VALUES('決算書','外枠可変区分','整数',0,'');
DELETE FROM ACCTOTALNAME;

DELETE FROM ACCVERSION;
INSERT INTO ACCVERSION(MAJOR,MINOR,REV,MEMO) VALUES
(8,0,1,'<now>');
DELETE FROM BUMONMST;
INSERT INTO BUMONMST VALUES
(' ','','',null);
DELETE FROM BUNSEKI_SYUKEIHYO;

DELETE FROM CHARTINF;
INSERT INTO CHARTINF VALUES(100009999,0,0,0,0,16777215,0,3,2,255,16776960,16711680,65535,20,0,0,0,0,0,0);
DELETE FROM EXTERKS;

DELETE FROM FINMST;

DELETE FROM GROUPLIST;

DELETE FROM GROUPMST;

DELETE FROM HIKAKU_BUMON;

DELETE FROM HIKAKU_GROUP;

DELETE FROM HIKAKU_PATTERN;

DELETE FROM HIKAKU_SISETU;

DELETE FROM HIKAKU_SISETU_GROUP;

DELETE FROM HIKAKU_SISETU_PATTERN;

DELETE FROM HOJOMST;
INSERT INTO HOJOMST VALUES
('1101',' ','','',1,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1111',' ','','',13,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1112',' ','','',14,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1113',' ','','',15,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1208',' ','','',2,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1401',' ','','',3,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1402',' ','','',4,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1403',' ','','',5,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1404',' ','','',6,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1405',' ','','',7,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1406',' ','','',8,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1501',' ','','',9,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('1701',' ','','',10,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('2208',' ','','',11,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('3201',' ','','',16,0,0,0,'B','',0,'','0000-00-00 00:00:00'),('9999',' ','','',12,0,0,0,'B','',0,'','0000-00-00 00:00:00');
DELETE FROM JOBCONTROL;
DELETE FROM KAKOSIWAKE1;

DELETE FROM KAKOSIWAKE2;

DELETE FROM KAKOZAN;

DELETE FROM KAMOKUMST;
INSERT INTO KAMOKUMST VALUES
('1101','1101',null,'','1100','','1100','','','現金',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1111','1111',null,'','1100','','1100','','','受取手形',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1112','1112',null,'','1100','','1100','','','割引手形',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1113','1113',null,'','1100','','1100','','','裏書手形',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1208','1208',null,'','1200','','1200','','','仮払消費税',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1401','1401',null,'','1400','','1400','','','建物',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1402','1402',null,'','1400','','1400','','','建物附属設備',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1403','1403',null,'','1400','','1400','','','車両運搬具',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1404','1404',null,'','1400','','1400','','','工具器具備品',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1405','1405',null,'','1400','','1400','','','一括償却資産',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1406','1406',null,'','1400','','1400','','','リース資産',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1501','1501',null,'','1500','','1500','','','ソフトウェア',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('1701','1701',null,'','1700','','1700','','','長期前払費用',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('2208','2208',null,'','2200','','2200','','','仮受消費税',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('3201','3201',null,'','3200','','3200','','','繰越利益剰余金',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null),('9999','9999',null,'','9900','','9900','','','諸口',1,null,null,1,null,0,0,null,null,null,'','B','',0,0,null,null,0,null,0,null,0,null,0,0,'','',null,'0000-00-00 00:00:00',null,null,null,null,null,null,null);
DELETE FROM KAMOKU_MS;

DELETE FROM KAMOKU_SZ;

DELETE FROM KAMOKU_TAX;

DELETE FROM MB_KMKGROUP;

DELETE FROM MIROVANE_HIKAKU;

DELETE FROM MIROVANE_HIKAKU_COL;

DELETE FROM MIROVANE_YOJITUHENDOU;

DELETE FROM SISETUBUM;

DELETE FROM SISETUGROUP;

DELETE FROM SISETUGROUPLIST;

DELETE FROM SISETUMST;
INSERT INTO SISETUMST VALUES
(' ','',null,0,'','','','','','','','',0,'','',0,0,'',''),('01','本社',null,0,'','','','','','','','',0,'','',0,0,'','');
DELETE FROM SIWAKE;

DELETE FROM SIWAKE2;

DELETE FROM SWK_SEARCH;

DELETE FROM TAXMST;

DELETE FROM MSD_HOUKOKU;

DELETE FROM VEXAL_YOSAN_KANRI;

DELETE FROM VEXAL_KAMOKU_YOSAN;

DELETE FROM VEXAL_YOSAN_KIHONRULE;

DELETE FROM KAMOKU_KOSEI_GROUP;

DELETE FROM MIROVANE_YOJITU_HYOKARULE;

-- ==============================================
