/*
 * Lists the accounting reasons of TbRCau in a search list and writes the chosen code into Causale
 * of the CogeTmp row. The constructor binds six columns to TbRCau from its first record and makes
 * the cell cursor follow the current row. The header's rowSelectable and rowColour keep that
 * cursor on odd record numbers and give both rows of a pair one colour.
 */
#include "FrmRCau.h"

#include "DmCoge.h"
#include "store/Table.h"
#include "ui/ScreenStyle.h"

#include <QTableWidget>

TFrmRCau::TFrmRCau(TDmCoge* dm, QWidget* parent)
    : SearchListDialog(QStringLiteral("Causali Coge"), 23, parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmRCau"));
    // no border icons: Enter and ESC are the ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    griglia = grid();
    griglia->setObjectName(QStringLiteral("griglia"));
    useCellCursor();
    setFollowCursor(true);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
    const Qt::Alignment centred = Qt::AlignCenter;
    // The header is centred when the cell alignment has the horizontal-centre bit, which
    // Qt::AlignCenter includes, and left-aligned otherwise; so Cl. and D/A get centred headers.
    auto column = [](const char* field, const char* title, int width, Qt::Alignment align) {
        Column c{QString::fromLatin1(field), QString::fromLatin1(title), width, align};
        c.headerAlignment = align & Qt::AlignHCenter ? Qt::AlignCenter : Qt::AlignLeft;
        return c;
    };
    setDataSource(dm_->TbRCau,
                  {column("Codice", "Cod.", 47, left), column("Classe", "Cl.", 21, centred),
                   column("Descrizione", "Descrizione causale", 240, left),
                   column("DaAv1", "D/A", 23, centred),
                   column("Conto1", "Part./CtrPart.", 74, left),
                   column("DsConto", "Descrizione conto", 252, left)},
                  Start::First);
    resize(700, 360);
}

// Pairs of records share a colour: record numbers 1 and 2 give m = 1 and 2, so grey; 3 and 4 give
// m = 3 and 0, so blue; 5 and 6 are grey again.
QColor TFrmRCau::RowColour(int recNo) {
    const int m = recNo % 4;
    return (m == 1 || m == 2) ? ScreenStyle::listGrey() : ScreenStyle::listBlue();
}

void TFrmRCau::showEvent(QShowEvent* e) {
    SearchListDialog::showEvent(e);
    activateWindow();
    griglia->setFocus();
}

void TFrmRCau::confirmed() {
    // The code is taken from TbRCau's current record, which the row rules keep on the first row of
    // a pair.
    dm_->TbCogeTmp->fieldByName(QStringLiteral("Causale"))
        .setAsString(dm_->TbRCau->fieldByName(QStringLiteral("Codice")).asString());
}

bool TFrmRCau::confirmWithoutRow() {
    // Confirming with no row leaves the reason empty rather than keeping an earlier code.
    dm_->TbCogeTmp->fieldByName(QStringLiteral("Causale")).setAsString(QString());
    return true;
}
