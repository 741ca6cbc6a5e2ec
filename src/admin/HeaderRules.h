#pragma once
// The rules a value of the agency header must follow: `header set` applies them to what the
// user types, the restore to the header row of an archive.
#include "store/FieldDef.h"

#include <QVariant>

// The value `text` gives for the header field `f`, or an invalid value with the reason in
// *error (Italian, naming the field and the text).
QVariant checkedHeaderValue(const store::FieldDef& f, const QString& text, QString* error);

// The text that stands for a value stored in the header (dates as dd/mm/yyyy, numbers with a
// point): what `header set` would have been given for it.
QString headerValueText(const store::FieldDef& f, const QVariant& stored);
