/*
 * FocusEdit bound to a field: a Float field turns a Text input kind into Real, and Escape restores
 * the field only when a dataset is bound.
 */
#include "FocusDBEdit.h"

#include "store/Dataset.h"

FocusDBEdit::FocusDBEdit(QWidget* parent) : FocusEdit(parent) {}

void FocusDBEdit::fieldFound(store::Field& f) {
    FocusEdit::fieldFound(f);
    if (f.type() == store::FieldType::Float && inputKind() == InputKind::Text)
        setInputKind(InputKind::Real);
}

bool FocusDBEdit::escapePressed() {
    // With no dataset, the key is reported as unused.
    if (!dataset())
        return false;
    restoreFieldFromEntry();
    return true;
}
