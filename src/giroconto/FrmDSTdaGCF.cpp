/*
 * Edits the cheque list in dm_->TbAssegniTmp through a one-row entry grid, with the codes typed by
 * hand or taken from a cheque reader. Execute hands the residual to the data module, listens for
 * chequePosted, opens the table on a fresh appended row and runs modally. After each stored
 * cheque, AfterChequePosted refreshes the totals and residual, blinks the warning when the
 * residual is negative and appends the next row. Leaving each box asks the data module about its
 * value and moves the focus; with the reader on, leaving the date starts a reading whose line is
 * parsed and posted. Only F2 and ESC close the dialog.
 */
#include "FrmDSTdaGCF.h"

#include "ChequeReader.h"
#include "ChequeReaderParser.h"
#include "DmGiroContoFinanziario.h"

#include "foundation/AgencyHeader.h"
#include "foundation/Lookups.h"
#include "foundation/NemboLib.h"
#include "store/Table.h"
#include "ui/DBEditN.h"
#include "ui/ErrorHandler.h"
#include "ui/FocusDBDateEdit.h"
#include "ui/FocusDBEdit.h"
#include "ui/FormBuild.h"
#include "ui/PanelGrid.h"
#include "ui/ScreenStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <stdexcept>

const char* const TFrmDSTdaGCF::kWarning = "ATTENZIONE!!! Totale Assegni > Totale Colonne";
const char* const TFrmDSTdaGCF::kInsert = "Inserire documento nel Lettore!";

// dm must stay valid until the destructor, which puts its AfterOpen hook back and resets
// ChequeResidual.
TFrmDSTdaGCF::TFrmDSTdaGCF(TDmGiroContoFinanziario* dm, const QWidget* totalLine, QWidget* parent)
    : QDialog(parent), dm_(dm), reader_(new ChequeReader(this)) {
    setObjectName(QStringLiteral("FrmDSTdaGCF"));
    setWindowTitle(QStringLiteral("Distinta Assegni"));
    // a title and no buttons: the dialog's own keys are its ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    buildUi();
    // Over the drawer dialog, just under its "TOTALE COLONNE" line, which stays whole in sight
    // (under a window manager the list's title bar, too, begins below that line).
    int top = 0, width = 802;
    // Example: a drawer whose client top is at y 100, with totalLine's bottom edge at 126 in
    // drawer coordinates, gives top = 100 + 126 + 4 = 230 and the drawer's width. Without
    // totalLine the list is 802 wide at y 0.
    if (totalLine) {
        const QWidget* drawer = totalLine->window();
        top = drawer->geometry().y() +
              totalLine->mapTo(drawer, QPoint(0, totalLine->height())).y() + 4;
        width = drawer->width();
    }
    setFixedSize(width, 385);
    move(0, top);
    // LineRead ignores any line that arrives while no reading is in progress.
    connect(reader_, &ChequeReader::lineReceived, this, &TFrmDSTdaGCF::LineRead);
    // the amounts show in their formats from the moment the list opens
    savedAfterOpen_ = dm_->TbAssegniTmp->AfterOpen;
    // The previous hook runs first and stays saved in savedAfterOpen_, so the destructor can put
    // it back unchanged.
    dm_->TbAssegniTmp->AfterOpen = [this, prev = savedAfterOpen_](store::Dataset& ds) {
        if (prev)
            prev(ds);
        applyFormats();
    };
}

// The hook goes back first, so a later open of TbAssegniTmp no longer calls into this dialog;
// restoreHooks does nothing if Execute already ran it.
TFrmDSTdaGCF::~TFrmDSTdaGCF() {
    dm_->TbAssegniTmp->AfterOpen = savedAfterOpen_;
    reader_->close();
    restoreHooks();
}

void TFrmDSTdaGCF::restoreHooks() {
    // hooked_ makes this run at most once, whichever of Execute's end or the destructor comes
    // first, and never before Execute has connected anything.
    if (!hooked_)
        return;
    disconnect(chequePosted_);
    dm_->ChequeResidual = 0;
    hooked_ = false;
}

