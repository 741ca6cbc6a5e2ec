#include "FocusDBEdit.h"

#include "store/Dataset.h"

FocusDBEdit::FocusDBEdit(QWidget* parent) : FocusEdit(parent) {}

void FocusDBEdit::setDataSource(store::Dataset* ds, const QString& fieldName) {
    bind(ds, fieldName);
    if (store::Field* f = field()) {
        if (f->type() == store::FieldType::Float)
            setInputKind(InputKind::Real);
        else if (f->type() == store::FieldType::String && f->size() > 0)
            setMaxLength(f->size());
    }
}

bool FocusDBEdit::escapePressed() {
    if (!dataset())
        return false;
    restoreFieldFromEntry();
    return true;
}
