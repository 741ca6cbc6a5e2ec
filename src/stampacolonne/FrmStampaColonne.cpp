/*
 * Runs the column-print window: a selection box, a generate button, a result grid with totals, and
 * print and spreadsheet commands. The data module opens its tables at construction and closes them
 * when the window closes. Generation fills a TDmStampaColonne selection, opens the query, computes
 * the totals and sizes the grid model. Printing and export work only while the result panel is
 * shown, and the panel is hidden again whenever a selection field is changed or entered. After a
 * print or export has walked the query, the grid model is reloaded. ShowPreview and AskSheetPath
 * can replace the preview and the save dialog.
 */
#include "FrmStampaColonne.h"

#include "ColonneGridModel.h"
#include "DmStampaColonne.h"
#include "FoglioColonne.h"
#include "QrColonne.h"

#include "CommandButton.h"
#include "EditN.h"
#include "FocusDBDateEdit.h"
#include "FormBuild.h"
#include "ScreenStyle.h"
#include "SearchListDialog.h"
#include "StatusBar.h"

#include "Output.h"
#include "OutputPlaces.h"
#include "Print.h"

#include "foundation/AgencyHeader.h"
#include "foundation/Clock.h"
#include "foundation/NemboLib.h"
#include "foundation/Settings.h"
#include "store/Format.h"
#include "store/Query.h"
#include "store/Table.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTableView>
#include <QTimer>