void TFrmDSTdaGCF::buildUi() {
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());
    setFont(ScreenStyle::font(13));

    const int gx = 10, gy = 46;
    Form::label(this, QStringLiteral("Importo in Euro"), QRect(gx + 4, 6, 110, 16), 12);
    Form::label(this, QStringLiteral("Importo in Lire"), QRect(gx + 118, 6, 120, 16), 12);
    Form::label(this, QStringLiteral("Tipo"), QRect(gx + 242, 6, 34, 16), 12);
    Form::label(this, QStringLiteral("Data"), QRect(gx + 280, 6, 100, 16), 12);
    Form::label(this, QStringLiteral("ABI"), QRect(gx + 394, 6, 46, 16), 12);
    Form::label(this, QStringLiteral("Descrizione della Banca Trassata"),
                QRect(gx + 452, 6, 320, 16), 12);
    Form::label(this, QStringLiteral("Nr. Assegno"), QRect(gx + 118, 24, 150, 16), 12);
    Form::label(this, QStringLiteral("CAB"), QRect(gx + 394, 24, 46, 16), 12);
    Form::label(this, QStringLiteral("Sportello Filiale"), QRect(gx + 452, 24, 320, 16), 12);

    GrigliaPGM = Form::entryGrid(this, "GrigliaPGM", QPoint(gx, gy), QSize(780, 56), 4);
    QWidget* row = GrigliaPGM->panel();
    store::Table* a = dm_->TbAssegniTmp;
    auto box = [&](auto* e) {
        // Every data box passes its events through eventFilter, which tracks whether a backward
        // move is under way.
        e->installEventFilter(this);
        return e;
    };
    const BaseEdit::CharCaseKind upper = BaseEdit::CharCaseKind::Upper;
    auto field = [](const char* name) { return QString::fromLatin1(name); };
    // created in their Tab order: Euro, Lire, type, date, ABI, number, CAB
    DBEditN5 = box(Form::dataBox<FocusDBEdit>(row, "DBEditN5", QRect(4, 3, 110, 22), a,
                                              field("ImportoEuro"), 0, upper));
    DBEditN5->setInputKind(BaseEdit::InputKind::Real);
    DBEditN5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    DBEditN3 = box(Form::dataBox<FocusDBEdit>(row, "DBEditN3", QRect(118, 3, 120, 22), a,
                                              field("ImportoLire"), 0, upper));
    DBEditN3->setInputKind(BaseEdit::InputKind::Real);
    DBEditN3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    dbTipo = box(Form::dataBox<TDBEditN>(row, "dbTipo", QRect(242, 3, 34, 22), a,
                                         field("TipoPagamento"), 1, upper));
    dbTipo->setAlignment(Qt::AlignCenter);
    DBDateEdit1 = box(Form::dataBox<FocusDBDateEdit>(row, "DBDateEdit1", QRect(280, 3, 110, 22), a,
                                                     field("DataAssegno"), 0, upper));
    DBEditN2 = box(
        Form::dataBox<TDBEditN>(row, "DBEditN2", QRect(394, 3, 54, 22), a, field("ABI"), 4, upper));
    DBEditN6 = box(Form::dataBox<TDBEditN>(row, "DBEditN6", QRect(118, 29, 158, 22), a,
                                           field("NumeroAssegno"), 12, upper));
    DBEditN7 = box(Form::dataBox<TDBEditN>(row, "DBEditN7", QRect(394, 29, 54, 22), a, field("CAB"),
                                           5, upper));
    DBEditN4 = box(Form::dataBox<TDBEditN>(row, "DBEditN4", QRect(452, 3, 320, 22), a,
                                           field("Banca"), 0, upper));
    DBEditN8 = box(Form::dataBox<TDBEditN>(row, "DBEditN8", QRect(452, 29, 320, 22), a,
                                           field("Filiale"), 0, upper));
    for (TDBEditN* shown : {DBEditN4, DBEditN8}) { // filled from the bank codes
        shown->setReadOnly(true);
        shown->setTabStop(false);
    }
    GrigliaPGM->setDataSource(a);
    GrigliaPGM->OnKeyDown = [this](QKeyEvent* e) { return GrigliaPGMKeyDown(e); };

    stFunzioni = Form::legend(this, "stFunzioni", QRect(gx, 280, 420, 26),
                              QStringLiteral("<F2> Fine distinta assegni    <ESC> Abbandona"));
    Legenda = Form::legend(this, "Legenda", QRect(gx, 310, 780, 26));
    stAttenzione = new QLabel(QString::fromUtf8(kWarning), this);
    stAttenzione->setObjectName(QStringLiteral("stAttenzione"));
    stAttenzione->setFont(ScreenStyle::font(22, true));
    Form::setTextColour(stAttenzione, ScreenStyle::bodyTextColour());
    stAttenzione->setAlignment(Qt::AlignCenter);
    stAttenzione->setGeometry(gx, 342, 780, 34);
    stAttenzione->hide();
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Each 400 ms tick flips stAttenzione's visibility, which makes the warning or the reader
    // prompt blink.
    Timer1->setInterval(400);
    connect(Timer1, &QTimer::timeout, this,
            [this] { stAttenzione->setVisible(!stAttenzione->isVisible()); });

    // entering and leaving the boxes
    auto legend = [this](BaseEdit* e, const QString& text) {
        connect(e, &BaseEdit::entered, this, [this, text] { Legenda->setText(text); });
    };
    connect(DBEditN5, &BaseEdit::entered, this, [this] {
        // Entering the Euro box puts the current row into edit mode, except once closing has
        // begun.
        if (!CanClose)
            ErrorHandler::guard([this] { editRow(); });
    });
    legend(DBEditN5, QStringLiteral("Importo dell'assegno in €uro"));
    legend(DBEditN3, QStringLiteral(" Importo dell'assegno in Lire"));
    legend(dbTipo, QStringLiteral("Tipo assegno: B = Bancario, C = Circolare, V = Vaglia"));
    legend(DBDateEdit1, QStringLiteral("Data di emissione"));
    connect(DBEditN2, &BaseEdit::entered, this, [this] { AbiEnter(); });
    legend(DBEditN6, QStringLiteral("Numero dell'assegno"));
    legend(DBEditN7, QStringLiteral("CAB della Banca trassata"));
    // Exit checks are skipped once CanClose is set, so focus moves caused by Finish or Abandon run
    // no checks. Errors go through ErrorHandler::guard.
    auto onExit = [this](BaseEdit* e, void (TFrmDSTdaGCF::*f)()) {
        connect(e, &BaseEdit::exited, this, [this, f] {
            if (!CanClose)
                ErrorHandler::guard([this, f] { (this->*f)(); });
        });
    };
    onExit(DBEditN5, &TFrmDSTdaGCF::EuroExit);
    onExit(DBEditN3, &TFrmDSTdaGCF::LireExit);
    onExit(dbTipo, &TFrmDSTdaGCF::TipoExit);
    onExit(DBDateEdit1, &TFrmDSTdaGCF::DateExit);
    onExit(DBEditN2, &TFrmDSTdaGCF::AbiExit);
    // while a reading is in progress the code boxes take no key
    for (BaseEdit* e : {static_cast<BaseEdit*>(DBEditN2), static_cast<BaseEdit*>(DBEditN6),
                        static_cast<BaseEdit*>(DBEditN7)})
        e->OnKeyDown = [this](QKeyEvent* k) { return codeKey(k); };
}

