/* Sole proprietors: the initial depreciation journals book no group total and use the
   depreciation account 6202. */
UPDATE KS_SETSWK_INIT SET GSKEIJYO = 0 WHERE ACCGROUP = 2;
UPDATE KS_SETSWK_INIT SET SYOKYAKU1_KCODE = '6202' WHERE ACCGROUP = 2 AND SYOKYAKU1_KCODE = '6204';
Commit;
