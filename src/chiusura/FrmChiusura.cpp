/*
 * Window of the day closing for the agency's operating desk. At start it reads the agency header,
 * the desk's working date and the printers; leaving the closing date proposes an opening date.
 * Starting the closing, with the button or by leaving the printer list, runs one sequence: check
 * the dates, confirm, check the backup folder, take the desk's agency lock, save the archives,
 * compute the balances through ClosingCore, print, confirm again, and then either export and empty
 * the archives on a secondary desk or carry the balances forward through TFrmRiportoSaldi. Each
 * step colours its label while it runs and ticks its box when done. running_ blocks a second start
 * and closing the window, and every way out of the run unlocks the fields and lets the lock go.
 */
#include "FrmChiusura.h"

#include "ClosingArchives.h"
#include "DmChiusura.h"
#include "FrmRiportoSaldi.h"
#include "StampaChiusura.h"

#include "CommandButton.h"
#include "ErrorHandler.h"
#include "FocusEdit.h"
#include "FormBuild.h"
#include "FrmSceltaDrive.h"
#include "ScreenStyle.h"
#include "StatusBar.h"

#include "foundation/AgencyHeader.h"
#include "foundation/CashDesk.h"
#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QTimer>

namespace {

constexpr int kCaption = 16; // pixel height of this window's captions

// Shown when either date fails its check.
const QString kDataNonValida = QStringLiteral("Data non valida!");

} // namespace

// core_ works on the same data module, so the window and ClosingCore share its totals and work
// tables. buildUi must run before FormCreate, which fills the widgets buildUi makes.
TFrmChiusura::TFrmChiusura(TdmChiusura* dm, QWidget* parent)
    : MainFrame(QStringLiteral("Chiusura Giornata di Cassa"), 14, parent), dm_(dm), core_(*dm) {
    setObjectName(QStringLiteral("FrmChiusura"));
    buildUi();
    FormCreate();
}

TFrmChiusura::~TFrmChiusura() = default;