// Works only on an open table, and any missing field is skipped. Euro amounts show two decimals;
// Lire amounts are grouped with none.
void TFrmDSTdaGCF::applyFormats() {
    store::Table& a = *dm_->TbAssegniTmp;
    if (!a.active())
        return;
    if (store::Field* f = a.findField(QStringLiteral("ImportoEuro")))
        f->displayFormat = QStringLiteral("#,##0.00");
    if (store::Field* f = a.findField(QStringLiteral("ImportoLire")))
        f->displayFormat = QStringLiteral("#,###");
}

void TFrmDSTdaGCF::Execute(double Squadratura) {
    Residual = Squadratura;
    dm_->ChequeResidual = Residual;
    // The connection is kept so restoreHooks can drop exactly this one.
    chequePosted_ = connect(dm_, &TDmGiroContoFinanziario::chequePosted, this,
                            &TFrmDSTdaGCF::AfterChequePosted);
    hooked_ = true;

    store::Table& a = *dm_->TbAssegniTmp;
    if (!a.active())
        a.open();
    // Called here as well, because a table that was already open does not fire AfterOpen again.
    applyFormats();
    a.append(); // the list starts on a fresh row after the existing cheques

    const AgencyHeaderInfo h = ReadAgencyHeader();
    // Only the exact text "SI" turns the reader on; any other value means the codes are typed.
    ReaderOn = h.flagLettore == QLatin1String("SI");
    if (ReaderOn)
        reader_->setPortNumber(h.portaCom);

    show();
    activateWindow();
    DBEditN5->setFocus(Qt::TabFocusReason);
    // Returns when Finish or Abandon calls done; the reader, the blinking and the hooks are then
    // wound down.
    exec();
    reader_->close();
    Timer1->stop();
    restoreHooks();
}

void TFrmDSTdaGCF::editRow() {
    store::Table& a = *dm_->TbAssegniTmp;
    // Enters edit mode only on an open table that is not already editing, so an edit under way
    // keeps its values.
    if (a.active() && !a.editing())
        a.edit();
}

