#pragma once
#include "FocusEdit.h"

// FocusEdit bound to one field of a dataset; on a floating-point field the amount-key rule
// applies. Escape discards the field's edits.
class FocusDBEdit : public FocusEdit {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField)
public:
    explicit FocusDBEdit(QWidget* parent = nullptr);
    void setDataSource(store::Dataset* ds, const QString& fieldName) { bind(ds, fieldName); }

protected:
    void fieldFound(store::Field& f) override; // a float field takes the amount keys
    bool escapePressed() override;
};
