/* Data of the fifteenth release: the system database keeps its layout. */
COMMIT;