// ---------------------------------------------------------------- totals

void TFrmDSTdaGCF::TotalCheques() {
    dm_->TotalCheques();
}

// After a cheque is stored: totals into the drawer, new residual, warning, fresh row.
void TFrmDSTdaGCF::AfterChequePosted() {
    TotalCheques();
    // Recomputed after the totals go to the drawer, then handed back to the data module for the
    // next cheque's checks.
    Residual = dm_->ComputeImbalance();
    dm_->ChequeResidual = Residual;
    // A negative residual means the cheques exceed the column totals, as the warning text says;
    // zero or a positive residual stops the blinking.
    SwitchWarning(Residual < 0);
    dm_->TbAssegniTmp->append();
}

void TFrmDSTdaGCF::SwitchWarning(bool on) {
    if (on) {
        stAttenzione->show();
        Timer1->start();
    } else {
        // The timer stops before the label hides, so no pending tick can make it visible again.
        Timer1->stop();
        stAttenzione->hide();
    }
}

// ---------------------------------------------------------------- boxes

void TFrmDSTdaGCF::EuroExit() {
    store::Table& a = *dm_->TbAssegniTmp;
    if (!a.active() || !a.editing())
        return;
    // When ChequeEuroLeft is satisfied the Lire box is skipped and the focus goes to the type.
    // Otherwise the Lire box gets the focus, unless it already has it.
    if (dm_->ChequeEuroLeft(Residual, dm_->ValoreEuro))
        dbTipo->setFocus(Qt::TabFocusReason);
    else if (!DBEditN3->hasFocus())
        DBEditN3->setFocus(Qt::TabFocusReason);
}

void TFrmDSTdaGCF::LireExit() {
    // A Lire amount the data module rejects sends the focus back to the Euro box.
    if (!dm_->ChequeLireLeft(Residual))
        DBEditN5->setFocus(Qt::BacktabFocusReason);
}

void TFrmDSTdaGCF::TipoExit() {
    // A backward move or leaving with ESC skips the type check. When the check reports Cleared,
    // the focus stays in the type box.
    if (ClosingByEsc || ShiftHeld)
        return;
    if (dm_->ChequeTypeLeft() == TDmGiroContoFinanziario::ChequeType::Cleared)
        dbTipo->setFocus(Qt::OtherFocusReason);
}

void TFrmDSTdaGCF::DateExit() {
    if (ShiftHeld || ClosingByEsc)
        return;
    // With the reader on, the codes come from a reading instead of being typed.
    if (ReaderOn) {
        StartReading();
        return;
    }
    if (!dm_->TbAssegniTmp->active())
        return;
    // Without the reader, the data module marks the missing codes and the focus moves on to the
    // ABI box.
    dm_->MarkMissingChequeCodes();
    if (!DBEditN2->hasFocus())
        DBEditN2->setFocus(Qt::TabFocusReason);
}

void TFrmDSTdaGCF::AbiEnter() {
    Legenda->setText(Reading ? QStringLiteral("Lettura in corso (ESC = Annulla lettura)")
                             : QStringLiteral("ABI della Banca trassata"));
}

void TFrmDSTdaGCF::AbiExit() {
    // While a reading waits, leaving the ABI box checks nothing.
    if (Reading)
        return;
    dm_->ChequeAbiLeft();
}

bool TFrmDSTdaGCF::codeKey(QKeyEvent* e) {
    // Outside a reading, every key types normally.
    if (!Reading)
        return false;
    // ESC goes on and cancels the reading, F2 ends the list; nothing else is typed
    return e->key() != Qt::Key_Escape && e->key() != Qt::Key_F2;
}

// ---------------------------------------------------------------- the reader

void TFrmDSTdaGCF::StartReading() {
    Reading = true;
    // The warning text is saved so the label shows it again once the reading ends or is cancelled.
    SavedCaption = stAttenzione->text();
    stAttenzione->setText(QString::fromUtf8(kInsert));
    if (!reader_->open()) {
        // the dialog stays in the reading state (prompt set, not blinking) until ESC
        ErrorHandler::show(std::runtime_error(reader_->errorString().toStdString()));
        return;
    }
    // The prompt starts blinking only when the port opened.
    Timer1->start();
}

// Closes the reader, restores the ABI legend, stops the blinking and puts the warning text back,
// hidden.
void TFrmDSTdaGCF::CancelReading() {
    Reading = false;
    reader_->close();
    Legenda->setText(QStringLiteral("ABI della Banca trassata"));
    Timer1->stop();
    stAttenzione->setText(SavedCaption);
    stAttenzione->hide();
}