void TFrmChiusura::buildUi() {
    QWidget* b = body();
    setLegend(QStringLiteral("ALT+C = Avvia Chiusura - ALT+U = Uscita"));
    btUscita = exitButton();
    BarraDiStato = statusBar();
    BarraDiStato->setObjectName(QStringLiteral("BarraDiStato"));

    // FormCreate replaces this text with one that carries the desk number.
    lbRiepilogo = Form::label(b, QStringLiteral("Riepilogo di chiusura cassa  in data"),
                              QPoint(40, 44), kCaption, "lbRiepilogo");
    datachiusa = new FocusEdit(b);
    datachiusa->setObjectName(QStringLiteral("datachiusa"));
    datachiusa->setGeometry(410, 40, 110, 26);
    datachiusa->setMaxLength(10);
    // Shows the weekday of the typed closing date, kept up to date by datachiusaChange.
    lbcloseday = Form::label(b, QString(), QPoint(540, 44), kCaption, "lbcloseday");
    lbcloseday->setFixedWidth(200);

    lbRipresa = Form::label(b, QStringLiteral("con ripresa saldi in data"), QPoint(40, 86),
                            kCaption, "lbRipresa");
    DataAperta = new FocusEdit(b);
    DataAperta->setObjectName(QStringLiteral("DataAperta"));
    DataAperta->setGeometry(410, 82, 110, 26);
    DataAperta->setMaxLength(10);
    lbOpenDay = Form::label(b, QString(), QPoint(540, 86), kCaption, "lbOpenDay");
    lbOpenDay->setFixedWidth(200);
    for (FocusEdit* e : {datachiusa, DataAperta}) {
        e->setFont(ScreenStyle::font(15, true));
        e->setAlignment(Qt::AlignCenter);
    }

    lbStampante = Form::label(b, QStringLiteral("Effettua le stampe di chiusura sulla stampante:"),
                              QPoint(40, 134), kCaption, "lbStampante");
    Stampanti = new QComboBox(b);
    Stampanti->setObjectName(QStringLiteral("Stampanti"));
    Stampanti->setEditable(false);
    Stampanti->setGeometry(40, 160, 440, 26);
    Stampanti->setFont(ScreenStyle::font(13, true));
    btChiusura = new CommandButton(QStringLiteral("Avvia &Chiusura"), b);
    btChiusura->setObjectName(QStringLiteral("btChiusura"));
    btChiusura->setGeometry(510, 157, 170, 32);

    // One entry per step, in the order the run takes them; the pointers let the loop set the
    // member check boxes and labels.
    struct Passo {
        QCheckBox** box;
        QLabel** label;
        const char* boxName;
        const char* labelName;
        const char* text;
    };
    const Passo passi[] = {
        {&cbBackUp, &lbBackUp, "cbBackUp", "lbBackUp", "Salvataggio archivi"},
        {&cbQuadratura, &lbQuadratura, "cbQuadratura", "lbQuadratura", "Calcolo saldi"},
        {&cbStampe, &lbStampe, "cbStampe", "lbStampe", "Stampe di chiusura"},
        {&cbRiporto, &lbRiporto, "cbRiporto", "lbRiporto", "Riporto saldi"},
    };
    // The step rows sit 34 pixels apart, starting at y 218.
    int y = 218;
    for (const Passo& p : passi) {
        auto* box = new QCheckBox(b);
        box->setObjectName(QLatin1String(p.boxName));
        box->setGeometry(70, y + 2, 20, 20);
        box->setFocusPolicy(Qt::NoFocus);
        box->setAttribute(Qt::WA_TransparentForMouseEvents); // the user cannot change it
        *p.box = box;
        *p.label = Form::label(b, QString::fromUtf8(p.text), QPoint(98, y), kCaption, p.labelName);
        (*p.label)->setFixedWidth(420);
        y += 34;
    }

    stAttesa = new QLabel(QStringLiteral("Attendere...operazioni di chiusura in corso"), b);
    stAttesa->setObjectName(QStringLiteral("stAttesa"));
    stAttesa->setFont(ScreenStyle::font(20, true));
    Form::setTextColour(stAttesa, ScreenStyle::hintColour());
    stAttesa->setAlignment(Qt::AlignCenter);
    stAttesa->setGeometry(0, 370, kWidth, 34);
    stAttesa->hide();

    // Makes the waiting text blink: each timeout, every 300 ms, flips its visibility.
    TimerAttesa = new QTimer(this);
    TimerAttesa->setObjectName(QStringLiteral("TimerAttesa"));
    TimerAttesa->setInterval(300);
    connect(TimerAttesa, &QTimer::timeout, this,
            [this] { stAttesa->setVisible(!stAttesa->isVisible()); });

    // keyboard order
    setTabOrder(datachiusa, DataAperta);
    setTabOrder(DataAperta, Stampanti);
    setTabOrder(Stampanti, btChiusura);
    setTabOrder(btChiusura, btUscita);

    // Both typing and entering the field refresh the weekday label.
    connect(datachiusa, &QLineEdit::textChanged, this, &TFrmChiusura::datachiusaChange);
    connect(datachiusa, &BaseEdit::entered, this, &TFrmChiusura::datachiusaChange);
    connect(datachiusa, &BaseEdit::exited, this, &TFrmChiusura::datachiusaExit);
    connect(DataAperta, &QLineEdit::textChanged, this, &TFrmChiusura::DataApertaChange);
    connect(DataAperta, &BaseEdit::exited, this, &TFrmChiusura::DataApertaExit);
    connect(btChiusura, &QPushButton::clicked, this, &TFrmChiusura::btChiusuraClick);
    // The filter turns Enter in the printer list into Tab and starts the closing when the user
    // leaves the list.
    Stampanti->installEventFilter(this);
}

