/*
 * Runs the entry window of a financial transfer registration: it reads the agency header, opens
 * the work tables through the data module and starts a registration in entry mode. In entry mode
 * the user types the reason code in DbCM and the operation description; Enter or F2 stores the
 * header row and opens the drawer dialog, whose drawerFinished signal recomputes the imbalance and
 * switches to review mode. In review mode the keys go to the hidden TF8 box: F9 posts, asking
 * through TFrmConfermaReg how to settle a nonzero imbalance, F3 returns to entry and ESC discards.
 * A one-second timer and window activation refresh the desk status when the shared header changes.
 */
#include "FrmGiroContoFinanziario.h"

#include "DmGiroContoFinanziario.h"
#include "FrmConfermaReg.h"
#include "FrmGCFDaGCF.h"
#include "FrmRicercaCausaliMastrinoDaGCF.h"

#include "CommandButton.h"
#include "DBEditN.h"
#include "EditN.h"
#include "FormBuild.h"
#include "ScreenStyle.h"
#include "StatusBar.h"

#include "foundation/AgencyHeader.h"
#include "foundation/Lookups.h"
#include "foundation/NemboLib.h"
#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/Format.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

TFrmGiroContoFinanziario::TFrmGiroContoFinanziario(TDmGiroContoFinanziario* dm, QWidget* parent)
    : MainFrame(QStringLiteral("GiroConto Finanziario"), 10, parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmGiroContoFinanziario"));
    setHeaderText(QStringLiteral("GIROCONTO FINANZIARIO"));
    buildUi();

    // Connected before NewRegistration below, so the number and date labels are filled for the
    // first registration too; when Cassa is zero the desk text read from the header is left as it
    // is.
    connect(dm_, &TDmGiroContoFinanziario::registrationOpened, this,
            [this](const QString& n, const QString& d) {
                LbNumero->setText(n);
                LbData->setText(d);
                // the status bar follows the desk's day as REG/DEL do
                if (Cassa != 0) {
                    DeskText = DeskCaption(Cassa, d);
                    setDeskText(DeskText);
                }
            });

    // the agency header, read once
    dm_->ReadHeader();
    Cassa = dm_->Cassa;
    CogeOn = dm_->CogeOn;
    AgencyText = dm_->AgencyText;
    DeskText = dm_->DeskText;
    setAgencyText(AgencyText);
    setDeskText(DeskText);

    dm_->OpenWorkTables();
    dm_->NewRegistration();
    EnterEntryMode();

    // Another workstation's posting on this desk or its closing: on a server it is announced,
    // and shown within a second; on a folder it is looked for when the window is activated.
    store::AliasOps::headerChanged(store::kLedora); // starts listening
    // Each tick asks whether the header changed; a StoreError is swallowed so the timer keeps
    // running while the server is out of reach.
    auto* watch = new QTimer(this);
    connect(watch, &QTimer::timeout, this, [this] {
        bool changed = false;
        try {
            changed = store::AliasOps::headerChanged(store::kLedora);
        } catch (const store::StoreError&) {
            // the server out of reach: the next posting says so
        }
        if (changed)
            refreshDeskStatus();
    });
    watch->start(1000);

    // The dialog's top is the header bevel's bottom edge plus a margin: Panel2's y plus Bevel3's y
    // (10) plus 10. The dialog is a local, so the drawerFinished connection ends when it is
    // destroyed at the end of this call.
    DrawerDialog = [this] {
        TFrmGCFDaGCF dlg(dm_, Panel2->y() + Bevel3->y() + 10, this);
        connect(&dlg, &TFrmGCFDaGCF::drawerFinished, this, [this] {
            ShowImbalance();
            EnterReviewMode();
        });
        // Ragioneria starts at "1", the column total is left empty and the imbalance last shown is
        // passed in.
        dlg.Execute(QString::number(Cassa), QStringLiteral("1"), QString(), Squadratura);
        activateWindow(); // back to the entry window, also where no window manager does it
    };
    CausaleSearch = [this] {
        TFrmRicercaCausaliMastrinoDaGCF dlg(dm_, edCM, this);
        // Places the search list under the reason box, aligned with the MOVIMENTO label: in Panel2
        // coordinates x 24 and y 114 + 24 + 15 = 153, then mapped to the screen.
        const QPoint at =
            Panel2->mapToGlobal(QPoint(lbMovimento->x(), DbCM->y() + DbCM->height() + 15));
        dlg.move(at);
        dlg.exec();
    };
}

