/*
 * Builds the shared settings record on first use and returns that same one.
 */
#include "print/TPPgvDEF.h"

TPPgvDEF& PgvDef()
{
    static TPPgvDEF shared;
    return shared;
}
