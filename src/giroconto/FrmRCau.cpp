#include "FrmRCau.h"

#include "DmCoge.h"

#include <QColor>

TFrmRCau::TFrmRCau(TDmCoge* dm, QWidget* parent) : QDialog(parent), dm_(dm) {}
QColor TFrmRCau::RowColour(int recNo) {
    const int m = recNo % 4;
    return (m == 1 || m == 2) ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xD2, 0xD2, 0xFF);
}
bool TFrmRCau::eventFilter(QObject* w, QEvent* e) { return QDialog::eventFilter(w, e); }