namespace {

// A size-13 label with its text aligned right, used so the totals line up with the grid's amount
// columns.
QLabel* totalLabel(QWidget* parent, const char* name, const QRect& r) {
    QLabel* l = Form::label(parent, QString(), r, 13, name);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TFrmStampaColonne::TFrmStampaColonne(TDmStampaColonne* dm, QWidget* parent)
    : MainFrame(QStringLiteral("Stampa Colonne"), 0, parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmStampaColonne"));
    setHeaderText(QStringLiteral("STAMPA COLONNE"));
    buildUi();
    readHeader();
    dm_->OpenTables();
    // Signals are blocked while the list is filled, so the column-change rule runs once, on the
    // first code, in the call that follows.
    cbCol->blockSignals(true);
    cbCol->addItems(dm_->ColumnCodes());
    // "TUTTE" is added after the coded columns, so it is the last item.
    cbCol->addItem(QString::fromLatin1(TDmStampaColonne::kAll));
    cbCol->setCurrentIndex(0);
    cbCol->blockSignals(false);
    cbColChange();
    // The default preview; it can be replaced by assigning another function.
    ShowPreview = [this](TQrColonne& qr) { defaultPreview(qr); };
    connect(this, &MainFrame::shown, this, &TFrmStampaColonne::windowShown);
}

TFrmStampaColonne::~TFrmStampaColonne() = default;

void TFrmStampaColonne::readHeader() {
    const AgencyHeaderInfo h = ReadAgencyHeader();
    if (!h.present)
        return;
    Citta = h.citta;
    AgencyText = h.descrizioneAG;
    CassaOperativa = h.cassaOperativa;
    DeskText = h.cassaText;
    setAgencyText(AgencyText);
    setDeskText(DeskText);
}

void TFrmStampaColonne::buildUi() {
    QWidget* b = body();
    ScreenStyle::setBackground(b, ScreenStyle::bodyColour());
    BarraDiStato = statusBar();
    BarraDiStato->setObjectName(QStringLiteral("BarraDiStato"));
    btUscita = exitButton();
    setLegend(QStringLiteral("ALT+G = Genera - ALT+S = Stampa - ALT+E = Excel - ALT+U = Uscita"));

    auto* frame = new QFrame(b);
    frame->setObjectName(QStringLiteral("Bevel1"));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // Frame around the selection fields.
    frame->setGeometry(10, 8, 780, 104);

    Form::label(b, QStringLiteral("Cassa"), QPoint(24, 22), 13, "lbCassa");
    edcassa = new QLineEdit(b);
    edcassa->setObjectName(QStringLiteral("edcassa"));
    edcassa->setGeometry(80, 18, 32, 24);
    // One character holds a whole cash-desk code; the event filter limits which keys can be typed.
    edcassa->setMaxLength(1);
    edcassa->installEventFilter(this);
    paintCassa(false);

    cbData = new QCheckBox(QStringLiteral("Con limiti Data"), b);
    cbData->setObjectName(QStringLiteral("cbData"));
    cbData->setFont(ScreenStyle::font(13, true));
    cbData->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; }").arg(ScreenStyle::bodyTextColour().name()));
    cbData->setGeometry(140, 20, 130, 20);
    cbData->installEventFilter(this);
    connect(cbData, &QCheckBox::toggled, this, [this] { cbDataClick(); });

    lbDal = Form::label(b, QStringLiteral("Dal"), QPoint(290, 22), 13, "lbDal");
    DataDal = new FocusDBDateEdit(b);
    DataDal->setObjectName(QStringLiteral("DataDal"));
    DataDal->setGeometry(320, 18, 110, 24);
    lbAl = Form::label(b, QStringLiteral("al"), QPoint(446, 22), 13, "lbAl");
    dataAl = new FocusDBDateEdit(b);
    dataAl->setObjectName(QStringLiteral("dataAl"));
    dataAl->setGeometry(468, 18, 110, 24);
    // The date boxes stay disabled until "Con limiti Data" is ticked.
    for (QWidget* w : {static_cast<QWidget*>(lbDal), static_cast<QWidget*>(lbAl),
                       static_cast<QWidget*>(DataDal), static_cast<QWidget*>(dataAl)})
        w->setEnabled(false);
    // Typing a date changes the selection, so the result on screen no longer matches it.
    connect(DataDal, &BaseEdit::entered, this, [this] { hideResult(); });
    connect(dataAl, &BaseEdit::entered, this, [this] { hideResult(); });
    connect(dataAl, &FocusDBDateEdit::completed, this, [this] { dataAlExit(); });

    Form::label(b, QStringLiteral("Colonna"), QPoint(24, 52), 13, "lbColonna");
    cbCol = new QComboBox(b);
    cbCol->setObjectName(QStringLiteral("cbCol"));
    cbCol->setGeometry(80, 48, 90, 24);
    cbCol->setEditable(false);
    cbCol->installEventFilter(this);
    connect(cbCol, &QComboBox::currentIndexChanged, this, [this] { cbColChange(); });
    // read-only, on silver as the other boxes that only show a text
    descol = Form::displayLine(b, "descol", QRect(180, 48, 300, 24), Qt::black, false);

    Form::label(b, QStringLiteral("Causale mastrino"), QPoint(24, 82), 13, "lbCausale");
    edCau = new TEditN(b);
    edCau->setObjectName(QStringLiteral("edCau"));
    edCau->setGeometry(150, 78, 56, 24);
    edCau->setCharCase(BaseEdit::CharCaseKind::Upper);
    edCau->setMaxLength(4);
    // Read-only box showing the description of the reason typed in edCau.
    edCM = Form::readOnlyBox<TEditN>(b, "edCM", QRect(214, 78, 266, 24));
    htCausale = Form::searchHint(b, "htCausale", QRect(150, 103, 220, 18));
    edCau->setSearchHint(htCausale);
    connect(edCau, &BaseEdit::exited, this, [this] {
        htCausale->hide();
        // a dialog opened over the window keeps the field as the window's focus
        if (checkingCausale_ || window()->focusWidget() == edCau)
            return;
        edCauExit();
    });
    // F4 opens the reason search list instead of any action the field would normally take; other
    // keys go to the field.
    edCau->OnKeyDown = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_F4) {
            edCau->hideSearchHint();
            htCausale->hide();
            OpenCausaleSearch();
            return true;
        }
        return false;
    };

    btstampa = new CommandButton(QStringLiteral("&Genera"), b);
    btstampa->setObjectName(QStringLiteral("btstampa"));
    btstampa->setGeometry(660, 46, 110, 32);
    connect(btstampa, &QPushButton::clicked, this, [this] { btstampaClick(); });

    // result panel
    pnGriglia = new QFrame(b);
    pnGriglia->setObjectName(QStringLiteral("pnGriglia"));
    pnGriglia->setGeometry(10, 122, 780, 318);
    ScreenStyle::setBackground(pnGriglia, ScreenStyle::bodyColour());
    DBGrid1 = new QTableView(pnGriglia);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setGeometry(0, 0, 780, 290);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->verticalHeader()->setDefaultSectionSize(18);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->setTabKeyNavigation(false);
    DBGrid1->setFont(ScreenStyle::font(12));
    GridModel = new ColonneGridModel(dm_, this);
    DBGrid1->setModel(GridModel);
    // left[i] is the x where column i starts. With the widths in ColonneGridModel: left[5] =
    // 12+24+71+55+44+49 = 255, left[6] = 498, left[7] = 584, left[8] = 673. The array holds nine
    // entries, one per grid column.
    int x = 12; // past the row indicator
    int left[9] = {};
    for (int i = 0; i < ColonneGridModel::columns().size(); ++i) {
        DBGrid1->setColumnWidth(i, ColonneGridModel::columns()[i].width);
        left[i] = x;
        x += ColonneGridModel::columns()[i].width;
    }
    // on the totals' own line, its text on their baseline
    Form::label(pnGriglia, QStringLiteral("Totali:"), QRect(left[5] + 180, 294, 100, 20), 13,
                "lbTotali")
        ->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Each total starts 20 pixels before its column and is 20 pixels wider, so its right edge
    // matches the column's: 478 + 106 = 498 + 86.
    lbTotEntrate = totalLabel(pnGriglia, "lbTotEntrate", QRect(left[6] - 20, 294, 86 + 20, 20));
    lbTotUscite = totalLabel(pnGriglia, "lbTotUscite", QRect(left[7] - 20, 294, 89 + 20, 20));
    lbTotSaldo = totalLabel(pnGriglia, "lbTotSaldo", QRect(left[8] - 20, 294, 86 + 20, 20));
    // The result panel stays hidden until a generation succeeds; print and export check this.
    pnGriglia->hide();

    // Made with no parent and added to the window's command bar, next to the exit button.
    btStampa = new CommandButton(QStringLiteral("&Stampa"));
    btStampa->setObjectName(QStringLiteral("btStampa"));
    btStampa->setFixedSize(90, 29);
    addCommandButton(static_cast<CommandButton*>(btStampa));
    connect(btStampa, &QPushButton::clicked, this, [this] { btStampaClick(); });
    btFoglio = new CommandButton(QStringLiteral("&Excel"));
    btFoglio->setObjectName(QStringLiteral("btFoglio"));
    btFoglio->setFixedSize(90, 29);
    addCommandButton(static_cast<CommandButton*>(btFoglio));
    connect(btFoglio, &QPushButton::clicked, this, [this] { btFoglioClick(); });

    // Follows the on-screen order from cash desk to the generate button, going through the date
    // boxes even when they are disabled.
    setTabOrder(edcassa, cbData);
    setTabOrder(cbData, DataDal);
    setTabOrder(DataDal, dataAl);
    setTabOrder(dataAl, cbCol);
    setTabOrder(cbCol, edCau);
    setTabOrder(edCau, btstampa);
}

