/*
 * Runs the financial giro dialog over three temporary tables: the single drawer row in
 * TbCassettoTmp, the cheque list in TbAssegniTmp and the bank lines in TbFinanziarioTmp. Each
 * drawer amount is stored as its box is left. Leaving the last drawer box or pressing F2 moves to
 * the bank lines, and an S in the list box opens TFrmDSTdaGCF. Each bank line must carry the
 * account its look-up in TbContiCorrentiBancari gave; lookedUp_ remembers that number and ABI-CAB,
 * and keys that would leave a modified line without a match send the focus back to the account
 * box. F2 finishes, ESC abandons and F8 returns to the drawer.
 */
#include "FrmGCFDaGCF.h"

#include "DmGiroContoFinanziario.h"
#include "FrmDSTdaGCF.h"
#include "FrmRicercaCCBancariDaGCF.h"

#include "foundation/NemboLib.h"
#include "store/Format.h"
#include "store/Table.h"
#include "ui/DBEditN.h"
#include "ui/EditN.h"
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
#include <QLineEdit>
#include <QScopeGuard>

const char* const TFrmGCFDaGCF::kDrawerKeys = "F2 = C/C Bancari Agenzia Generale - ESC = Abbandona";
const char* const TFrmGCFDaGCF::kBankKeys =
    "F2 = Fine C/C Bancari - F8 = Torna al Cassetto - ESC = Abbandona";

namespace {

// Display formats: Euro with two decimals, Lire grouped with none.
const QString kEuro = QStringLiteral("#,##0.00");
const QString kLire = QStringLiteral("#,###");

// Legend of the drawer boxes, by tag.
QString drawerLegend(int tag) {
    switch (tag) {
    case 0:
        return QStringLiteral("Importo contante in €uro");
    case 1:
        return QStringLiteral("Importo contante in Lire");
    case 2:
        return QStringLiteral("S = Crea (varia se esiste) - N = Salta (annulla se esiste)");
    case 3:
        return QStringLiteral("Importo assegni in €uro");
    case 4:
        return QStringLiteral("Importo assegni in Lire");
    default:
        return {};
    }
}

// A field the dataset lacks is skipped.
void setFormat(store::Dataset& ds, const char* field, const QString& fmt) {
    if (store::Field* f = ds.findField(QString::fromLatin1(field)))
        f->displayFormat = fmt;
}

} // namespace

TFrmGCFDaGCF::TFrmGCFDaGCF(TDmGiroContoFinanziario* dm, int top, QWidget* parent)
    : QDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmGCFDaGCF"));
    setWindowTitle(QStringLiteral("GiroConto Finanziario"));
    // a title and no buttons: the dialog's own keys are its ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    buildUi();
    // The amounts show in their formats from the moment a table opens, so a box or a painted
    // row never shows a bare number first (the tables are closed and opened again here).
    for (store::Table* t : {dm_->TbCassettoTmp, dm_->TbFinanziarioTmp}) {
        // Saved in the order cassetto, finanziario; the destructor restores them by those indexes.
        savedAfterOpen_.append(t->AfterOpen);
        t->AfterOpen = [this, prev = t->AfterOpen](store::Dataset& ds) {
            if (prev)
                prev(ds);
            applyFormats();
        };
    }

    // Placing: left edge of the screen, at the top given.
    setGeometry(0, top, 802, 440);
    setFixedSize(802, 440);

    // Cheque list box: "S" when cheques exist.
    store::Table& a = *dm_->TbAssegniTmp;
    a.open();
    edDST->setText(a.recordCount() > 0 ? QStringLiteral("S") : QStringLiteral("N"));
    a.close();

    // The one drawer row, in edit mode (created when the table is empty).
    store::Table& c = *dm_->TbCassettoTmp;
    if (!c.active())
        c.open();
    applyFormats();
    c.first();
    c.edit();
}

TFrmGCFDaGCF::~TFrmGCFDaGCF() {
    // value(i) gives an empty hook for an index that was never saved.
    dm_->TbCassettoTmp->AfterOpen = savedAfterOpen_.value(0);
    dm_->TbFinanziarioTmp->AfterOpen = savedAfterOpen_.value(1);
}

