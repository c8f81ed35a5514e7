/*
 * Hands out the process's single company record, built on first use.
 */
#include "core/TACCINF.h"

TACCINF& AccInf()
{
    static TACCINF rec;
    return rec;
}