void TFrmStampaColonne::windowShown() {
    if (dm_->history()) {
        // Only in history mode is the title given the registration period of the history archive.
        const QString title = QStringLiteral("Stampa Colonne da Storico ") +
                              RegistrationPeriodText(QStringLiteral("LedoraStorico"));
        setWindowTitle(title);
        setHeaderText(title); // shown in upper case; the title bar later gets the version caption
    }
    // Focus is set on the next event-loop turn, after showing has finished.
    QTimer::singleShot(0, edcassa, [this] { edcassa->setFocus(Qt::OtherFocusReason); });
}

void TFrmStampaColonne::hideResult() {
    pnGriglia->hide();
}

// ---------------------------------------------------------------- fields

void TFrmStampaColonne::cbColChange() {
    // Any column change hides the result, whose lines were generated for the previous column.
    const QString code = cbCol->currentText();
    if (code == QLatin1String(TDmStampaColonne::kAll))
        descol->setText(QStringLiteral("TUTTE LE COLONNE"));
    else
        descol->setText(dm_->ColumnDescription(code).toUpper());
    hideResult();
}

bool TFrmStampaColonne::cbColKey(QKeyEvent* e) {
    if (isEnter(e->key())) {
        // Enter moves to the next field instead of confirming the list.
        focusNextChild();
        return true;
    }
    // Tab, Backtab and Alt combinations go through, so field moves and the window's shortcuts
    // still work.
    if (e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab ||
        (e->modifiers() & Qt::AltModifier))
        return false;
    const QString t = e->text();
    if (t.isEmpty() || !t.at(0).isPrint())
        return e->key() != Qt::Key_F4 && e->key() != Qt::Key_Space ? false : true;
    const QChar c = t.at(0).toUpper();
    for (int i = 0; i < cbCol->count(); ++i) {
        // Jumps to the first item starting with the typed letter, ignoring case. For example, "t"
        // goes to "TUTTE" unless a coded column before it starts with T.
        if (cbCol->itemText(i).startsWith(c)) {
            if (cbCol->currentIndex() != i)
                cbCol->setCurrentIndex(i); // applies the column-change rule
            break;
        }
    }
    return true; // no key is typed into the list
}