TFrmGiroContoFinanziario::~TFrmGiroContoFinanziario() = default;

QString TFrmGiroContoFinanziario::legendEntry() {
    return QStringLiteral("F2 = Termina - ESC = Abbandona - ALT+U = Uscita");
}

QString TFrmGiroContoFinanziario::legendReview() {
    return QStringLiteral("F3 = Modifica - F9 = Registra - ESC = Abbandona - ALT+U = Uscita");
}

void TFrmGiroContoFinanziario::buildUi() {
    Panel2 = body();
    Panel2->setObjectName(QStringLiteral("Panel2"));
    ScreenStyle::setBackground(Panel2, ScreenStyle::bodyColour());
    ScreenStyle::setBackground(bottom(), ScreenStyle::bottomColour());
    Legenda = legend();
    Legenda->setObjectName(QStringLiteral("Legenda"));
    btUscita = exitButton();
    btUscita->setObjectName(QStringLiteral("btUscita"));
    BarraDiStato = statusBar();
    BarraDiStato->setObjectName(QStringLiteral("BarraDiStato"));

    QWidget* b = Panel2;
    // Frames the number and date row; its y also places the drawer dialog.
    Bevel3 = new QFrame(b);
    Bevel3->setObjectName(QStringLiteral("Bevel3"));
    Bevel3->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel3->setGeometry(10, 10, 780, 48);

    Form::label(b, QStringLiteral("REG. NR."), QPoint(24, 24), 16);
    LbNumero =
        Form::display(b, "LbNumero", QRect(118, 19, 96, 28), 16, ScreenStyle::bodyTextColour());
    Form::label(b, QStringLiteral("DEL"), QPoint(236, 24), 16);
    LbData = Form::display(b, "LbData", QRect(282, 19, 130, 28), 16, ScreenStyle::bodyTextColour());

    lbMovimento = Form::label(b, QStringLiteral("MOVIMENTO"), QPoint(24, 86), 16, "lbMovimento");
    Form::label(b, QStringLiteral("Causale del Mastrino"), QPoint(24, 118));
    DbCM = Form::dataBox<TDBEditN>(b, "DbCM", QRect(190, 114, 64, 24), dm_->TbMovimentiTmp,
                                   QStringLiteral("CausaleMastrino"), 4,
                                   BaseEdit::CharCaseKind::Upper);

    htCausale = Form::searchHint(b, "htCausale", QRect(190, 140, 220, 20), 13);

    edCM = Form::readOnlyBox<TEditN>(b, "edCM", QRect(262, 114, 300, 24));

    Form::label(b, QStringLiteral("Squadratura"), QPoint(600, 90));
    edSquadratura =
        Form::display(b, "edSquadratura", QRect(600, 112, 180, 28), 13, ScreenStyle::alertColour());
    ScreenStyle::setBackground(edSquadratura, ScreenStyle::silver());

    Form::label(b, QStringLiteral("Descrizione Operazione"), QPoint(24, 178));
    dbDsOperazione = Form::dataBox<TDBEditN>(
        b, "dbDsOperazione", QRect(190, 174, 372, 24), dm_->TbMovimentiTmp,
        QStringLiteral("DescrizioneOperazione"), 30, BaseEdit::CharCaseKind::Upper);

    // receives the keys of the review mode
    TF8 = new QLineEdit(b);
    TF8->setObjectName(QStringLiteral("TF8"));
    TF8->setGeometry(780, 430, 9, 10);
    TF8->setFrame(false);
    TF8->setReadOnly(true);
    TF8->setFocusPolicy(Qt::ClickFocus);
    TF8->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; }")
                           .arg(ScreenStyle::bodyColour().name()));
    TF8->installEventFilter(this);

    setTabOrder(DbCM, dbDsOperazione);

    DbCM->setSearchHint(htCausale);
    connect(DbCM, &BaseEdit::entered, this, [this] { DbCMEnter(); });
    connect(DbCM, &BaseEdit::exited, this, [this] {
        htCausale->hide();
        // the field keeps the focus of its window while a dialog is open over it
        if (window()->focusWidget() == DbCM || checkingCausale_)
            return;
        if (!DbCMExit())
            QTimer::singleShot(0, DbCM, [this] { DbCM->setFocus(Qt::OtherFocusReason); });
    });
    // Any key hides the search hints. F2 and F9 run the same carry-forward check as leaving the
    // box, because they act without the box losing focus.
    DbCM->OnKeyDown = [this](QKeyEvent* e) {
        DbCM->hideSearchHint();
        htCausale->hide();
        switch (e->key()) {
        case Qt::Key_F4:
            openCausaleSearch();
            return true;
        case Qt::Key_F2:
        case Qt::Key_F9:
            // the reason is left for the drawer or the posting: it is checked as on leaving
            if (EntryMode && refuseCarryForward()) {
                DbCM->setFocus(Qt::OtherFocusReason);
                DbCM->selectAll();
                return true;
            }
            if (EntryMode)
                showCausaleDescription();
            windowKey(e->key());
            return true;
        case Qt::Key_F3:
        case Qt::Key_Escape:
            windowKey(e->key());
            return true;
        default:
            return false; // Enter moves on like Tab
        }
    };
    // Enter in the description acts as F2: windowKey treats Return, Enter and F2 alike.
    dbDsOperazione->OnKeyDown = [this](QKeyEvent* e) {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2:
        case Qt::Key_F3:
        case Qt::Key_F9:
        case Qt::Key_Escape:
            windowKey(e->key());
            return true;
        default:
            return false;
        }
    };
    // Deferred until the event loop runs, and skipped if the window has left entry mode by then.
    QTimer::singleShot(0, DbCM, [this] {
        if (EntryMode)
            DbCM->setFocus(Qt::OtherFocusReason);
    });
}