void TFrmGCFDaGCF::applyFormats() {
    store::Table& c = *dm_->TbCassettoTmp;
    if (c.active()) {
        setFormat(c, "ContanteEuro", kEuro);
        setFormat(c, "AssegnoEuro", kEuro);
        setFormat(c, "ContanteLire", kLire);
        setFormat(c, "AssegnoLire", kLire);
    }
    store::Table& f = *dm_->TbFinanziarioTmp;
    if (f.active())
        setFormat(f, "ContanteEuro", kEuro);
}

void TFrmGCFDaGCF::buildUi() {
    ScreenStyle::setBackground(this, ScreenStyle::headerColour());
    setFont(ScreenStyle::font(13));

    // Panel1 is inset 4 pixels on every side of the header-coloured dialog, leaving a border: 802
    // − 8 = 794 wide and 440 − 8 = 432 high.
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(4, 4, 794, 432);
    ScreenStyle::setBackground(Panel1, ScreenStyle::bodyColour());
    QWidget* p = Panel1;

    Form::label(p, QStringLiteral("GIRO/CONTO"), QRect(8, 6, 140, 20), 16);
    Form::label(p, QStringLiteral("FINANZIARIO"), QRect(8, 26, 140, 20), 16);

    Form::label(p, QStringLiteral("Cassa"), QRect(160, 10, 40, 20));
    edCassa = Form::readOnlyBox<TEditN>(p, "edCassa", QRect(205, 8, 36, 22));
    Form::label(p, QStringLiteral("Rag."), QRect(255, 10, 36, 20));
    edRag = Form::readOnlyBox<TEditN>(p, "edRag", QRect(292, 8, 30, 22));

    // drawer boxes
    Form::label(p, QStringLiteral("Contanti"), QRect(160, 48, 280, 18));
    Form::label(p, QStringLiteral("Dst"), QRect(456, 48, 34, 18));
    Form::label(p, QStringLiteral("Assegni"), QRect(510, 48, 280, 18));
    // Each amount box gets its currency sign 18 pixels to its left and a tag that drawerLegend
    // turns into the legend text.
    auto amount = [&](const char* name, const char* field, int tag, int x, int w,
                      const QString& cur) {
        Form::label(p, cur, QRect(x - 18, 70, 16, 20));
        auto* e = Form::dataBox<TDBEditN>(p, name, QRect(x, 68, w, 22), dm_->TbCassettoTmp,
                                          QString::fromLatin1(field));
        e->setTag(tag);
        e->setInputKind(BaseEdit::InputKind::Real);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        connect(e, &BaseEdit::entered, this, [this, e] { drawerEnter(e); });
        connect(e, &BaseEdit::exited, this, [this, e] { drawerExit(e); });
        e->OnKeyDown = [this, e](QKeyEvent* k) { return drawerKey(e, k); };
        return e;
    };
    DBEditN4 = amount("DBEditN4", "ContanteEuro", 0, 178, 120, QStringLiteral("€"));
    DBEditN1 = amount("DBEditN1", "ContanteLire", 1, 320, 130, QStringLiteral("L."));
    // edDST is not bound to a field; the constructor, edDSTExit and SetChequeListBox set its S or
    // N.
    edDST = new TEditN(p);
    edDST->setObjectName(QStringLiteral("edDST"));
    edDST->setGeometry(460, 68, 26, 22);
    edDST->setMaxLength(1);
    edDST->setCharCase(BaseEdit::CharCaseKind::Upper);
    edDST->setAlignment(Qt::AlignCenter);
    edDST->setTag(2);
    connect(edDST, &BaseEdit::entered, this, [this] { edDSTEnter(); });
    connect(edDST, &BaseEdit::exited, this, [this] { edDSTExit(); });
    // No function keys here: F2 and ESC do nothing.
    edDST->OnKeyDown = [](QKeyEvent* k) {
        return k->key() == Qt::Key_F2 || k->key() == Qt::Key_Escape;
    };
    DBEditN2 = amount("DBEditN2", "AssegnoEuro", 3, 526, 110, QStringLiteral("€"));
    DBEditN3 = amount("DBEditN3", "AssegnoLire", 4, 658, 128, QStringLiteral("L."));

    // totals
    lbTotColonne = Form::label(p, QStringLiteral("TOTALE COLONNE"), QRect(8, 104, 130, 20));
    lbTotColonne->setObjectName(QStringLiteral("lbTotColonne"));
    Form::label(p, QStringLiteral("€"), QRect(140, 104, 14, 20));
    // The total lines are read-only displays whose text is set by Execute and RefreshTotals.
    auto total = [&](const char* name, int x, const QColor& text) {
        QLineEdit* e = Form::displayLine(p, name, QRect(x, 102, 130, 22), text, true);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return e;
    };
    edTotColonne = total("edTotColonne", 156, Qt::black);
    Form::label(p, QStringLiteral("SQUADRATURA COLONNE/GCF"), QRect(330, 104, 200, 20));
    Form::label(p, QStringLiteral("€"), QRect(534, 104, 14, 20));
    edSQColonne = total("edSQColonne", 550, ScreenStyle::alertColour());

    // bank lines
    const int gx = 8, gy = 160;
    Form::label(p, QStringLiteral("Numero C/C"), QRect(gx + 4, gy - 20, 190, 18));
    Form::label(p, QStringLiteral("Rag."), QRect(gx + 200, gy - 20, 36, 18));
    Form::label(p, QStringLiteral("ABI-CAB"), QRect(gx + 242, gy - 20, 90, 18));
    Form::label(p, QStringLiteral("Data Valuta"), QRect(gx + 340, gy - 20, 110, 18));
    Form::label(p, QStringLiteral("Data E/C"), QRect(gx + 458, gy - 20, 110, 18));
    Form::label(p, QStringLiteral("€"), QRect(gx + 576, gy - 20, 20, 18));
    // the lines' total, right-aligned above the amounts, on the line of the column captions
    stTotale = Form::label(p, QString(), QRect(gx + 576, gy - 20, 130, 18));
    stTotale->setObjectName(QStringLiteral("stTotale"));
    stTotale->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    GrigliaBanche = Form::entryGrid(p, "GrigliaBanche", QPoint(gx, gy), QSize(716, 26), 9);
    QWidget* row = GrigliaBanche->panel();
    store::Table* f = dm_->TbFinanziarioTmp;
    auto bankBox = [&](auto* e) {
        connect(e, &BaseEdit::entered, this, [this] { bankEnter(); });
        return e;
    };
    DBEditN5 = bankBox(Form::dataBox<TDBEditN>(row, "DBEditN5", QRect(4, 2, 190, 22), f,
                                               QStringLiteral("NumeroCC"), 0,
                                               BaseEdit::CharCaseKind::Upper));
    DBEditN6 = bankBox(Form::dataBox<TDBEditN>(row, "DBEditN6", QRect(200, 2, 36, 22), f,
                                               QStringLiteral("Ragioneria")));
    // The Rag. and ABI-CAB boxes are filled by the account look-up, so Tab skips them.
    DBEditN6->setTabStop(false);
    DBEditN7 = bankBox(Form::dataBox<TDBEditN>(row, "DBEditN7", QRect(242, 2, 92, 22), f,
                                               QStringLiteral("ABICAB")));
    DBEditN7->setTabStop(false);
    DBDateEdit1 = bankBox(Form::dataBox<FocusDBDateEdit>(row, "DBDateEdit1", QRect(340, 2, 112, 22),
                                                         f, QStringLiteral("DataValuta")));
    DBDateEdit2 = bankBox(Form::dataBox<FocusDBDateEdit>(row, "DBDateEdit2", QRect(458, 2, 112, 22),
                                                         f, QStringLiteral("DataEC")));
    dbeditn8 = bankBox(Form::dataBox<FocusDBEdit>(row, "dbeditn8", QRect(576, 2, 130, 22), f,
                                                  QStringLiteral("ContanteEuro")));
    dbeditn8->setInputKind(BaseEdit::InputKind::Real);
    dbeditn8->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // the account is checked when the focus reaches the value date (or the Rag. box)
    connect(DBDateEdit1, &BaseEdit::entered, this, [this] { CheckAccount(); });
    connect(DBEditN6, &BaseEdit::entered, this, [this] { CheckAccount(); });
    GrigliaBanche->setDataSource(dm_->TbFinanziarioTmp);
    GrigliaBanche->OnKeyDown = [this](QKeyEvent* e) { return GrigliaBancheKeyDown(e); };

    // At the line's height in the free strip right of the lines, on three short rows: it covers
    // none of the line's boxes (Rag., ABI-CAB, dates, amount) and none of its neighbours'.
    htbanca = BaseEdit::makeSearchHint(this, QStringLiteral("htbanca"));
    htbanca->setFont(ScreenStyle::font(10));
    htbanca->setWordWrap(true);
    htbanca->setAlignment(Qt::AlignCenter);
    // The width is the free space from the grid's right edge to Panel1's right edge, less 4.
    // Example: Panel1's right edge at x 797 and a grid at x 12 in dialog coordinates, 716 wide,
    // give 797 − 12 − 716 − 4 = 65.
    htbanca->setFixedWidth(Panel1->geometry().right() -
                           GrigliaBanche->mapTo(this, QPoint(0, 0)).x() - GrigliaBanche->width() -
                           4);
    // The height follows the wrapped text at that width.
    htbanca->setFixedHeight(htbanca->heightForWidth(htbanca->width()));
    DBEditN5->setSearchHint(htbanca);
    DBEditN5->setSearchHintBeside(GrigliaBanche);
    // the hint follows the account box when the grid moves it to another row
    connect(GrigliaBanche, &PanelGrid::rowChanged, this, [this] {
        // A row reached in the grid counts as looked up only if it is a stored line.
        rememberStoredAccount();
        if (htbanca->isVisible())
            DBEditN5->placeSearchHint();
    });

    Legenda = Form::legend(p, "Legenda", QRect(8, 400, 420, 26));
    Funzioni = Form::legend(p, "Funzioni", QRect(434, 400, 354, 26));
    Funzioni->setFont(ScreenStyle::font(11, true));
    Funzioni->setWordWrap(true);
    Funzioni->setText(QString::fromUtf8(kDrawerKeys));

    // Tab order is the order of creation: the drawer boxes, then the bank row's boxes.
}