void TFrmStampaColonne::cbDataClick() {
    const bool on = cbData->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(lbDal), static_cast<QWidget*>(lbAl),
                       static_cast<QWidget*>(DataDal), static_cast<QWidget*>(dataAl)})
        w->setEnabled(on);
    if (on) {
        DataDal->setFocus(Qt::OtherFocusReason);
    } else {
        // Unticking empties both dates; Generate ignores them anyway when limits are off.
        DataDal->clear();
        dataAl->clear();
    }
}

void TFrmStampaColonne::dataAlExit() {
    // Guards against a second check that the warning's focus change could start while the first is
    // still showing.
    if (checkingDates_)
        return;
    const QDate dal = store::strToDate(DataDal->text());
    const QDate al = store::strToDate(dataAl->text());
    // Only two valid dates are compared: 10/03 then 01/03 warns, while an empty or partial date
    // passes.
    if (dal.isValid() && al.isValid() && dal > al) {
        checkingDates_ = true;
        ShowWarning(QStringLiteral("La data finale non può essere minore della data iniziale!"));
        checkingDates_ = false;
        // Focus is sent back to the end date after the warning has closed, so a valid range can be
        // entered.
        QTimer::singleShot(0, dataAl, [this] { dataAl->setFocus(Qt::OtherFocusReason); });
    }
}

void TFrmStampaColonne::edCauExit() {
    const QString code = edCau->text().trimmed().toUpper();
    // An empty code means every reason, so there is no description.
    if (code.isEmpty()) {
        edCM->clear();
        return;
    }
    bool found = false;
    const QString text = dm_->CausaleDescription(code, &found);
    if (found) {
        edCM->setText(text);
        return;
    }
    // Set while the message box is open, so the focus the field loses to the box does not run this
    // check again.
    checkingCausale_ = true;
    ShowInformation(QStringLiteral("Codice inesistente!"));
    checkingCausale_ = false;
    OpenCausaleSearch();
}

void TFrmStampaColonne::OpenCausaleSearch() {
    // Set for as long as the dialog is open, so edCau losing focus to it does not check the code.
    checkingCausale_ = true;
    SearchListDialog dlg(QStringLiteral("Causali Mastrino"), 23, this);
    dlg.setObjectName(QStringLiteral("FrmRicercaCausali"));
    store::Table& t = *dm_->Cau2;
    if (!t.active())
        t.open();
    dlg.setDataSource(&t, {{QStringLiteral("Causale"), QString(), 0},
                           {QStringLiteral("Descrizione"), QString(), 404}});
    dlg.resize(513, 304);
    // The dialog reads Cau2 and leaves it on the chosen reason; the code and description are then
    // read from there.
    dlg.placeBelow(edCau, body());
    dlg.exec();
    checkingCausale_ = false;
    activateWindow();
    if (dlg.chosen()) {
        edCau->setText(t.fieldByName(QStringLiteral("Causale")).asString());
        edCM->setText(t.fieldByName(QStringLiteral("Descrizione")).asString());
        // Moving focus to the cash desk with OtherFocusReason also hides the result, through the
        // event filter.
        edcassa->setFocus(Qt::OtherFocusReason);
    } else {
        // On cancel the code is cleared, so an unknown code never stays in the field.
        edCau->clear();
        edCM->clear();
        edCau->setFocus(Qt::OtherFocusReason);
    }
}