void TFrmChiusura::FormCreate() {
    // 1: the agency header
    store::Table& age = dm_->TbAge;
    age.open();
    const bool hasRow = !age.isEmpty();
    // With no header row, CogeAttiva, NomeAgenzia, CassaOperativa and DataCassa stay as they were,
    // and the date field shows that DataCassa.
    if (hasRow) {
        age.first();
        CogeAttiva = age[QStringLiteral("FlagCoge")].asString() == QLatin1String("SI");
        NomeAgenzia = age[QStringLiteral("DescrizioneAG")].asString();
        CassaOperativa = age[QStringLiteral("CassaOperativa")].asInteger();
    }
    age.close();
    // 3: the cash date of the desk
    if (hasRow)
        DataCassa = CashDeskWorkingDate(age, CassaOperativa);
    if (hasRow)
        DidascaliaCassa =
            QStringLiteral("Cassa %1 - %2").arg(CassaOperativa).arg(ShortDate(DataCassa));
    // 2: the first line
    lbRiepilogo->setText(
        QStringLiteral("Riepilogo di chiusura cassa %1 in data").arg(CassaOperativa));
    lbRiepilogo->adjustSize();
    datachiusa->setText(ShortDate(DataCassa));
    // The day-of-month digits of the cash date, for example "07" for the 7th.
    Giorno = DataCassa.toString(QStringLiteral("dd"));
    // 4: the printers, the default one selected
    QStringList printers, defaultIndex{QStringLiteral("0")};
    ListPrinters(printers, defaultIndex);
    Stampanti->addItems(printers);
    Stampanti->setCurrentIndex(
        std::max(0, std::min(defaultIndex.value(0).toInt(), int(printers.size()) - 1)));
    // 5
    InizioPannelloAiuto = BarraDiStato->helpEdge();
    setAgencyText(NomeAgenzia);
    setDeskText(DidascaliaCassa);
}

// The captions are reset at every show; the work below runs only on the first show.
void TFrmChiusura::showEvent(QShowEvent* e) {
    MainFrame::showEvent(e);
    setAgencyText(NomeAgenzia);
    setDeskText(DidascaliaCassa);
    LayoutStatusPanels(*BarraDiStato);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // A secondary desk exports its archives instead of carrying its balances forward, so the last
    // step's label says so.
    if (CashDesk::isSecondary(CassaOperativa)) {
        lbRiporto->setText(QStringLiteral("Preparazione archivi per cassa principale"));
        lbRiporto->adjustSize();
    }
    activateWindow();
    datachiusa->setFocus(Qt::TabFocusReason);
    datachiusa->selectAll();
    if (CassaOperativa == CashDesk::kSuppletivo)
        QTimer::singleShot(0, this, [this] {
            ShowWarning(QStringLiteral(
                "Attenzione!!! Questa operazione va eseguita solo nel giorno in cui si chiude il "
                "suppletivo e si riportano tutti i saldi sulla cassa principale!!!"));
            datachiusa->setFocus(Qt::TabFocusReason);
        });
}

void TFrmChiusura::closeEvent(QCloseEvent* e) {
    // a closing under way is not left halfway
    if (running_) {
        e->ignore();
        return;
    }
    MainFrame::closeEvent(e);
}

// ---------------------------------------------------------------- dates

QString TFrmChiusura::NomeGiorno(const QDate& d) {
    // An invalid date gives empty text; otherwise the Italian long weekday name with a capital
    // first letter, for example "Lunedì".
    if (!d.isValid())
        return QString();
    QString n =
        QLocale(QLocale::Italian, QLocale::Italy).dayName(d.dayOfWeek(), QLocale::LongFormat);
    if (!n.isEmpty())
        n[0] = n[0].toUpper();
    return n;
}

// Blank text gives an invalid date; a full dd/MM/yyyy entry is taken as it is, and anything else
// is passed through CompleteDateText first.
QDate TFrmChiusura::DataDaTesto(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    const QDate d = QDate::fromString(t, QStringLiteral("dd/MM/yyyy"));
    if (d.isValid())
        return d;
    return QDate::fromString(CompleteDateText(t), QStringLiteral("dd/MM/yyyy"));
}