void TFrmDSTdaGCF::LineRead(const QString& line) {
    if (!Reading)
        return;
    // The reader is closed after the first line, so one reading fills one cheque.
    reader_->close();
    ErrorHandler::guard([&] {
        const ChequeReaderParser::ChequeCodes c = ChequeReaderParser::ParseLine(line);
        if (!c.valid) {
            ShowWarning(c.error); // no cheque row from a failed reading
            return;
        }
        store::Table& a = *dm_->TbAssegniTmp;
        editRow();
        a["NumeroAssegno"].setAsString(c.numeroAssegno);
        a["ABI"].setAsString(c.abi);
        a["CAB"].setAsString(c.cab);
        // The bank name is looked up from the ABI.
        a["Banca"].setAsString(Lookups::BankName(c.abi));
        a.post(); // branch, totals, residual, warning and the fresh row
        DBEditN5->setFocus(Qt::OtherFocusReason);
    });
    // The reading state ends whether the line was taken or refused, and the warning label is
    // hidden with its text restored.
    Reading = false;
    Timer1->stop();
    stAttenzione->setText(SavedCaption);
    stAttenzione->hide();
    // a refused line leaves the focus in the ABI box: its legend no longer reads a reading
    if (focusWidget() == DBEditN2)
        AbiEnter();
}

// ---------------------------------------------------------------- keys and closing

bool TFrmDSTdaGCF::GrigliaPGMKeyDown(QKeyEvent* e) {
    // Alt and Ctrl combinations are left to default handling.
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_F2:
        // the list ends also while a reading waits: the reading is given up first
        if (Reading)
            CancelReading();
        ErrorHandler::guard([this] { Finish(); });
        return true;
    case Qt::Key_Escape:
        // ESC during a reading only cancels it; a second ESC abandons the list.
        if (Reading)
            CancelReading();
        else
            ErrorHandler::guard([this] { Abandon(); });
        return true;
    default:
        return false;
    }
}

// Shift, Backtab or Shift+Tab set ShiftHeld and any key release clears it, so TipoExit and
// DateExit can recognise a backward move. Every event still goes on to QDialog's handling.
bool TFrmDSTdaGCF::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Shift || k->key() == Qt::Key_Backtab ||
            (k->key() == Qt::Key_Tab && (k->modifiers() & Qt::ShiftModifier)))
            ShiftHeld = true;
    } else if (e->type() == QEvent::KeyRelease) {
        ShiftHeld = false;
    }
    return QDialog::eventFilter(watched, e);
}

void TFrmDSTdaGCF::Finish() {
    // Set first, so the exit handlers that run while closing do no checks.
    CanClose = true;
    store::Table& a = *dm_->TbAssegniTmp;
    if (a.active()) {
        a.updateRecord();
        if (!a.editing() && !a.isEmpty())
            a.edit();
        if (a.editing()) {
            // A row is kept only with an ABI and a non-zero amount in either currency. For
            // example, an ABI with both amounts at 0 is cancelled, and so is an amount with no
            // ABI.
            const bool keep = !a["ABI"].asString().isEmpty() &&
                              (a["ImportoEuro"].asFloat() != 0 || a["ImportoLire"].asFloat() != 0);
            if (keep)
                a.post();
            else
                a.cancel();
        }
        a.close(); // the fresh row that followed is not kept
    }
    // The totals are pushed from the list as it stands after the last row is settled.
    TotalCheques();
    done(QDialog::Accepted);
}

void TFrmDSTdaGCF::Abandon() {
    // ClosingByEsc stops the type and date checks, and CanClose stops every exit check and lets
    // done close the dialog.
    ClosingByEsc = true;
    CanClose = true;
    store::Table& a = *dm_->TbAssegniTmp;
    a.close();
    // The list is emptied before the totals are pushed; abandoned then lets the drawer set its
    // list box to N.
    a.emptyTable();
    TotalCheques();
    emit abandoned();
    done(QDialog::Rejected);
}

void TFrmDSTdaGCF::closeEvent(QCloseEvent* e) {
    if (CanClose)
        e->accept();
    else
        e->ignore();
}

// Until Finish or Abandon, QDialog's own ESC and close requests end in nothing; ESC reaches
// Abandon through the grid instead.
void TFrmDSTdaGCF::reject() {
    if (CanClose)
        QDialog::reject();
}