void TFrmStampaColonne::paintCassa(bool focused) {
    QPalette p = edcassa->palette();
    p.setColor(QPalette::Base, focused ? QColor(Qt::white) : QColor(192, 192, 192));
    p.setColor(QPalette::Text, focused ? QColor(Qt::red) : QColor(Qt::black));
    edcassa->setPalette(p);
}

bool TFrmStampaColonne::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edcassa) {
        // the colours of the other boxes: white (red figures) with the focus, silver without
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            paintCassa(event->type() == QEvent::FocusIn);
        // Entering the field, not the window coming back to it after a preview or a box.
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
            // Focus returning after the window was reactivated, or after a popup, keeps the result
            // shown; any other entry hides it.
            if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
                hideResult();
        }
        if (event->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(event);
            if (isEnter(k->key())) {
                focusNextChild();
                return true;
            }
            const QString t = k->text();
            // Editing and navigation keys, shortcuts with Alt or Ctrl, and keys with no text all
            // keep their normal handling.
            if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Tab ||
                k->key() == Qt::Key_Backtab ||
                (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier)) || t.isEmpty())
                return false;
            // Only *, 1, 2, 3, 4 and 9 are accepted. For example, typing "2" over "1" replaces it,
            // while "5" is dropped by the return below.
            if (t.size() == 1 && QStringLiteral("*12349").contains(t.at(0))) {
                edcassa->selectAll(); // one character: the new one replaces the old
                return false;
            }
            return true; // any other key is discarded
        }
    }
    if (watched == cbData && event->type() == QEvent::KeyPress &&
        isEnter(static_cast<QKeyEvent*>(event)->key())) {
        focusNextChild();
        return true;
    }
    if (watched == cbCol && event->type() == QEvent::KeyPress)
        return cbColKey(static_cast<QKeyEvent*>(event));
    return MainFrame::eventFilter(watched, event);
}

// ---------------------------------------------------------------- generation and print

