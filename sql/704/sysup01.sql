/* Specified taxable purchases: nothing changes in the system database. */
COMMIT;