void TFrmGCFDaGCF::Execute(const QString& Cassa, const QString& Ragioneria,
                           const QString& TotaleColonne, double /*Squadratura: recomputed here*/) {
    edCassa->setText(Cassa);
    edRag->setText(Ragioneria);
    edTotColonne->setText(TotaleColonne);
    // Until the first refresh, the imbalance box shows the columns total.
    edSQColonne->setText(TotaleColonne);
    TotaleColonneValue = dm_->ColumnsNet;
    store::Table& c = *dm_->TbCassettoTmp;
    if (!c.editing())
        c.edit();
    // The drawer row takes the cash-desk code it is given.
    c["Cassa"].setAsString(Cassa);
    // the bank lines already typed show from the start
    if (!dm_->TbFinanziarioTmp->active())
        dm_->TbFinanziarioTmp->open();
    applyFormats();
    show();
    activateWindow();
    DBEditN4->setFocus(Qt::TabFocusReason);
    exec();
}

// The line total is the columns net minus the imbalance. Example: columns 1,000.00 and an
// imbalance of 250.00 show 750.00 above the bank amounts.
void TFrmGCFDaGCF::RefreshTotals() {
    SquadraturaValue = dm_->ComputeImbalance();
    edSQColonne->setText(store::formatFloat(QStringLiteral("##,##0.00"), SquadraturaValue));
    stTotale->setText(
        store::formatFloat(QStringLiteral("##,##0.00"), TotaleColonneValue - SquadraturaValue));
}

