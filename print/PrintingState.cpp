/*
 * Builds the shared state on the first call to Printing().
 */
#include "print/PrintingState.h"

PrintingState& Printing()
{
    static PrintingState state;
    return state;
}
