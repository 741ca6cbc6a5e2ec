#pragma once
#include "BaseEdit.h"

#include <QColor>
#include <QRect>
#include <QString>

class PanelGrid;
class QLabel;
class QLineEdit;
class QWidget;

namespace store {
class Dataset;
}

// The pieces the suite's windows are built of, in the suite's colours and fonts. `name` is the
// control's objectName (none when null).
namespace Form {

// A caption on the body (yellow bold), sized to its text from `at`.
QLabel* label(QWidget* parent, const QString& text, const QPoint& at, int pixelHeight = 13,
              const char* name = nullptr);
// A caption on the body (yellow bold) in a fixed rectangle.
QLabel* label(QWidget* parent, const QString& text, const QRect& r, int pixelHeight = 13,
              const char* name = nullptr);

// A read-only figure: sunken panel, bold text on the right in `text` colour.
QLabel* display(QWidget* parent, const char* name, const QRect& r, int pixelHeight,
                const QColor& text);
// A read-only line on silver that takes no focus, in `text` colour.
QLineEdit* displayLine(QWidget* parent, const char* name, const QRect& r, const QColor& text,
                       bool bold);
// A box that shows a text and takes neither the focus nor Tab (an Edit class of the suite).
template <class Edit> Edit* readOnlyBox(QWidget* parent, const char* name, const QRect& r) {
    auto* e = new Edit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    e->setReadOnly(true);
    e->setTabStop(false);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// A box bound to `field` of `ds` (TDBEditN, FocusDBEdit, FocusDBDateEdit); maxLength 0 leaves
// the length free.
template <class Edit>
Edit* dataBox(QWidget* parent, const char* name, const QRect& r, store::Dataset* ds,
              const QString& field, int maxLength = 0,
              BaseEdit::CharCaseKind charCase = BaseEdit::CharCaseKind::Normal) {
    auto* e = new Edit(parent);
    e->setObjectName(QLatin1String(name));
    e->setGeometry(r);
    if (charCase != BaseEdit::CharCaseKind::Normal)
        e->setCharCase(charCase);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    e->setDataSource(ds, field);
    return e;
}

// The hidden "Digita F4 per attivare la ricerca" hint of a code field, in a fixed rectangle.
QLabel* searchHint(QWidget* parent, const char* name, const QRect& r, int pixelHeight = 12);

// A legend box (navy on yellow) in a fixed rectangle.
QLabel* legend(QWidget* parent, const char* name, const QRect& r, const QString& text = {});

// A grid of entry rows on the body colour, at `at`: rows are added at its end and never
// deleted; each row is a panel of `panelSize`, `rows` of them in view.
PanelGrid* entryGrid(QWidget* parent, const char* name, const QPoint& at, const QSize& panelSize,
                     int rows);

// Text colour of a label.
void setTextColour(QLabel* label, const QColor& colour);

} // namespace Form
