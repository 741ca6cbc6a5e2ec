/*
 * Escape on a bound field restores the field's stored value; unbound, TEditN's own Escape runs.
 */
#include "DBEditN.h"

TDBEditN::TDBEditN(QWidget* parent) : TEditN(parent) {}

bool TDBEditN::escapePressed() {
    if (!dataset())
        return TEditN::escapePressed();
    restoreFieldFromEntry();
    return true;
}
