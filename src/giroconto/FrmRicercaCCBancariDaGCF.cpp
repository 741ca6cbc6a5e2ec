/*
 * Lets the user pick one of the bank accounts in TbContiCorrentiBancari for the drawer dialog's
 * current bank line. The constructor opens the table if it is not active and binds five columns.
 * confirmed() copies the account into the TbFinanziarioTmp row, putting the row in edit first,
 * then closes the bank table and emits accountChosen. reject() also closes the table before it
 * closes the dialog.
 */
#include "FrmRicercaCCBancariDaGCF.h"

#include "DmGiroContoFinanziario.h"

#include "store/Table.h"

#include <QHeaderView>
#include <QTableWidget>

TFrmRicercaCCBancariDaGCF::TFrmRicercaCCBancariDaGCF(TDmGiroContoFinanziario* dm, QWidget* parent)
    : SearchListDialog(QStringLiteral("Conti Correnti Bancari"), 86, parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmRicercaCCBancariDaGCF"));
    // no border icons: Enter and ESC are the only ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    store::Table& t = *dm_->TbContiCorrentiBancari;
    // A table that is already active is reused as it stands, with its current position.
    if (!t.active())
        t.open();
    const Qt::Alignment centred = Qt::AlignCenter;
    setDataSource(&t, {{QStringLiteral("NumeroCC"), QStringLiteral("Numero C/C"), 145, centred},
                       {QStringLiteral("ABI"), QString(), 0, centred},
                       {QStringLiteral("CAB"), QString(), 0, centred},
                       {QStringLiteral("Descrizione"), QString(), 448},
                       {QStringLiteral("Ragioneria"), QStringLiteral("Rag."), 23, centred}});
    grid()->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    resize(799, 429);
    move(1, 95); // the frame's position
    grid()->setFocus(Qt::OtherFocusReason);
}

TFrmRicercaCCBancariDaGCF::~TFrmRicercaCCBancariDaGCF() = default;

void TFrmRicercaCCBancariDaGCF::confirmed() {
    store::Table& t = *dm_->TbContiCorrentiBancari;
    store::Table& f = *dm_->TbFinanziarioTmp;
    if (!f.active())
        f.open();
    if (!f.editing())
        f.edit();
    f["NumeroCC"].setAsString(t["NumeroCC"].asString());
    // ABI and CAB are joined into one ABICAB string, ABI first.
    f["ABICAB"].setAsString(t["ABI"].asString() + t["CAB"].asString());
    f["Ragioneria"].setAsInteger(t["Ragioneria"].asInteger());
    // The bank table is closed before accountChosen is emitted, so a receiver of the signal finds
    // it already closed.
    t.close();
    emit accountChosen();
}

void TFrmRicercaCCBancariDaGCF::reject() {
    // The table is closed here as well, so both ways out leave it closed.
    dm_->TbContiCorrentiBancari->close();
    SearchListDialog::reject();
}