// The suppletivo desk reopens on desk 1's working date. Any other desk skips the weekend: Friday
// adds 3 days, Saturday adds 2, and any other day adds 1, so a Friday closing proposes the next
// Monday.
QDate TFrmChiusura::AperturaProposta(int cassa, const QDate& chiusura, const QDate& dataCassa1) {
    if (cassa == CashDesk::kSuppletivo)
        return dataCassa1;
    switch (chiusura.dayOfWeek()) {
    case Qt::Friday:
        return chiusura.addDays(3);
    case Qt::Saturday:
        return chiusura.addDays(2);
    default:
        return chiusura.addDays(1);
    }
}

void TFrmChiusura::datachiusaChange() {
    lbcloseday->setText(NomeGiorno(DataDaTesto(datachiusa->text())));
}

void TFrmChiusura::DataApertaChange() {
    lbOpenDay->setText(NomeGiorno(DataDaTesto(DataAperta->text())));
}

void TFrmChiusura::datachiusaExit() {
    // Ignored during a run, so a change of focus cannot rewrite the dates the sequence has
    // checked.
    if (running_)
        return;
    const QDate chiusura = CompleteDate(datachiusa->text());
    datachiusa->setText(ShortDate(chiusura));
    // Each time the closing date is left, the proposal overwrites whatever was typed in
    // DataAperta. Only desk 9 reads desk 1's working date; the other desks pass an invalid date,
    // which AperturaProposta does not use.
    const QDate apertura = AperturaProposta(CassaOperativa, chiusura,
                                            CassaOperativa == CashDesk::kSuppletivo
                                                ? CashDeskWorkingDate(dm_->TbAge, CashDesk::kMain)
                                                : QDate());
    DataAperta->setText(ShortDate(apertura));
    if (DataAperta->hasFocus())
        DataAperta->selectAll(); // typing replaces the proposal
}

void TFrmChiusura::DataApertaExit() {
    // typed digits become a whole date; what cannot be one stays for the check of the closing
    const QString t = DataAperta->text().trimmed();
    if (t.isEmpty())
        return;
    const QDate d = DataDaTesto(t);
    if (d.isValid())
        DataAperta->setText(ShortDate(d));
}

// Leaving the printer list starts the closing, just as the button does.
void TFrmChiusura::StampantiExit() {
    btChiusuraClick();
}

bool TFrmChiusura::eventFilter(QObject* watched, QEvent* e) {
    if (watched == Stampanti) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                k->modifiers() == Qt::NoModifier) {
                focusNextChild(); // Enter acts as Tab
                return true;
            }
        } else if (e->type() == QEvent::FocusOut) {
            // The user leaving the list (Tab, Enter, a click elsewhere in the window) starts the
            // closing; a message box, the list's own popup or "&Uscita" do not.
            const Qt::FocusReason r = static_cast<QFocusEvent*>(e)->reason();
            // Only Tab, Backtab and mouse focus changes count, and none while a closing runs.
            if ((r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
                 r == Qt::MouseFocusReason) &&
                !running_) {
                // Deferred until the focus has settled. The closing starts only if the window is
                // still visible, the new focus is not the exit button, and the focus is in this
                // window or nowhere.
                QTimer::singleShot(0, this, [this] {
                    QWidget* now = QApplication::focusWidget();
                    if (isVisible() && now != btUscita && (!now || now->window() == this))
                        StampantiExit();
                });
            }
        }
    }
    return MainFrame::eventFilter(watched, e);
}

// ---------------------------------------------------------------- the sequence