// ---------------------------------------------------------------- imbalance and modes

double TFrmGiroContoFinanziario::ComputeImbalance() {
    // The imbalance is computed by the data module from its work tables.
    return dm_->ComputeImbalance();
}

void TFrmGiroContoFinanziario::ShowImbalance() {
    // Squadratura keeps the value that the drawer dialog receives on opening.
    Squadratura = ComputeImbalance();
    edSquadratura->setText(FormatFloat(QStringLiteral("#,##0.00"), Squadratura));
}

void TFrmGiroContoFinanziario::EnterEntryMode() {
    // F3 and F9 are refused by windowKey in entry mode.
    EntryMode = true;
    F3Allowed = false;
    F9Allowed = false;
    setLegend(legendEntry());
}

void TFrmGiroContoFinanziario::EnterReviewMode() {
    EntryMode = false;
    F3Allowed = true;
    F9Allowed = true;
    setLegend(legendReview());
    // The review keys reach the window through TF8 and the event filter.
    TF8->setFocus(Qt::OtherFocusReason);
}

void TFrmGiroContoFinanziario::AbandonRegistration() {
    // Closing the header table drops what was typed before NewRegistration starts a fresh
    // registration.
    dm_->TbMovimentiTmp->close();
    edSquadratura->clear();
    edCM->clear();
    dm_->NewRegistration();
    EnterEntryMode();
    DbCM->setFocus(Qt::OtherFocusReason);
}

// Stores a column row still being edited, so the imbalance computed after it includes that row.
void TFrmGiroContoFinanziario::saveColumnRow() {
    store::Table* t = dm_->TbColonneTmp;
    if (t->active() && t->editing())
        t->checkBrowseMode();
}

