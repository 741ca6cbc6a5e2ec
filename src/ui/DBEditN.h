#pragma once
#include "EditN.h"

// TEditN bound to one field of a dataset. Typing puts the dataset in edit mode and writes
// the text through Field::setText (so the screen's OnSetText runs); Escape discards the
// field's edits and shows the stored value again.
class TDBEditN : public TEditN {
    Q_OBJECT
    Q_PROPERTY(QString DataField READ dataField)
public:
    explicit TDBEditN(QWidget* parent = nullptr);
    void setDataSource(store::Dataset* ds, const QString& fieldName) { bind(ds, fieldName); }

protected:
    bool escapePressed() override;
};