void TFrmGCFDaGCF::SetChequeListBox(const QString& text) {
    edDST->setText(text);
}

void TFrmGCFDaGCF::FocusValueDate() {
    DBDateEdit1->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- drawer

void TFrmGCFDaGCF::drawerEnter(BaseEdit* box) {
    // Cleared before the CanClose check, so any focus entering the drawer marks the drawer as
    // current.
    InBankLines = false;
    if (CanClose)
        return;
    ErrorHandler::guard([&] { editDrawerRow(); });
    Legenda->setText(drawerLegend(box->tag()));
    Legenda->show();
    Funzioni->setText(QString::fromUtf8(kDrawerKeys));
}

// The drawer row, open and in edit mode, as the drawer boxes need it.
void TFrmGCFDaGCF::editDrawerRow() {
    // Opening here formats the amounts at once; edit mode lets the drawer boxes write into the
    // row.
    store::Table& c = *dm_->TbCassettoTmp;
    if (!c.active()) {
        c.open();
        applyFormats();
    }
    if (!c.editing())
        c.edit();
}

void TFrmGCFDaGCF::storeDrawer() {
    store::Table& c = *dm_->TbCassettoTmp;
    if (!c.active())
        return;
    // Box contents are pulled into the record first, so the post stores what is on screen.
    c.updateRecord();
    if (c.editing())
        c.post();
}

void TFrmGCFDaGCF::drawerExit(BaseEdit* box) {
    if (CanClose)
        return;
    // Leaving the last drawer box always leads to the bank lines, whether by Tab or by F2.
    if (box == DBEditN3) {
        ErrorHandler::guard([&] { GoToBankLines(); });
        return;
    }
    if (InBankLines)
        return; // F2 has stored the drawer already
    ErrorHandler::guard([&] {
        storeDrawer();
        RefreshTotals();
    });
}

// Store the drawer, refresh the totals, open or append the bank row, focus the account box.
void TFrmGCFDaGCF::GoToBankLines() {
    // An empty bank table gets a new line; otherwise the current line is put into edit mode.
    storeDrawer();
    RefreshTotals();
    store::Table& f = *dm_->TbFinanziarioTmp;
    if (!f.active()) {
        f.open();
        applyFormats();
    }
    if (!f.editing()) {
        if (f.isEmpty())
            f.append();
        else
            f.edit();
    }
    // A stored line reached here keeps its account as looked up, so it can be left without a new
    // look-up.
    rememberStoredAccount();
    DBEditN5->setFocus(Qt::TabFocusReason);
}

bool TFrmGCFDaGCF::drawerKey(BaseEdit* box, QKeyEvent* e) {
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Escape:
        ErrorHandler::guard([&] { Abandon(); });
        return true;
    case Qt::Key_F2:
        // Set first, so the exit of the box being left does not store the drawer a second time. On
        // the last box, moving on lets drawerExit make the switch.
        InBankLines = true;
        if (box == DBEditN3)
            box->moveToNextField(); // its leaving does the rest
        else
            ErrorHandler::guard([&] { GoToBankLines(); });
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- cheque-list box

void TFrmGCFDaGCF::edDSTEnter() {
    InBankLines = false;
    // Remembered on entry, so choosing N cancels only a list that existed.
    DstExisted = edDST->text() == QLatin1String("S");
    if (CanClose)
        return;
    ErrorHandler::guard([&] { editDrawerRow(); });
    Legenda->setText(drawerLegend(2));
    Legenda->show();
    Funzioni->setText(QString::fromUtf8(kDrawerKeys));
}

void TFrmGCFDaGCF::edDSTExit() {
    if (CanClose)
        return;
    const QString t = edDST->text();
    // Anything but N or S, empty included, is cleared and the focus stays in the box.
    if (t != QLatin1String("N") && t != QLatin1String("S")) {
        edDST->setText(QString());
        edDST->setFocus(Qt::OtherFocusReason);
        return;
    }
    ErrorHandler::guard([&] {
        if (t == QLatin1String("N")) {
            if (DstExisted) {
                // the cheque list is cancelled
                dm_->TbAssegniTmp->close();
                dm_->TbAssegniTmp->emptyTable();
                store::Table& c = *dm_->TbCassettoTmp;
                if (!c.active())
                    c.open();
                if (!c.editing())
                    c.edit();
                // The drawer's cheque amounts are cleared and posted along with the emptied list.
                c["AssegnoEuro"].clear();
                c["AssegnoLire"].clear();
                c.post();
                DstExisted = false;
            }
            RefreshTotals();
            return;
        }
        RefreshTotals();
        // Runs the list modally. Afterwards a list with no rows turns the box back to N; the table
        // is opened only for that count and is left open or closed as it was found.
        RunChequeList();
        store::Table& a = *dm_->TbAssegniTmp;
        const bool wasOpen = a.active();
        if (!wasOpen)
            a.open();
        if (a.recordCount() == 0)
            edDST->setText(QStringLiteral("N"));
        if (!wasOpen)
            a.close();
        RefreshTotals();
    });
}

void TFrmGCFDaGCF::RunChequeList() {
    // The drawer is stored first, so the list starts from posted amounts.
    storeDrawer();
    // edTotColonne is the line the list opens under. Deleting the list afterwards runs its
    // destructor, which puts back TbAssegniTmp's AfterOpen hook.
    auto* list = new TFrmDSTdaGCF(dm_, edTotColonne, this);
    connect(list, &TFrmDSTdaGCF::abandoned, this,
            [this] { SetChequeListBox(QStringLiteral("N")); });
    // SquadraturaValue was refreshed just before by edDSTExit.
    list->Execute(SquadraturaValue);
    delete list;
    activateWindow();
}

// ---------------------------------------------------------------- bank lines

void TFrmGCFDaGCF::bankEnter() {
    InBankLines = true;
    if (CanClose)
        return;
    // The bank keys replace the drawer keys, and the drawer legend hides.
    Funzioni->setText(QString::fromUtf8(kBankKeys));
    Legenda->hide();
    ErrorHandler::guard([&] {
        store::Table& f = *dm_->TbFinanziarioTmp;
        if (f.active() && !f.editing())
            f.edit();
    });
}

void TFrmGCFDaGCF::CheckAccount() {
    // checking_ blocks re-entry: moving the focus to the value date inside the check would
    // otherwise call CheckAccount again through its entered signal.
    if (CanClose || !InBankLines || checking_)
        return;
    store::Table& f = *dm_->TbFinanziarioTmp;
    if (!f.active())
        return;
    checking_ = true;
    const bool done = ErrorHandler::guard([&] {
        htbanca->hide();
        // The typed account number is pulled into the record before the look-up.
        f.updateRecord();
        const QString numero = f["NumeroCC"].asString();
        store::Table& cc = *dm_->TbContiCorrentiBancari;
        cc.close();
        cc.setIndexName(QStringLiteral("IdxNumeroCC"));
        // The guard closes the table and returns it to its primary index on every way out, thrown
        // errors included.
        const auto primary = qScopeGuard([&cc] {
            cc.close();
            cc.setIndexName(QString());
        });
        cc.open();
        // On a match, the line takes the stored number, ABI and CAB joined into ABICAB, and
        // Ragioneria; lookedUp_ records the trimmed pair.
        if (cc.findKey({numero})) {
            const QString foundNumero = cc["NumeroCC"].asString();
            const QString abicab = cc["ABI"].asString() + cc["CAB"].asString();
            const int ragioneria = cc["Ragioneria"].asInteger();
            if (!f.editing())
                f.edit();
            f["NumeroCC"].setAsString(foundNumero);
            f["ABICAB"].setAsString(abicab);
            f["Ragioneria"].setAsInteger(ragioneria);
            lookedUp_ = {foundNumero.trimmed(), abicab.trimmed()};
            if (!DBDateEdit1->hasFocus())
                DBDateEdit1->setFocus(Qt::OtherFocusReason);
        } else {
            cc.close(); // the list shows the accounts in their primary order
            cc.setIndexName(QString());
            // An unknown number clears any earlier account off the line before the search list
            // opens.
            forgetAccount();
            OpenBankSearch();
        }
    });
    // guard returns false when the look-up failed.
    if (!done)
        forgetAccount(); // the look-up failed: nothing of another account stays on the line
    // a line goes on only with the account its look-up gave
    if (f.active() && !accountLookedUp())
        DBEditN5->setFocus(Qt::OtherFocusReason);
    checking_ = false;
}

// The account of the line as its look-up left it: a line that has none clears what an
// earlier look-up wrote (ABI-CAB, Ragioneria).
void TFrmGCFDaGCF::forgetAccount() {
    lookedUp_ = {};
    ErrorHandler::guard([&] {
        store::Table& f = *dm_->TbFinanziarioTmp;
        if (!f.active())
            return;
        // With nothing to clear the line is left untouched, so a row that has nothing to clear is
        // not put into edit mode.
        if (f["ABICAB"].asString().isEmpty() && f["Ragioneria"].isNull())
            return;
        if (!f.editing())
            f.edit();
        f["ABICAB"].clear();
        f["Ragioneria"].clear();
    });
}

// A stored line was stored with its looked-up account; a new one has none yet.
void TFrmGCFDaGCF::rememberStoredAccount() {
    lookedUp_ = {};
    store::Table& f = *dm_->TbFinanziarioTmp;
    // A new row, an empty table or a closed one leaves lookedUp_ empty.
    if (!f.active() || f.state() == store::Dataset::State::Insert || f.isEmpty())
        return;
    lookedUp_ = {f["NumeroCC"].asString().trimmed(), f["ABICAB"].asString().trimmed()};
}

bool TFrmGCFDaGCF::accountLookedUp() {
    store::Table& f = *dm_->TbFinanziarioTmp;
    if (!f.active())
        return false;
    const QString numero = f["NumeroCC"].asString().trimmed();
    const QString abicab = f["ABICAB"].asString().trimmed();
    // The comparison uses trimmed values: "123 " matches a looked-up "123", but a number changed
    // after the look-up, or an empty ABI-CAB, does not.
    return !numero.isEmpty() && !abicab.isEmpty() && numero == lookedUp_.numero &&
           abicab == lookedUp_.abicab;
}

void TFrmGCFDaGCF::OpenBankSearch() {
    htbanca->hide();
    store::Table& cc = *dm_->TbContiCorrentiBancari;
    if (!cc.active())
        cc.open();
    auto* list = new TFrmRicercaCCBancariDaGCF(dm_, this);
    // Reads the line's number and ABI-CAB as they stand after the choice, then moves on to the
    // value date.
    connect(list, &TFrmRicercaCCBancariDaGCF::accountChosen, this, [this] {
        store::Table& f = *dm_->TbFinanziarioTmp;
        lookedUp_ = {f["NumeroCC"].asString().trimmed(), f["ABICAB"].asString().trimmed()};
        FocusValueDate();
    });
    list->exec();
    delete list;
    activateWindow();
}

// A bank line is stored with its looked-up account only: a key that would leave a line typed
// without one sends the focus to the account box instead (an untouched new line simply goes).
bool TFrmGCFDaGCF::leavesLineWithoutAccount(QKeyEvent* e) {
    // Shift held with any key counts as a backward move.
    const bool back = e->key() == Qt::Key_Backtab || (e->modifiers() & Qt::ShiftModifier);
    QWidget* at = QApplication::focusWidget();
    bool leaves = false;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Insert:
        leaves = true;
        break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Tab and Enter leave the line only from its edges: backward from the account box, forward
        // from the amount box. A Tab in a date box, for example, stays on the line.
        leaves = back ? at == DBEditN5 : at == dbeditn8;
        break;
    default:
        break;
    }
    if (!leaves)
        return false;
    store::Table& f = *dm_->TbFinanziarioTmp;
    if (!f.active() || !f.editing())
        return false;
    bool refuse = false;
    ErrorHandler::guard([&] {
        f.updateRecord();
        // An untouched line may be left; a modified one needs a matching look-up.
        refuse = f.modified() && !accountLookedUp();
    });
    if (refuse && !DBEditN5->hasFocus())
        DBEditN5->setFocus(Qt::OtherFocusReason);
    // Returning true swallows the key.
    return refuse;
}

bool TFrmGCFDaGCF::GrigliaBancheKeyDown(QKeyEvent* e) {
    // Alt combinations skip the line check.
    if (!(e->modifiers() & Qt::AltModifier) && leavesLineWithoutAccount(e))
        return true;
    if (e->modifiers() & (Qt::AltModifier | Qt::ControlModifier))
        return false;
    switch (e->key()) {
    case Qt::Key_Escape:
        ErrorHandler::guard([&] { Abandon(); });
        return true;
    case Qt::Key_F2:
        ErrorHandler::guard([&] { Finish(); });
        return true;
    case Qt::Key_F8:
        ErrorHandler::guard([&] { BackToDrawer(); });
        return true;
    case Qt::Key_F4:
        // F4 opens the search only from the account box.
        if (QApplication::focusWidget() != DBEditN5)
            return false;
        ErrorHandler::guard([&] {
            const bool wasChecking = checking_;
            checking_ = true; // the list itself puts the focus on the value date
            OpenBankSearch();
            checking_ = wasChecking;
        });
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- ending

void TFrmGCFDaGCF::storeHeader() {
    store::Table& m = *dm_->TbMovimentiTmp;
    // The movement header is stored only when it is open and being edited.
    if (m.active() && m.editing()) {
        m.updateRecord();
        m.post();
    }
}

void TFrmGCFDaGCF::Abandon() {
    // Set first, so exits during the closing do nothing. Both tables are emptied, but the header
    // is still stored.
    CanClose = true;
    store::Table& f = *dm_->TbFinanziarioTmp;
    f.close();
    f.emptyTable();
    store::Table& c = *dm_->TbCassettoTmp;
    c.close();
    c.emptyTable();
    storeHeader();
    done(QDialog::Rejected);
}

void TFrmGCFDaGCF::Finish() {
    store::Table& f = *dm_->TbFinanziarioTmp;
    if (f.active() && f.editing()) {
        f.updateRecord();
        // Three cases: a looked-up line is posted; a modified line with an unverified number keeps
        // the dialog open with a warning; anything else goes on to close.
        if (accountLookedUp()) {
            f.post(); // the line typed with its account is kept (a ready line follows it)
        } else if (f.modified() && !f["NumeroCC"].asString().trimmed().isEmpty()) {
            // an account typed but not looked up: the line is neither kept nor dropped unseen
            ShowWarning(QStringLiteral(
                "Il conto corrente della riga non è stato verificato: confermarlo con INVIO o "
                "cercarlo con F4 (svuotando il numero la riga viene scartata)."));
            DBEditN5->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // Set only after the checks, so the warning path leaves the dialog open.
    CanClose = true;
    if (f.active()) {
        f.updateRecord();
        // Example: a line appended but never given a number is removed before the table closes.
        const bool hasRow = f.state() == store::Dataset::State::Insert || !f.isEmpty();
        if (hasRow && f["NumeroCC"].asString().isEmpty())
            f.remove(); // an unstored new row is simply dropped
        f.close();
    }
    storeHeader();
    // drawerFinished is emitted only here, not on Abandon.
    emit drawerFinished();
    done(QDialog::Accepted);
}

void TFrmGCFDaGCF::BackToDrawer() {
    InBankLines = false;
    // leave the bank row first, so its boxes finish on the row they belong to
    DBEditN4->setFocus(Qt::OtherFocusReason);
    InBankLines = false;
    store::Table& f = *dm_->TbFinanziarioTmp;
    f.close(); // an unstored row is dropped
    GrigliaBanche->update();
    // Reopening shows the stored lines again, formatted at once.
    f.open();
    applyFormats();
    if (!DBEditN4->hasFocus())
        DBEditN4->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- closing

void TFrmGCFDaGCF::closeEvent(QCloseEvent* e) {
    // Only a close after Finish or Abandon is accepted.
    if (CanClose)
        e->accept();
    else
        e->ignore();
}

// Until Finish or Abandon, QDialog's ESC and close requests do nothing; ESC reaches Abandon
// through the box and grid key handlers.
void TFrmGCFDaGCF::reject() {
    if (CanClose)
        QDialog::reject();
}
