/*
 * Lists the movement reasons of TbCausaliMastrino, opening the table if needed. Confirming writes
 * the current Causale into CausaleMastrino of the TbMovimentiTmp row and writes its Descrizione
 * into the line edit given at construction.
 */
#include "FrmRicercaCausaliMastrinoDaGCF.h"

#include "DmGiroContoFinanziario.h"

#include "store/Table.h"
#include "ui/EditN.h"
#include "ui/ScreenStyle.h"

#include <QTableWidget>

TFrmRicercaCausaliMastrinoDaGCF::TFrmRicercaCausaliMastrinoDaGCF(TDmGiroContoFinanziario* dm,
                                                                 QLineEdit* description,
                                                                 QWidget* parent)
    : SearchListDialog(QStringLiteral("Causali Mastrino"), 23, parent), dm_(dm),
      description_(description) {
    setObjectName(QStringLiteral("FrmRicercaCausaliMastrinoDaGCF"));
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());
    store::Table& t = *dm_->TbCausaliMastrino;
    if (!t.active())
        t.open();
    setDataSource(&t, {{QStringLiteral("Causale"), QString(), 0},
                       {QStringLiteral("Descrizione"), QString(), 404}});
    resize(520, 300);
    grid()->setFocus(Qt::OtherFocusReason);
}

TFrmRicercaCausaliMastrinoDaGCF::~TFrmRicercaCausaliMastrinoDaGCF() = default;

void TFrmRicercaCausaliMastrinoDaGCF::confirmed() {
    store::Table& t = *dm_->TbCausaliMastrino;
    store::Table& m = *dm_->TbMovimentiTmp;
    // The movement row is opened, and put in edit when it is not already editing, so the field
    // write below lands on an editable record.
    if (!m.active())
        m.open();
    if (!m.editing())
        m.edit();
    m["CausaleMastrino"].setAsString(t["Causale"].asString());
    // With no description box given, only the header field is written.
    if (description_)
        description_->setText(t["Descrizione"].asString());
}