void TFrmStampaColonne::btstampaClick() {
    // The cash desk is the only field that must be filled; the column always has an item, and an
    // empty reason means every reason.
    if (edcassa->text().isEmpty()) {
        ShowPlainMessage(QStringLiteral("Valore cassa non valido!"));
        edcassa->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Totals are reset before generating, so a failed generation does not leave the previous
    // figures behind.
    TotEntrate = TotUscite = TotSaldo = 0;
    ColonneSelection s;
    s.cassa = edcassa->text();
    s.colonna = cbCol->currentText();
    s.causale = edCau->text().trimmed().toUpper();
    s.limits = cbData->isChecked();
    if (s.limits) {
        s.dal = store::strToDate(DataDal->text());
        s.al = store::strToDate(dataAl->text());
    }
    // The grid is emptied before the query is reopened, so it never reads the closed query or kept
    // blocks from the previous one.
    GridModel->reload(0);
    if (!dm_->Generate(s)) {
        ShowWarning(QStringLiteral("Nessun dato con gli estremi indicati!"));
        edcassa->setFocus(Qt::OtherFocusReason);
        return;
    }
    const ColonneTotals t = dm_->ComputeTotals();
    TotEntrate = t.entrate;
    TotUscite = t.uscite;
    TotSaldo = t.saldo;
    // The grid gets the number of lines counted while the totals were computed, which also becomes
    // its row count.
    GridModel->reload(t.righe);
    lbTotEntrate->setText(FormatFloat(QStringLiteral("#,##0.00"), TotEntrate));
    lbTotUscite->setText(FormatFloat(QStringLiteral("#,##0.00"), TotUscite));
    lbTotSaldo->setText(FormatFloat(QStringLiteral("#,##0.00"), TotSaldo));
    pnGriglia->show();
    if (t.righe > 0)
        DBGrid1->selectRow(0);
}

void TFrmStampaColonne::btStampaClick() {
    // The panel is shown only after a successful generation, so its visibility tells whether there
    // are lines to print.
    if (pnGriglia->isHidden()) {
        ShowWarning(QStringLiteral("Effettuare prima la generazione della stampa!"));
        return;
    }
    TQrColonne::Heading h;
    h.citta = Citta;
    h.limits = cbData->isChecked();
    // The heading gets the dates as typed in the boxes, not as they were bound to the query.
    h.dal = DataDal->text();
    h.al = dataAl->text();
    TQrColonne qr(dm_, h);
    if (ShowPreview)
        ShowPreview(qr);
    // the report walked the lines: the grid reads them again where it needs them
    GridModel->reload(GridModel->rowCount());
}

void TFrmStampaColonne::btFoglioClick() {
    if (pnGriglia->isHidden()) {
        ShowWarning(QStringLiteral("Effettuare prima la generazione della stampa!"));
        return;
    }
    // Proposes an .xlsx file in the PDF folder, named after the same document name as the
    // printout.
    const QString proposed =
        QDir(Settings::pdfDir())
            .absoluteFilePath(
                TQrColonne::DocumentName(dm_->selection(), dm_->history(), Clock::today()) +
                QStringLiteral(".xlsx"));
    const QString path = AskSheetPath
                             ? AskSheetPath(proposed)
                             : QFileDialog::getSaveFileName(
                                   this, QStringLiteral("Salva le colonne in un foglio di calcolo"),
                                   proposed, QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
    // An empty path means the save was cancelled, and nothing is written.
    if (path.isEmpty())
        return;
    TQrColonne::Heading h;
    h.citta = Citta;
    h.limits = cbData->isChecked();
    h.dal = DataDal->text();
    h.al = dataAl->text();
    QString error;
    // The format follows only the extension, ignoring case: "colonne.CSV" is written as CSV, and
    // any other name as xlsx.
    const bool csv = path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
    const bool ok = ScriviFoglioColonne(*dm_, h, path, csv, &error);
    // the sheet walked the lines: the grid reads them again where it needs them
    GridModel->reload(GridModel->rowCount());
    if (ok)
        ShowInformation(QStringLiteral("Foglio salvato nel file ") +
                        QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    else
        ShowWarning(QStringLiteral("Foglio non salvato: %1").arg(error));
}

QString TFrmStampaColonne::PdfFilePath() const {
    return report::pdfFileName(
        Settings::pdfDir(),
        TQrColonne::DocumentName(dm_->selection(), dm_->history(), Clock::today()));
}

void TFrmStampaColonne::defaultPreview(TQrColonne& qr) {
    QPrinter printer(QPrinter::HighResolution);
    // Without a system printer the printout goes to a PDF file at PdfFilePath instead.
    const bool toFile = !report::hasSystemPrinter();
    report::setUpPrinter(printer, QString(), toFile ? PdfFilePath() : QString());
    QString error;
    const bool printed = report::preview({&qr.report()}, printer, this,
                                         QStringLiteral("Anteprima di stampa - Stampa colonne"),
                                         report::suiteOutputRules(), &error);
    // An error is always reported. The saved-file message appears only for a file output that was
    // printed and now exists.
    if (!error.isEmpty())
        ShowWarning(QStringLiteral("Stampa non salvata: %1").arg(error));
    else if (printed && toFile && QFileInfo::exists(printer.outputFileName()))
        ShowInformation(QStringLiteral("Stampa salvata nel file ") +
                        QDir::toNativeSeparators(printer.outputFileName()));
}

void TFrmStampaColonne::closeEvent(QCloseEvent* e) {
    // The tables and the query are closed before the window closes; they are reopened only when a
    // new window is built.
    dm_->CloseTables();
    MainFrame::closeEvent(e);
}