void TFrmGiroContoFinanziario::storeHeader() {
    // the typed texts are in the header row already; store it so the dialogs read it
    store::Table* t = dm_->TbMovimentiTmp;
    if (t->active() && t->editing())
        t->post();
}

void TFrmGiroContoFinanziario::openDrawer() {
    if (DrawerDialog)
        DrawerDialog();
}

void TFrmGiroContoFinanziario::openCausaleSearch() {
    if (!CausaleSearch)
        return;
    // The flag stays set while the search list runs, so the exit handler of DbCM does not check
    // the reason when the focus moves into the list.
    checkingCausale_ = true;
    CausaleSearch();
    checkingCausale_ = false;
    DbCM->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------- causale field

void TFrmGiroContoFinanziario::DbCMEnter() {
    // In review mode the reason is locked: the focus is sent back to TF8 on the next event-loop
    // pass.
    if (!EntryMode) {
        // the causale cannot be changed in review mode
        QTimer::singleShot(0, TF8, [this] { TF8->setFocus(Qt::OtherFocusReason); });
        return;
    }
    store::Table* t = dm_->TbMovimentiTmp;
    // Puts the header row into edit mode so the code typed here goes into CausaleMastrino.
    if (t->active() && !t->editing())
        t->edit();
    htCausale->show();
}

// Returns false only when the carry-forward reason is refused; the exit handler then keeps the
// focus in DbCM. In review mode it always returns true.
bool TFrmGiroContoFinanziario::DbCMExit() {
    htCausale->hide();
    if (!EntryMode)
        return true;
    // the carry-forward reason is refused even where the reasons table lacks it
    if (refuseCarryForward())
        return false;
    showCausaleDescription();
    return true;
}

// The reason's description beside its code, or the notice of a code the table lacks.
void TFrmGiroContoFinanziario::showCausaleDescription() {
    const QString code = DbCM->text().trimmed();
    // An empty code counts as missing without asking the data module.
    if (code.isEmpty() || !dm_->CausaleExists(code))
        edCM->setText(QString::fromUtf8(Lookups::kCausaleMissing));
    else
        edCM->setText(dm_->CausaleDescription(code));
}

// Checks both the typed text and the stored CausaleMastrino field, so the reason is caught in
// either place; with the table closed or empty only the text counts.
bool TFrmGiroContoFinanziario::carryForwardReason() const {
    if (TDmGiroContoFinanziario::IsCarryForwardReason(DbCM->text()))
        return true;
    store::Table* t = dm_->TbMovimentiTmp;
    return t->active() && !t->isEmpty() &&
           TDmGiroContoFinanziario::IsCarryForwardReason(
               t->fieldByName(QStringLiteral("CausaleMastrino")).asString());
}

// Returns true when the reason is refused: the description is cleared and the warning shown, with
// the flag set so the exit handler does not warn a second time while the message box holds the
// focus.
bool TFrmGiroContoFinanziario::refuseCarryForward() {
    if (!carryForwardReason())
        return false;
    edCM->clear();
    checkingCausale_ = true;
    ShowWarning(TDmGiroContoFinanziario::CarryForwardRefusal());
    checkingCausale_ = false;
    return true;
}

void TFrmGiroContoFinanziario::backToCausale() {
    EnterEntryMode();
    DbCM->setFocus(Qt::OtherFocusReason);
    // Selected so the next keystroke replaces the refused code.
    DbCM->selectAll();
}

// ---------------------------------------------------------------- keys

void TFrmGiroContoFinanziario::changeEvent(QEvent* e) {
    MainFrame::changeEvent(e);
    // Activation is where a change made on a folder store is noticed.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        refreshDeskStatus();
}

void TFrmGiroContoFinanziario::refreshDeskStatus() {
    try {
        // A StoreError is swallowed here.
        dm_->RefreshDeskStatus();
    } catch (const store::StoreError&) {
        // the header out of reach: the posting reads it again, and says why it cannot
    }
}

bool TFrmGiroContoFinanziario::eventFilter(QObject* watched, QEvent* event) {
    // the review mode's keys go to TF8, out of sight: the legend that lists them shows the
    // focus with a thick frame
    if (watched == TF8 && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        Legenda->setLineWidth(event->type() == QEvent::FocusIn ? 2 : 1);
    if (watched == TF8 && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        switch (k->key()) {
        case Qt::Key_F2:
        case Qt::Key_F3:
        case Qt::Key_F9:
        case Qt::Key_Escape:
            windowKey(k->key());
            return true;
        default:
            // Other keys are swallowed when pressed alone or with Shift; combinations with other
            // modifiers go on to MainFrame's filter.
            return k->modifiers() == Qt::NoModifier ||
                   k->modifiers() == Qt::ShiftModifier; // nothing to type here
        }
    }
    return MainFrame::eventFilter(watched, event);
}

// Returns true for every key it owns, including F3 and F9 when they are not allowed, and false for
// any other key so the caller lets it through.
bool TFrmGiroContoFinanziario::windowKey(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        // In both modes the pending column row is stored and the imbalance refreshed; only entry
        // mode goes on to the drawer dialog.
        saveColumnRow();
        ShowImbalance();
        if (EntryMode) {
            if (refuseCarryForward()) {
                backToCausale();
                return true;
            }
            storeHeader();
            openDrawer();
        }
        return true;
    case Qt::Key_F3:
        if (!F3Allowed)
            return true;
        EnterEntryMode();
        DbCM->setFocus(Qt::OtherFocusReason);
        return true;
    case Qt::Key_F9:
        if (F9Allowed)
            RegisterEntry();
        return true;
    case Qt::Key_Escape:
        AbandonRegistration();
        return true;
    default:
        return false;
    }
}

// ---------------------------------------------------------------- registering

void TFrmGiroContoFinanziario::RegisterEntry() {
    // The header row is stored first so the carry-forward check also sees the stored field.
    storeHeader();
    if (refuseCarryForward()) {
        // nothing is posted, not even by "Forza": the reason is to be typed again
        backToCausale();
        return;
    }
    const double d = ComputeImbalance();
    const double total = dm_->ColumnsNet;
    bool posted = true;
    // A zero imbalance is posted directly; any other value asks how to settle it.
    if (d == 0) {
        posted = PostRegistration(total);
    } else {
        TFrmConfermaReg dlg(this);
        dlg.Execute(store::floatToStr(d));
        activateWindow(); // back from the dialog, for the keyboard
        switch (dlg.ImbalanceChoice) {
        case TFrmConfermaReg::Resto:
            // Resto adds the difference as change in the cash drawer; Compensa adds a balancing
            // row carrying the operation description. If posting fails, either addition is taken
            // back, so a later F9 starts from the same rows.
            dm_->AddCashChange(d);
            posted = PostRegistration(total);
            if (!posted)
                dm_->UndoCashChange(d);
            break;
        case TFrmConfermaReg::Compensa:
            dm_->AddCompensationRow(d, dbDsOperazione->text());
            posted = PostRegistration(total);
            if (!posted)
                dm_->RemoveCompensationRow();
            break;
        case TFrmConfermaReg::Forza:
            posted = PostRegistration(total);
            break;
        // Torna posts nothing and leaves posted true, so the window returns to entry mode on the
        // same registration with the focus on the reason box.
        default: // Torna: the same registration, for corrections
            break;
        }
    }
    if (!posted) {
        // the store refused it: nothing was written, F9 can try again
        ShowImbalance();
        // A refused posting stays in review mode with the imbalance shown again.
        EnterReviewMode();
        return;
    }
    EnterEntryMode();
    DbCM->setFocus(Qt::OtherFocusReason);
}

// Only a StoreError is caught and shown, returning false; on success the imbalance and reason
// displays are cleared.
bool TFrmGiroContoFinanziario::PostRegistration(double totaleOperazione) {
    try {
        dm_->PostRegistration(totaleOperazione);
    } catch (const store::StoreError& e) {
        ShowStoreError(e.message());
        return false;
    }
    edSquadratura->clear();
    edCM->clear();
    return true;
}