void TFrmChiusura::repaintNow() {
    repaint();
    // paint and timers only: input waits until the closing asks for it
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmChiusura::markStepRunning(QLabel* label) {
    Form::setTextColour(label, ScreenStyle::navy());
}

void TFrmChiusura::markStepDone(QLabel* label, QCheckBox* box) {
    Form::setTextColour(label, ScreenStyle::bodyTextColour());
    box->setChecked(true);
}

void TFrmChiusura::setWaiting(bool on) {
    if (on) {
        stAttesa->show();
        TimerAttesa->start();
    } else {
        TimerAttesa->stop();
        stAttesa->hide();
    }
}

void TFrmChiusura::lockFields(bool on) {
    // For the whole run the date fields are read-only, and the printer list and the button are
    // disabled.
    datachiusa->setReadOnly(on);
    DataAperta->setReadOnly(on);
    Stampanti->setEnabled(!on);
    btChiusura->setEnabled(!on);
}

void TFrmChiusura::btChiusuraClick() {
    // one closing at a time: a second start while one runs is ignored
    if (running_)
        return;
    running_ = true;
    // Fine's destructor runs on every way out of this function, a normal return or the end of the
    // catch, so running_, the fields and the lock are reset even when runSequence returns early.
    struct Fine {
        TFrmChiusura* f;
        ~Fine() {
            f->running_ = false;
            f->lockFields(false);
            f->dm_->SbloccaChiusura(); // whatever way the run ends
        }
    } fine{this};
    try {
        runSequence();
    } catch (const std::exception& e) {
        // the sequence ends where it stands; nothing is undone
        running_ = false;
        lockFields(false);
        dm_->SbloccaChiusura(); // not held while the message waits for the user
        // Fine repeats the same resets when the function returns after the message.
        ErrorHandler::show(e);
    }
}

void TFrmChiusura::runSequence() {
    // 1: the opening date, later than the cash date
    const QDate apertura = DataDaTesto(DataAperta->text());
    // The opening date must be strictly later than the cash date: with a cash date of 10/03/2003,
    // an opening of 10/03/2003 is refused.
    if (!apertura.isValid() || apertura <= DataCassa) {
        ShowInformation(kDataNonValida);
        DataAperta->setFocus(Qt::OtherFocusReason);
        DataAperta->selectAll();
        return;
    }
    // 2: the closing date, the cash date itself
    const QDate chiusura = DataDaTesto(datachiusa->text());
    // Only the desk's current working date can be closed.
    if (!chiusura.isValid() || chiusura != DataCassa) {
        ShowInformation(kDataNonValida);
        RipristinaVideo();
        return;
    }
    // Both fields are rewritten in full, and the checked dates are kept; the later steps use these
    // kept dates, not the field text.
    datachiusa->setText(ShortDate(chiusura));
    DataAperta->setText(ShortDate(apertura));
    dataChiusura_ = chiusura;
    dataApertura_ = apertura;
    // 3
    if (!AskYesNo(QStringLiteral("Proseguo effettuando la chiusura?"))) {
        RipristinaVideo();
        return;
    }
    // the day's archive is the first step: its folder is looked at before anything changes
    if (!CartellaSalvataggiPronta()) {
        RipristinaVideo();
        return;
    }
    // From here to the end of the run nobody posts on this desk, and no other workstation
    // merges, restores or closes: the balances printed are the ones carried forward or
    // exported. While another operation holds the agency, its message says whose it is.
    dm_->BloccaChiusura(CassaOperativa);
    // 4
    IndiceStampante = Stampanti->currentIndex();
    lockFields(true);
    setWaiting(true);
    repaintNow();
    // 5 to 8
    if (!SalvataggioArchivi()) {
        RipristinaVideo();
        return;
    }
    CalcoloSaldi();
    // Only the main desk prints the availability reports.
    if (CassaOperativa == CashDesk::kMain)
        StampaDisponibilita();
    markStepDone(lbStampe, cbStampe);
    repaintNow();
    // 9
    if (!AskYesNo(
            QStringLiteral("Controllare la correttezza delle stampe. Proseguo con la chiusura?"))) {
        RipristinaVideo();
        return;
    }
    // 10, 11
    markStepRunning(lbRiporto);
    repaintNow();
    if (CashDesk::isSecondary(CassaOperativa)) {
        // Every refusal inside PreparazioneArchivi has already restored the screen, so no
        // RipristinaVideo call is needed here.
        if (!PreparazioneArchivi())
            return;
    } else {
        TFrmRiportoSaldi dlg(this);
        const int esito = dlg.Mostra(CassaOperativa, DataAperta->text(), datachiusa->text());
        // Read before the result is checked; it is used only when the dialog was accepted.
        CassaRiporto = dlg.Cassa();
        if (esito != QDialog::Accepted) {
            RipristinaVideo();
            return;
        }
        RiportoSaldi();
    }
    // 12
    markStepDone(lbRiporto, cbRiporto);
    setWaiting(false);
    repaintNow();
    ShowPlainMessage(QStringLiteral("Chiusura effettuata!"));
    // Cleared before close(), which closeEvent would otherwise refuse.
    running_ = false;
    close();
}

namespace {
const char* const kSenzaArchivio = "Proseguo la chiusura SENZA l'archivio del giorno?";
}

bool TFrmChiusura::CartellaSalvataggiPronta() {
    // Returns true when the backup folder has no problem. Otherwise it warns and returns the
    // cashier's answer, default No, to going on without the archive; SalvataggioArchivi also reads
    // that answer.
    senzaArchivio_ = false;
    const QString problema = BackupFolderProblem(ReadAgencyHeader().dirBackUp.trimmed());
    if (problema.isEmpty())
        return true;
    ShowWarning(QStringLiteral("La chiusura non può salvare l'archivio del giorno:\n%1\n\n"
                               "Nulla è stato modificato.")
                    .arg(problema));
    senzaArchivio_ = AskYesNoDefaultNo(QString::fromUtf8(kSenzaArchivio));
    return senzaArchivio_;
}

bool TFrmChiusura::SalvataggioArchivi() {
    markStepRunning(lbBackUp);
    repaintNow();
    ClosingArchives::EsitoSalvataggio esito;
    // When the cashier has chosen to go on without the archive, no backup runs and the step passes
    // whatever esito holds; the box is ticked only when the backup succeeded.
    if (!senzaArchivio_)
        esito = ClosingArchives::SalvataggioArchivi(CassaOperativa, DataCassa,
                                                    [this] { repaintNow(); });
    Form::setTextColour(lbBackUp, ScreenStyle::bodyTextColour());
    cbBackUp->setChecked(esito.riuscito);
    repaintNow();
    if (esito.riuscito || senzaArchivio_)
        return true;
    // nothing is changed yet: the cashier goes on without the archive only by saying so
    ShowWarning(QStringLiteral("Salvataggio archivi non riuscito:\n%1\n\nNulla è stato "
                               "modificato.")
                    .arg(esito.errore));
    // A No stops runSequence and restores the screen before any balance is computed.
    return AskYesNoDefaultNo(QString::fromUtf8(kSenzaArchivio));
}

void TFrmChiusura::printReports(TQrCompostoChiusura::Modo modo) {
    // Each print gets its own print moment and the figures of the last computation.
    DatiStampaChiusura dati;
    dati.cassa = CassaOperativa;
    dati.figure = Figure;
    dati.dataChiusura = datachiusa->text();
    dati.dataApertura = DataAperta->text();
    dati.momento = Clock::now();
    const QString pdf =
        StampaChiusura::Stampa(modo, *dm_, dati, Stampanti->itemText(IndiceStampante));
    // A non-empty result is the path of a PDF, collected in FilePdf, with its folder shown in the
    // legend.
    if (!pdf.isEmpty()) {
        FilePdf << pdf;
        setLegend(QStringLiteral("Stampe in %1").arg(QFileInfo(pdf).absolutePath()));
    }
}

void TFrmChiusura::CalcoloSaldi() {
    markStepRunning(lbQuadratura);
    repaintNow();
    // The balances are computed for the checked closing date, not for the field text.
    Figure = core_.CalcoloSaldi(CassaOperativa, dataChiusura_);
    markStepDone(lbQuadratura, cbQuadratura);
    markStepRunning(lbStampe);
    repaintNow();
    printReports(TQrCompostoChiusura::Modo::Chiusura);
}

void TFrmChiusura::StampaDisponibilita() {
    printReports(TQrCompostoChiusura::Modo::Disponibilita);
}

bool TFrmChiusura::PreparazioneArchivi() {
    int esito = QDialog::Rejected;
    {
        // The dialog's directory, drive and floppy flag are read inside the block, before the
        // dialog is destroyed. The directory gets a trailing slash, so "D:/export" becomes
        // "D:/export/".
        TFrmSceltaDrive dlg(this);
        esito = dlg.exec();
        DirDestinazione = dlg.Directory();
        if (!DirDestinazione.endsWith(QLatin1Char('/')))
            DirDestinazione += QLatin1Char('/');
        LetteraDrive = dlg.Drive();
        Floppy = TFrmSceltaDrive::IsFloppy(LetteraDrive);
    }
    if (esito != QDialog::Accepted) {
        RipristinaVideo();
        return false;
    }
    // A floppy target first asks for a blank disk; Cancel restores the screen and stops the run.
    if (Floppy && !MessageService::instance().show(
                      MsgKind::WarningOkCancel, QStringLiteral("Attenzione"),
                      QStringLiteral("Se non è stato ancora fatto, inserire un dischetto vuoto nel "
                                     "drive %1: e premere OK.")
                          .arg(LetteraDrive))) {
        RipristinaVideo();
        return false;
    }
    return CopiaESvuotaArchivi();
}

bool TFrmChiusura::CopiaESvuotaArchivi() {
    repaintNow();
    const auto esito =
        ClosingArchives::CopiaESvuotaArchivi(*dm_, DirDestinazione, CogeAttiva, dataApertura_);
    // Each refused destination restores the screen and returns false, so runSequence stops without
    // ticking the last step.
    if (esito == ClosingArchives::EsitoEsportazione::DestinazioneMancante) {
        ShowPlainMessage(
            Floppy
                ? QStringLiteral("Nessun disco nel drive %1 o disco difettoso!").arg(LetteraDrive)
                : QStringLiteral("Directory di destinazione non trovata!"));
        RipristinaVideo();
        return false;
    }
    if (esito == ClosingArchives::EsitoEsportazione::DestinazioneNonAmmessa) {
        ShowWarning(ClosingArchives::DestinazioneRifiutata(DirDestinazione));
        RipristinaVideo();
        return false;
    }
    // The desk's working date is read again from the header after the export, and shown in the
    // desk caption.
    DataCassa = CashDeskWorkingDate(dm_->TbAge, CassaOperativa);
    DidascaliaCassa = QStringLiteral("Cassa %1 - %2").arg(CassaOperativa).arg(ShortDate(DataCassa));
    setAgencyText(NomeAgenzia);
    setDeskText(DidascaliaCassa);
    LayoutStatusPanels(*BarraDiStato);
    setWaiting(false);
    repaintNow();
    return true;
}

void TFrmChiusura::RiportoSaldi() {
    // Passes the checked closing and opening dates, with the cash date, and the desk chosen in
    // TFrmRiportoSaldi as the target.
    core_.RiportoSaldi(CassaOperativa, CassaRiporto, dataChiusura_, DataCassa, dataApertura_);
}

void TFrmChiusura::RipristinaVideo() {
    // Clears every step mark, unlocks the fields, puts the closing date back to the cash date,
    // blanks the opening date and its weekday, and returns focus to the closing date.
    for (QLabel* l : {lbBackUp, lbQuadratura, lbStampe, lbRiporto})
        Form::setTextColour(l, ScreenStyle::bodyTextColour());
    for (QCheckBox* c : {cbBackUp, cbQuadratura, cbStampe, cbRiporto})
        c->setChecked(false);
    lockFields(false);
    datachiusa->setText(ShortDate(DataCassa));
    datachiusaChange();
    DataAperta->clear();
    lbOpenDay->clear();
    datachiusa->setFocus(Qt::OtherFocusReason);
    datachiusa->selectAll();
    setWaiting(false);
    repaintNow();
}
