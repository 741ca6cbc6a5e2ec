// The closing window driven from the keyboard: dates refused, the weekday proposals, the
// carry-forward dialog of each desk, the export of desks 2 and 3, No after the prints, leaving
// the printer list, one closing at a time, and "Chiusura effettuata!" once; the agency lock
// held from the start of the run to its end, and a closing refused while another operation
// holds it.
#include "ClosingArchives.h"
#include "DmChiusura.h"
#include "Fixture.h"
#include "FrmChiusura.h"
#include "FrmRiportoSaldi.h"

#include "CommandButton.h"
#include "EditN.h"
#include "FocusEdit.h"
#include "FrmSceltaDrive.h"
#include "GuiTest.h"
#include "StatusBar.h"

#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"
#include "foundation/Settings.h"

#include "store/AgencyLock.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// The store alias that every transaction, query and row count in these tests names.
const QString L = QStringLiteral("Ledora");

using guitest::focusName;
using guitest::key;
using guitest::overtype;
using guitest::type;
using guitest::whenModal;

// Records the messages, answers the questions from a list, and runs a hook at each one.
class Messages : public RecordingMessageService {
public:
    // Installed for as long as this object lives: in Closing it comes after the fixture is built
    // and goes before the fixture is torn down, so every message the window shows is recorded.
    Messages() { MessageService::install(this); }
    ~Messages() override { MessageService::install(nullptr); }
    // The base records the message and picks the answer; the hook then gets that same record while
    // the window is still waiting for the reply, so a test can look at the screen in the middle of
    // a run.
    bool show(MsgKind kind, const QString& caption, const QString& text) override {
        const bool answer = RecordingMessageService::show(kind, caption, text);
        if (onShow)
            onShow(records.last());
        return answer;
    }
    // Empty means no hook; tests set it to act at one question and return at once for the others.
    std::function<void(const MessageRecord&)> onShow;
    // Counts exact matches only, so a longer text that contains `text` is not counted.
    int count(const QString& text) const { return int(texts().count(text)); }
};

// The label's text colour as "#rrggbb", e.g. "#ffff00" for the yellow of a step not yet done.
QString colour(QLabel* l) {
    return l->palette().color(QPalette::WindowText).name();
}

// A closing window over a fresh installation of desk `cassa`, shown and active.
struct Closing {
    // Declared before `msg` and the window, so it is built first and destroyed last.
    Fixture fx;
    Messages msg;
    // Initialising this member assigns `msg.defaultAnswer` as a side effect; it runs after `msg`
    // is built because it is declared after it.
    bool noAnswer = (msg.defaultAnswer = false); // an unexpected question is answered No
    // Declared before `w` because the window is handed `dm.get()` and must not outlive it; the
    // destructor also resets them in that order.
    std::unique_ptr<TdmChiusura> dm;
    std::unique_ptr<TFrmChiusura> w;

    // Order: reference data, then header overrides, the PDF folder and the drive list, and only
    // then the data module and the window, so the window sees all of them when it is built.
    Closing(int cassa, const QDate& day, const QVariantMap& header = {}) : fx(cassa, day) {
        fx.loadReferenceData();
        // With an empty map the fixture's own header values stay as they are.
        if (!header.isEmpty())
            Fixture::setHeader(header);
        // Every print goes to PDF files under root/pdf, which pdfs() lists.
        Settings::setValue("PdfDir", fx.root() + "/pdf");
        // The lambda captures `this`, so the destructor clears the provider; on each call it makes
        // sure root/home/esportazione exists and offers a single unit "c" rooted at root/home.
        TFrmSceltaDrive::setDriveProvider([this] {
            QDir().mkpath(fx.root() + "/home/esportazione");
            return QVector<TFrmSceltaDrive::Unita>{
                {"c", fx.root() + "/home", "Cartella personale"}};
        });
        dm = std::make_unique<TdmChiusura>();
        w = std::make_unique<TFrmChiusura>(dm.get());
        guitest::homeWindow() = w->objectName();
        // reports go to the PDF-file printer
        if (w->Stampanti->findText(QString::fromLatin1(kPdfPrinterName)) < 0)
            w->Stampanti->addItem(QString::fromLatin1(kPdfPrinterName));
        w->Stampanti->setCurrentIndex(w->Stampanti->findText(QString::fromLatin1(kPdfPrinterName)));
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w.get());
        // A window that fails to become active only gives a warning; the keyboard steps that
        // follow then fail on their own checks.
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("the closing window did not become active");
    }
    // The window goes first, then its data module, then the drive provider whose lambda points at
    // this object.
    ~Closing() {
        w.reset();
        dm.reset();
        TFrmSceltaDrive::setDriveProvider({});
    }
    // One archive per desk and day of the month, e.g. desk 1 on 11/12/2001 gives
    // root/BackUp/SalvataggiCassa1Giorno11.zip; the month is not part of the name.
    QString zip(int cassa, const QDate& day) const {
        return fx.root() + QStringLiteral("/BackUp/SalvataggiCassa%1Giorno%2.zip")
                               .arg(cassa)
                               .arg(day.toString("dd"));
    }
    // The file names sorted by name; an absent folder gives an empty list.
    QStringList pdfs() const { return QDir(fx.root() + "/pdf").entryList(QDir::Files, QDir::Name); }
    // Enter on the closing date: the opening date is proposed and has the focus.
    void acceptClosingDate() {
        // Retried, because the focus can reach the closing date only after the window is shown.
        QTRY_COMPARE(focusName(), QStringLiteral("datachiusa"));
        key(Qt::Key_Return);
        // Checked at once: Enter moves the focus synchronously.
        QCOMPARE(focusName(), QStringLiteral("DataAperta"));
    }
};

// One registration, number 1, on `day` for desk `cassa`: a movement, an AGEN column with 100.0 in,
// and a financial row with 100.0 in cash, all written in one transaction so the three tables
// agree.
void addDay(int cassa, const QDate& day) {
    store::Transaction tx(L, {"Movimenti", "Colonne", "Finanziario"});
    Fixture::addRow(L, "Movimenti",
                    {{"Cassa", cassa}, {"NumeroRegistrazione", 1}, {"DataRegistrazione", day}});
    Fixture::addRow(L, "Colonne",
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", 1},
                     {"DataRegistrazione", day},
                     {"Colonna", "AGEN"},
                     {"ColonnaEntrata", 100.0}});
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", cassa},
                     {"NumeroRegistrazione", 1},
                     {"DataRegistrazione", day},
                     {"ABICAB", "000000001"},
                     {"NumeroCC", "00000000000000000000"},
                     {"ContanteEuro", 100.0}});
    tx.commit();
}

// The carry-forward rows: "cassa|numero|dd/MM/yyyy|descrizione".
QStringList riporti() {
    // Only the rows with ledger cause MO01 are read, and they come back in the order the query
    // gives.
    store::Query q(
        L, QStringLiteral(
               "Select Cassa, NumeroRegistrazione, DataRegistrazione, DescrizioneOperazione "
               "From Movimenti Where CausaleMastrino = 'MO01'"));
    q.open();
    QStringList out;
    // Each row becomes e.g. "1|0|12/12/2001|Riporto Saldi": desk, registration number, date and
    // description.
    for (q.first(); !q.eof(); q.next())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(q[QStringLiteral("Cassa")].asInteger())
                   .arg(q[QStringLiteral("NumeroRegistrazione")].asInteger())
                   .arg(ShortDate(q[QStringLiteral("DataRegistrazione")].asDate()),
                        q[QStringLiteral("DescrizioneOperazione")].asString());
    q.close();
    return out;
}

// Tuesday 11/12/2001, the cash date most tests open on.
const QDate kTue(2001, 12, 11);

} // namespace

// Each slot with a `_data` twin runs once per row of that table.
class FinestraTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void aspetto();
    void proposte_data();
    void proposte();
    void dateRifiutate_data();
    void dateRifiutate();
    void noDopoLeStampe();
    void uscitaDalleStampanti();
    void unaChiusuraAllaVolta();
    void salvataggioNonRiuscito_data();
    void salvataggioNonRiuscito();
    void cassa1_data();
    void cassa1();
    void cassa4();
    void cassa9();
    void casseSecondarie_data();
    void casseSecondarie();
    void esportazioneInterrotta_data();
    void esportazioneInterrotta();
    void bloccoPerTuttaLaChiusura();
    void rifiutataDuranteUnAltraOperazione();
};

// Qt Test runs this after every test function: any top-level widget still visible fails the test
// under its object name.
void FinestraTest::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

// The window as first shown, before any key: texts, colours, check boxes, timer, status bar, size
// and focus, with no message shown.
void FinestraTest::aspetto() {
    Closing c(1, kTue);
    TFrmChiusura& w = *c.w;
    QVERIFY(w.windowTitle().startsWith("Chiusura Giornata di Cassa"));
    QCOMPARE(w.headerLabel()->text(), QString("CHIUSURA GIORNATA DI CASSA"));
    QCOMPARE(w.lbRiepilogo->text(), QString("Riepilogo di chiusura cassa 1 in data"));
    QCOMPARE(w.datachiusa->text(), QString("11/12/2001"));
    QCOMPARE(w.lbcloseday->text(), QString("Martedì"));
    QCOMPARE(w.DataAperta->text(), QString());
    QCOMPARE(w.lbRipresa->text(), QString("con ripresa saldi in data"));
    QCOMPARE(w.lbStampante->text(), QString("Effettua le stampe di chiusura sulla stampante:"));
    QCOMPARE(w.btChiusura->text(), QString("Avvia &Chiusura"));
    QCOMPARE(w.lbBackUp->text(), QString("Salvataggio archivi"));
    QCOMPARE(w.lbQuadratura->text(), QString("Calcolo saldi"));
    QCOMPARE(w.lbStampe->text(), QString("Stampe di chiusura"));
    QCOMPARE(w.lbRiporto->text(), QString("Riporto saldi"));
    // All four step labels start yellow.
    for (QLabel* l : {w.lbBackUp, w.lbQuadratura, w.lbStampe, w.lbRiporto})
        QCOMPARE(colour(l), QString("#ffff00"));
    // The step boxes only report progress: none is ticked and none can take the focus.
    for (QCheckBox* b : {w.cbBackUp, w.cbQuadratura, w.cbStampe, w.cbRiporto}) {
        QVERIFY(!b->isChecked());
        QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }
    QCOMPARE(w.stAttesa->text(), QString("Attendere...operazioni di chiusura in corso"));
    QVERIFY(!w.stAttesa->isVisible());
    QCOMPARE(w.TimerAttesa->interval(), 300);
    QCOMPARE(w.statusBar()->panelText(0), QString("AGENZIA GENERALE"));
    QCOMPARE(w.statusBar()->panelText(1), QString("Cassa 1 - 11/12/2001"));
    QCOMPARE(w.helpTopic(), 14);
    QCOMPARE(w.size(), QSize(800, 553));
    // keyboard order
    QTRY_COMPARE(focusName(), QString("datachiusa"));
    key(Qt::Key_Tab);
    QCOMPARE(focusName(), QString("DataAperta"));
    key(Qt::Key_Backtab);
    QCOMPARE(focusName(), QString("datachiusa"));
    QVERIFY(c.msg.records.isEmpty());
}

// Each row gives the desk, the closing date and its weekday, and the opening date proposed with
// its weekday: the next working day, Monday after a Friday, a Saturday or a Sunday, and across the
// year's end.
void FinestraTest::proposte_data() {
    QTest::addColumn<int>("cassa");
    QTest::addColumn<QDate>("chiusura");
    QTest::addColumn<QString>("giornoChiusura");
    QTest::addColumn<QString>("apertura");
    QTest::addColumn<QString>("giornoApertura");
    QTest::newRow("Tuesday: Wednesday") << 1 << QDate(2001, 12, 11) << "Martedì"
                                        << "12/12/2001"
                                        << "Mercoledì";
    QTest::newRow("Friday: Monday") << 1 << QDate(2001, 12, 14) << "Venerdì"
                                    << "17/12/2001"
                                    << "Lunedì";
    QTest::newRow("Saturday: Monday") << 4 << QDate(2001, 12, 15) << "Sabato"
                                      << "17/12/2001"
                                      << "Lunedì";
    QTest::newRow("Sunday: Monday") << 2 << QDate(2001, 12, 16) << "Domenica"
                                    << "17/12/2001"
                                    << "Lunedì";
    QTest::newRow("year's end") << 1 << QDate(2001, 12, 31) << "Lunedì"
                                << "01/01/2002"
                                << "Martedì";
    // Desk 9 gets DataDiLavoro 20/12/2001 in its header, and that date is proposed instead of the
    // next day.
    QTest::newRow("desk 9: desk 1's date") << 9 << QDate(2001, 12, 14) << "Venerdì"
                                           << "20/12/2001"
                                           << "Giovedì";
}

void FinestraTest::proposte() {
    QFETCH(int, cassa);
    QFETCH(QDate, chiusura);
    QFETCH(QString, giornoChiusura);
    QFETCH(QString, apertura);
    QFETCH(QString, giornoApertura);
    QVariantMap header;
    // Only desk 9 gets the header, matching the last row of the table.
    if (cassa == 9)
        header = {{"DataDiLavoro", QDate(2001, 12, 20)}};
    Closing c(cassa, chiusura, header);
    QCOMPARE(c.w->datachiusa->text(), ShortDate(chiusura));
    QCOMPARE(c.w->lbcloseday->text(), giornoChiusura);
    c.acceptClosingDate();
    QCOMPARE(c.w->DataAperta->text(), apertura);
    QCOMPARE(c.w->lbOpenDay->text(), giornoApertura);
    // typing over the proposal replaces it, and the weekday follows
    type("19122001");
    QCOMPARE(c.w->lbOpenDay->text(), QString("Mercoledì"));
    key(Qt::Key_Return);
    QCOMPARE(c.w->DataAperta->text(), QString("19/12/2001"));
    // Enter on a valid opening date moves on to the printer list.
    QCOMPARE(focusName(), QString("Stampanti"));
    c.w->Stampanti->clearFocus(); // leaving the list would start the closing
}

void FinestraTest::dateRifiutate_data() {
    QTest::addColumn<QString>("chiusura");
    QTest::addColumn<QString>("apertura");
    QTest::addColumn<QString>("focus");
    // An empty "chiusura" keeps the cash date and types "apertura" into the opening date; a
    // non-empty one overtypes the closing date and leaves the opening empty.
    QTest::newRow("opening empty") << ""
                                   << ""
                                   << "DataAperta";
    QTest::newRow("opening on the cash date") << ""
                                              << "11/12/2001"
                                              << "DataAperta";
    QTest::newRow("opening before the cash date") << ""
                                                  << "10122001"
                                                  << "DataAperta";
    // "12" over the closing date makes it a day other than the cash date.
    QTest::newRow("closing on another day") << "12"
                                            << ""
                                            << "datachiusa";
}

// Each case ends with one "Data non valida!" notice, the focus on the field at fault, no archive
// written and no closing in progress.
void FinestraTest::dateRifiutate() {
    QFETCH(QString, chiusura);
    QFETCH(QString, apertura);
    QFETCH(QString, focus);
    Closing c(1, kTue);
    QTRY_COMPARE(focusName(), QString("datachiusa"));
    // A closing date is overtyped only in the row that rejects it; otherwise Enter accepts the
    // proposal and the opening date is overtyped.
    if (!chiusura.isEmpty())
        overtype(chiusura);
    key(Qt::Key_Return);
    if (chiusura.isEmpty())
        overtype(apertura);
    key(Qt::Key_C, Qt::AltModifier); // "Avvia &Chiusura"
    // Exactly one message: the dates are refused before the first question.
    QCOMPARE(c.msg.texts(), QStringList{"Data non valida!"});
    QCOMPARE(c.msg.records[0].kind, MsgKind::Information);
    QCOMPARE(focusName(), focus);
    if (focus == "datachiusa") {
        // the screen is reset: the cash date back, no opening date
        QCOMPARE(c.w->datachiusa->text(), QString("11/12/2001"));
        QCOMPARE(c.w->lbcloseday->text(), QString("Martedì"));
        QCOMPARE(c.w->DataAperta->text(), QString());
        QCOMPARE(c.w->lbOpenDay->text(), QString());
    }
    QVERIFY(!QFile::exists(c.zip(1, kTue)));
    QVERIFY(!c.w->InCorso());
}

// Yes to starting, No when the prints are to be checked: the run stops after its third step and
// changes no data.
void FinestraTest::noDopoLeStampe() {
    // NumRegCassa1 set to 7 so it can be checked later as unchanged.
    Closing c(1, kTue, {{"NumRegCassa1", 7}});
    addDay(1, kTue);
    // Answers are used in order: the start question, then the check of the prints.
    c.msg.answers = {true, false};
    bool checkedDuringQuestion = false;
    c.msg.onShow = [&](const MessageRecord& r) {
        if (!r.text.startsWith("Controllare"))
            return;
        // the first three steps done, the notice blinking, the fourth not begun
        TFrmChiusura& w = *c.w;
        checkedDuringQuestion = w.cbBackUp->isChecked() && w.cbQuadratura->isChecked() &&
                                w.cbStampe->isChecked() && !w.cbRiporto->isChecked() &&
                                w.TimerAttesa->isActive() && colour(w.lbRiporto) == "#ffff00";
    };
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    // Only the two questions are shown, both as questions under the application title.
    QCOMPARE(c.msg.texts(),
             (QStringList{"Proseguo effettuando la chiusura?",
                          "Controllare la correttezza delle stampe. Proseguo con la chiusura?"}));
    QVERIFY(checkedDuringQuestion);
    for (const MessageRecord& r : c.msg.records) {
        QCOMPARE(r.kind, MsgKind::Question);
        QCOMPARE(r.caption, ApplicationTitle());
    }
    // the archive and both print jobs are made; nothing is written to the archives
    QVERIFY(QFile::exists(c.zip(1, kTue)));
    QCOMPARE(c.pdfs(), (QStringList{"chiusura-cassa1-2001-12-11.pdf",
                                    "disponibilita-cassa1-2001-12-11.pdf"}));
    QCOMPARE(Fixture::count(L, "Movimenti"), 1);
    QCOMPARE(Fixture::count(L, "Colonne"), 1);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), kTue);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 7);
    // and the screen is reset
    TFrmChiusura& w = *c.w;
    for (QCheckBox* b : {w.cbBackUp, w.cbQuadratura, w.cbStampe, w.cbRiporto})
        QVERIFY(!b->isChecked());
    QVERIFY(!w.TimerAttesa->isActive());
    QVERIFY(!w.stAttesa->isVisible());
    QCOMPARE(w.DataAperta->text(), QString());
    QCOMPARE(focusName(), QString("datachiusa"));
    QVERIFY(w.isVisible());

    // a second attempt in the same run replaces the day's archive and closes
    c.msg.clear();
    c.msg.answers = {true, true};
    c.msg.onShow = nullptr;
    // In the carry-forward dialog the first Enter accepts the proposed desk and moves the focus to
    // OK; the second presses it.
    whenModal("FrmRiportoSaldi", [](QWidget*) {
        key(Qt::Key_Return);
        key(Qt::Key_Return);
    });
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    QCOMPARE(c.msg.count("Chiusura effettuata!"), 1);
    // The carry-forward row has number 0 and the opening date proposed for a Tuesday.
    QCOMPARE(riporti(), QStringList{"1|0|12/12/2001|Riporto Saldi"});
    // A closing that completes hides the window.
    QVERIFY(!w.isVisible());
}

// Answered No each time, so the closing stops at its first question and the screen goes back to
// the closing date.
void FinestraTest::uscitaDalleStampanti() {
    Closing c(1, kTue);
    c.msg.answers = {false};
    c.acceptClosingDate();
    // Enter on the proposed opening date moves to the printer list without starting anything.
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QString("Stampanti"));
    QVERIFY(c.msg.records.isEmpty());
    key(Qt::Key_Tab); // leaving the printer list starts the closing
    // Retried, because the start can come after the key has been handled.
    QTRY_COMPARE(c.msg.texts(), QStringList{"Proseguo effettuando la chiusura?"});
    QCOMPARE(focusName(), QString("datachiusa"));
    // and so does Enter in it
    c.msg.clear();
    c.msg.answers = {false};
    c.acceptClosingDate();
    // Enter on the opening date, then Enter in the printer list.
    key(Qt::Key_Return);
    key(Qt::Key_Return);
    QTRY_COMPARE(c.msg.texts(), QStringList{"Proseguo effettuando la chiusura?"});
}

// Yes, then No at the print check; while that question waits, the hook tries to start a second
// closing in both ways and to close the window.
void FinestraTest::unaChiusuraAllaVolta() {
    Closing c(1, kTue);
    c.msg.answers = {true, false};
    bool stillShown = false;
    c.msg.onShow = [&](const MessageRecord& r) {
        if (!r.text.startsWith("Controllare"))
            return;
        // a second start by the button or the printer list, and "&Uscita", while it runs
        c.w->btChiusuraClick();
        c.w->StampantiExit();
        c.w->close();
        // Closing the window during a run leaves it shown, and the start button is disabled while
        // the run lasts.
        stillShown = c.w->isVisible();
        QVERIFY(!c.w->btChiusura->isEnabled());
    };
    c.acceptClosingDate();
    c.w->btChiusura->click();
    // The second starts never reached the first question: two messages in all, from one run.
    QCOMPARE(c.msg.count("Proseguo effettuando la chiusura?"), 1);
    QCOMPARE(c.msg.records.size(), 2);
    QVERIFY(stillShown);
    // The button is enabled again once the run is over.
    QVERIFY(c.w->btChiusura->isEnabled());
    QCOMPARE(c.pdfs().size(), 2); // one closing's prints
}

// A backup folder that cannot take the archive stops the closing before its first step, with
// the reason; only a second, explicit Yes (No is the default) closes without the archive.
void FinestraTest::salvataggioNonRiuscito_data() {
    QTest::addColumn<QString>("dir"); // "@" stands for the installation's root
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing, stop") << "/nessuna/cartella" << false << "/nessuna/cartella";
    QTest::newRow("missing, go on without") << "/nessuna/cartella" << true << "/nessuna/cartella";
    QTest::newRow("a file, stop") << "@/un-file" << false << "un-file";
    QTest::newRow("relative, stop") << "BackUp" << false << "percorso assoluto";
    QTest::newRow("empty, stop") << "" << false << "non è indicata";
}

// Desk 4, whose closing prints a single PDF.
void FinestraTest::salvataggioNonRiuscito() {
    QFETCH(QString, dir);
    QFETCH(bool, goOn);
    QFETCH(QString, reason);
    Closing c(4, kTue);
    // A file is created at root/un-file so the backup folder names a file, not a folder.
    if (dir.startsWith('@')) {
        dir.replace(0, 1, c.fx.root());
        QFile f(dir);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // The backup folder is set in the header after the window is built.
    Fixture::setHeader({{"DirBackUp", dir}});
    addDay(4, kTue);
    const int movimenti = Fixture::count(L, "Movimenti");
    // Yes to starting; then `goOn` to the question with default No; then No at the print check,
    // reached only when going on.
    c.msg.answers = {true, goOn, false};
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    // the reason, then the question whose default is No
    QVERIFY(c.msg.records.size() >= 3);
    QCOMPARE(c.msg.records[1].kind, MsgKind::Warning);
    QVERIFY2(c.msg.records[1].text.contains(reason), qPrintable(c.msg.records[1].text));
    QVERIFY(c.msg.records[1].text.contains("Nulla è stato modificato."));
    QCOMPARE(c.msg.records[2].kind, MsgKind::QuestionDefaultNo);
    QCOMPARE(c.msg.records[2].text, QString("Proseguo la chiusura SENZA l'archivio del giorno?"));
    if (!goOn) {
        // stopped before anything: no step ran, nothing printed, nothing moved
        QCOMPARE(c.msg.records.size(), 3);
        QVERIFY(c.pdfs().isEmpty());
        QVERIFY(!c.w->cbBackUp->isChecked());
        QCOMPARE(Fixture::header("DataCassa4").toDate(), kTue);
        QCOMPARE(Fixture::count(L, "Movimenti"), movimenti);
        QVERIFY(c.w->btChiusura->isEnabled());
        QCOMPARE(focusName(), QStringLiteral("datachiusa"));
        return;
    }
    // Going on, the run reaches the print check, where No stops it.
    QCOMPARE(c.msg.records.size(), 4);
    QCOMPARE(c.msg.records[3].text,
             QString("Controllare la correttezza delle stampe. Proseguo con la chiusura?"));
    QVERIFY(!c.w->cbBackUp->isChecked());
    QCOMPARE(c.pdfs(),
             QStringList{"chiusura-cassa4-2001-12-11.pdf"}); // desk 4: the closing set only
}

// Each row gives the keys typed into the desk field, the desk the carry forward goes to, the date
// the dialog shows for it and the carry-forward row expected.
void FinestraTest::cassa1_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("riporto");
    QTest::newRow("1") << ""
                       << "1"
                       << "12/12/2001"
                       << "1|0|12/12/2001|Riporto Saldi";
    QTest::newRow("4") << "4"
                       << "4"
                       << "12/12/2001"
                       << "4|0|12/12/2001|Riporto Saldi";
    // Desk 9 as target shows the closing date, 11/12/2001, instead of the opening date.
    QTest::newRow("9 on the closing date") << "9"
                                           << "9"
                                           << "11/12/2001"
                                           << "9|0|11/12/2001|Riporto Saldi";
    // Keys other than 1, 4 and 9 are refused, so the proposed desk 1 stays.
    QTest::newRow("other keys refused") << "2305a"
                                        << "1"
                                        << "12/12/2001"
                                        << "1|0|12/12/2001|Riporto Saldi";
}

// The dialog first proposes desk 1 with date 12/12/2001, is then given the row's keys, and is
// confirmed with Enter, Enter.
void FinestraTest::cassa1() {
    QFETCH(QString, keys);
    QFETCH(QString, target);
    QFETCH(QString, date);
    QFETCH(QString, riporto);
    Closing c(1, kTue);
    c.msg.answers = {true, true};
    QString shownDate, proposed;
    whenModal("FrmRiportoSaldi", [&](QWidget* d) {
        auto* dlg = static_cast<TFrmRiportoSaldi*>(d);
        QCOMPARE(dlg->windowTitle(), QString("Scelta riporto saldi"));
        QCOMPARE(focusName(), QString("edcassa"));
        proposed = dlg->edcassa->text();
        QCOMPARE(dlg->lbData->text(), QString("12/12/2001"));
        // Enter after the keys moves the focus to OK, and the shown date is read at that moment.
        type(keys);
        key(Qt::Key_Return);
        shownDate = dlg->lbData->text();
        QCOMPARE(focusName(), QString("btOk"));
        key(Qt::Key_Return);
    });
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    QCOMPARE(proposed, QString("1"));
    // The desk chosen in the dialog is kept by the window as CassaRiporto.
    QCOMPARE(c.w->CassaRiporto, target.toInt());
    QCOMPARE(shownDate, date);
    QCOMPARE(riporti(), QStringList{riporto});
    QCOMPARE(c.msg.count("Chiusura effettuata!"), 1);
    // "Chiusura effettuata!" comes once and is the last message.
    QCOMPARE(c.msg.records.last().text, QString("Chiusura effettuata!"));
    QVERIFY(!c.w->isVisible());
    // Desk 1 prints two PDFs.
    QCOMPARE(c.pdfs().size(), 2);
}

// Desk 4 with a later working date: the carry forward and DataCassa4 move to the next day,
// 12/12/2001, and DataDiLavoro stays 20/12/2001.
void FinestraTest::cassa4() {
    Closing c(4, kTue, {{"DataDiLavoro", QDate(2001, 12, 20)}});
    c.msg.answers = {true, true};
    QString afterKeys;
    whenModal("FrmRiportoSaldi", [&](QWidget* d) {
        auto* dlg = static_cast<TFrmRiportoSaldi*>(d);
        // Backspace empties the proposed "4", and none of the keys "1932" is taken.
        key(Qt::Key_Backspace);
        type("1932"); // refused
        QCOMPARE(dlg->edcassa->text(), QString());
        key(Qt::Key_Return); // an empty field gets its desk back and keeps the focus
        QTRY_COMPARE(focusName(), QString("edcassa"));
        QCOMPARE(dlg->edcassa->text(), QString("4"));
        key(Qt::Key_Backspace);
        type("4");
        // After Backspace and "4", the field holds "4" only.
        afterKeys = dlg->edcassa->text();
        // Alt+O confirms the dialog with desk 4.
        key(Qt::Key_O, Qt::AltModifier);
    });
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    QCOMPARE(afterKeys, QString("4"));
    QCOMPARE(riporti(), QStringList{"4|0|12/12/2001|Riporto Saldi"});
    QCOMPARE(Fixture::header("DataCassa4").toDate(), QDate(2001, 12, 12));
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), QDate(2001, 12, 20));
    QCOMPARE(c.msg.count("Chiusura effettuata!"), 1);
}

// Desk 9 with working date 20/12/2001 and desk 1's registration counter at 12.
void FinestraTest::cassa9() {
    Closing c(9, kTue, {{"DataDiLavoro", QDate(2001, 12, 20)}, {"NumRegCassa1", 12}});
    // the warning, once, when the window opens
    const QString warning =
        "Attenzione!!! Questa operazione va eseguita solo nel giorno in cui si chiude il "
        "suppletivo e si riportano tutti i saldi sulla cassa principale!!!";
    QTRY_COMPARE(c.msg.texts(), QStringList{warning});
    QCOMPARE(c.msg.records[0].kind, MsgKind::Warning);
    QCOMPARE(c.msg.records[0].caption, QString("Attenzione"));
    // Hiding and showing again must not repeat the warning: after the records are cleared its
    // count stays 0.
    c.w->hide();
    c.w->show();
    QApplication::setActiveWindow(c.w.get());
    c.msg.clear();
    c.msg.answers = {true, true};
    QString afterKeys;
    whenModal("FrmRiportoSaldi", [&](QWidget* d) {
        auto* dlg = static_cast<TFrmRiportoSaldi*>(d);
        // From desk 9 the dialog proposes desk 1 on the working date, and refuses both "4" and
        // "9".
        QCOMPARE(dlg->edcassa->text(), QString("1"));
        QCOMPARE(dlg->lbData->text(), QString("20/12/2001"));
        type("4"); // only "1" from desk 9
        type("9");
        afterKeys = dlg->edcassa->text();
        key(Qt::Key_Return);
        key(Qt::Key_Return);
    });
    // acceptClosingDate expects the focus on the closing date, so it is put there after the hide
    // and show.
    c.w->datachiusa->setFocus(Qt::TabFocusReason);
    c.acceptClosingDate();
    // The opening date proposed on desk 9 is the header's working date, not the next day.
    QCOMPARE(c.w->DataAperta->text(), QString("20/12/2001"));
    key(Qt::Key_C, Qt::AltModifier);
    QCOMPARE(afterKeys, QString("1"));
    // The row goes to desk 1 with number 13, one past the header's 12, on the working date, with
    // its own description.
    QCOMPARE(riporti(), QStringList{"1|13|20/12/2001|Riporto Saldi da Suppletivo"});
    QCOMPARE(c.msg.count("Chiusura effettuata!"), 1);
    QCOMPARE(c.msg.count(warning), 0);
    // Desk 9 prints a single PDF.
    QCOMPARE(c.pdfs(), QStringList{"chiusura-cassa9-2001-12-11.pdf"});
}

// Desk 2 with FlagCoge "NO" and desk 3 with "SI"; the flag decides whether Coge.db is exported.
void FinestraTest::casseSecondarie_data() {
    QTest::addColumn<int>("cassa");
    QTest::addColumn<bool>("coge");
    QTest::newRow("desk 2") << 2 << false;
    QTest::newRow("desk 3, accounting on") << 3 << true;
}

// A secondary desk exports its archives to a chosen folder instead of carrying its balances
// forward, then empties them and moves the working date on.
void FinestraTest::casseSecondarie() {
    QFETCH(int, cassa);
    QFETCH(bool, coge);
    Closing c(cassa, kTue, {{"FlagCoge", coge ? "SI" : "NO"}});
    addDay(cassa, kTue);
    // On these desks the fourth step is named after preparing the archives for the main desk.
    QCOMPARE(c.w->lbRiporto->text(), QString("Preparazione archivi per cassa principale"));
    c.msg.answers = {true, true};
    bool carryForwardAsked = false;
    // The handler only notes that the carry-forward dialog appeared; it must not.
    whenModal("FrmRiportoSaldi", [&](QWidget*) { carryForwardAsked = true; });
    QString title;
    // The destination dialog opens on the drive list; Enter moves to the folders, Down picks
    // "esportazione", Enter opens it, Alt+O confirms.
    whenModal("FrmSceltaDrive", [&](QWidget* d) {
        auto* dlg = static_cast<TFrmSceltaDrive*>(d);
        title = dlg->windowTitle();
        QCOMPARE(focusName(), QString("cbdr"));
        key(Qt::Key_Return); // to the folders
        key(Qt::Key_Down);
        key(Qt::Key_Return); // into "esportazione"
        QCOMPARE(dlg->Directory(), c.fx.root() + "/home/esportazione");
        key(Qt::Key_O, Qt::AltModifier);
    });
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    // The title ends with a space.
    QCOMPARE(title, QString("Scelta Destinazione "));
    QVERIFY(!carryForwardAsked);
    // The chosen folder is kept with a trailing slash, with unit "c" and not as a floppy.
    QCOMPARE(c.w->DirDestinazione, c.fx.root() + "/home/esportazione/");
    QCOMPARE(c.w->LetteraDrive, QString("c"));
    QVERIFY(!c.w->Floppy);
    const QDir dest(c.fx.root() + "/home/esportazione");
    QStringList expected{"Assegni.db",   "Colonne.db", "Finanziario.db",
                         "Movimenti.db", "Sigilli.db", "Titoli.db"};
    if (coge)
        expected << "Coge.db";
    // Sorted because the folder listing is by name and Coge.db is appended last.
    expected.sort();
    QCOMPARE(dest.entryList(QDir::Files, QDir::Name), expected);
    // Movements and columns are emptied after the export, and no carry-forward row is written.
    QCOMPARE(Fixture::count(L, "Movimenti"), 0);
    QCOMPARE(Fixture::count(L, "Colonne"), 0);
    QVERIFY(riporti().isEmpty());
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), QDate(2001, 12, 12));
    QCOMPARE(c.w->statusBar()->panelText(1), QString("Cassa %1 - 12/12/2001").arg(cassa));
    QCOMPARE(c.msg.count("Chiusura effettuata!"), 1);
    QCOMPARE(c.pdfs().size(), 1);
    QVERIFY(!c.w->isVisible());
}

// Each row stops desk 2's export in another way; `messages` are the texts shown after the two
// questions of the run.
void FinestraTest::esportazioneInterrotta_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("Cancel in the destination dialog") << "annulla" << QStringList{};
    QTest::newRow("destination gone")
        << "sparita" << QStringList{"Directory di destinazione non trovata!"};
    QTest::newRow("floppy: Cancel on the warning")
        << "dischetto"
        << QStringList{"Se non è stato ancora fatto, inserire un dischetto vuoto nel drive a: e "
                       "premere OK."};
    // the refusal names the folder: RIFIUTO stands for it
    QTest::newRow("destination: the Ledora folder") << "ledora" << QStringList{"RIFIUTO"};
    QTest::newRow("destination: a folder inside Ledora") << "dentro" << QStringList{"RIFIUTO"};
    QTest::newRow("floppy: no disk") << "senzadisco"
                                     << QStringList{"Se non è stato ancora fatto, inserire un "
                                                    "dischetto vuoto nel drive a: e premere OK.",
                                                    "Nessun disco nel drive a o disco difettoso!"};
}

// Each way must leave desk 2 as it was: the movement still there, the date unmoved, the window
// shown and reset, and no success message.
void FinestraTest::esportazioneInterrotta() {
    QFETCH(QString, way);
    QFETCH(QStringList, messages);
    Closing c(2, kTue);
    addDay(2, kTue);
    const QString floppy = c.fx.root() + "/floppy";
    QDir().mkpath(floppy);
    // Two units, floppy "a" first, then "c" at the installation root, in place of the single unit
    // Closing offers.
    TFrmSceltaDrive::setDriveProvider([&] {
        return QVector<TFrmSceltaDrive::Unita>{{"a", floppy, "Dischetto"},
                                               {"c", c.fx.root(), "Cartella personale"}};
    });
    // Yes to starting, Yes at the print check; the third answer is the floppy warning's OK, given
    // as Cancel (false) only for "dischetto".
    c.msg.answers = {true, true, way != "dischetto"};
    whenModal("FrmSceltaDrive", [&](QWidget* d) {
        auto* dlg = static_cast<TFrmSceltaDrive*>(d);
        if (way == "annulla") {
            // Alt+A cancels the destination dialog, so nothing more is shown.
            key(Qt::Key_A, Qt::AltModifier);
            return;
        }
        if (way == "sparita") {
            // A folder is chosen and then removed before OK, so the window finds no destination.
            dlg->selectDrive("c");
            QDir().mkpath(c.fx.root() + "/via");
            dlg->setDirectory(c.fx.root() + "/via");
            QDir().rmdir(c.fx.root() + "/via");
        } else if (way == "ledora" || way == "dentro") {
            dlg->selectDrive("c");
            // Either the Ledora folder itself or a folder inside it.
            const QString dir = c.fx.ledora() + (way == "dentro" ? "/esportazione" : "");
            QDir().mkpath(dir);
            dlg->setDirectory(dir);
        } else {
            // The floppy ways keep unit "a", which is already selected.
            QCOMPARE(dlg->Drive(), QString("a"));
            if (way == "senzadisco")
                QDir(floppy).removeRecursively(); // the disk taken out
        }
        key(Qt::Key_O, Qt::AltModifier);
    });
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    // The first two texts are the run's two questions.
    const QStringList shown = c.msg.texts().mid(2);
    if (messages == QStringList{"RIFIUTO"}) {
        // The expected text comes from ClosingArchives for the folder the window kept, and must
        // name the Ledora alias folder.
        messages = QStringList{ClosingArchives::DestinazioneRifiutata(c.w->DirDestinazione)};
        QVERIFY2(messages.first().contains("la cartella dell'alias Ledora"),
                 qPrintable(messages.first()));
        QCOMPARE(c.msg.records[2].kind, MsgKind::Warning);
        // nothing was copied into Ledora either
        QVERIFY(!QFileInfo::exists(c.fx.ledora() + "/esportazione/Movimenti.db"));
    }
    QCOMPARE(shown, messages);
    // "disco" matches both floppy ways; their first message after the questions is the OK/Cancel
    // warning.
    if (way.contains("disco"))
        QCOMPARE(c.msg.records[2].kind, MsgKind::WarningOkCancel);
    // nothing emptied, the date not moved, the screen reset
    QCOMPARE(Fixture::count(L, "Movimenti"), 1);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), kTue);
    QVERIFY(c.w->isVisible());
    QVERIFY(!c.w->cbStampe->isChecked());
    QCOMPARE(focusName(), QString("datachiusa"));
    QCOMPARE(c.msg.count("Chiusura effettuata!"), 0);
}

namespace {
// The message of the StoreError that `f` throws, empty when it throws none.
QString rifiuto(const std::function<void()>& f) {
    try {
        f();
    } catch (const store::StoreError& e) {
        return e.message();
    }
    return {};
}
} // namespace

// From "Proseguo effettuando la chiusura?" to its end the run holds the agency: no posting on
// the desk, no merge; both go once it is over.
void FinestraTest::bloccoPerTuttaLaChiusura() {
    // Yes, then No at the print check; while that question waits, the hook tries both locks
    // against the running closing.
    Closing c(1, kTue);
    addDay(1, kTue);
    c.msg.answers = {true, false};
    QString posting, merge;
    c.msg.onShow = [&](const MessageRecord& r) {
        if (!r.text.startsWith("Controllare"))
            return;
        posting = rifiuto([] { store::DeskPostingLock p(1); });
        merge = rifiuto([] { store::AgencyLock m(QStringLiteral("fusione")); });
    };
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    QCOMPARE(c.msg.records.size(), 2);
    // The posting refusal names the desk and the closing operation.
    QVERIFY2(posting.startsWith("La cassa 1 è in chiusura: «chiusura della cassa 1» sulla "
                                "postazione"),
             qPrintable(posting));
    QVERIFY2(merge.startsWith("«fusione» non è possibile ora: è in corso «chiusura della cassa 1»"),
             qPrintable(merge));
    // the run ended with No: both go now
    QVERIFY(rifiuto([] { store::DeskPostingLock p(1); }).isEmpty());
    QVERIFY(rifiuto([] { store::AgencyLock m(QStringLiteral("fusione")); }).isEmpty());
}

// A merge lock held for the whole test makes the closing refuse to start right after Yes.
void FinestraTest::rifiutataDuranteUnAltraOperazione() {
    Closing c(2, kTue);
    addDay(2, kTue);
    c.msg.answers = {true};
    // Held until the end of this function.
    store::AgencyLock merge(QStringLiteral("fusione"));
    c.acceptClosingDate();
    key(Qt::Key_C, Qt::AltModifier);
    // Only the start question and the error: no step is attempted.
    QCOMPARE(c.msg.records.size(), 2);
    QCOMPARE(c.msg.records[1].kind, MsgKind::Error);
    QVERIFY2(c.msg.records[1].text.startsWith(
                 "«chiusura della cassa 2» non è possibile ora: è in corso «fusione» sulla "
                 "postazione"),
             qPrintable(c.msg.records[1].text));
    // nothing done: no archive of the day, the archives and the date as they were
    QVERIFY(!QFile::exists(c.zip(2, kTue)));
    QCOMPARE(Fixture::count(L, "Movimenti"), 1);
    QCOMPARE(Fixture::header("DataDiLavoro").toDate(), kTue);
    // Refused, the window is not in progress, keeps its button enabled and stays open.
    QVERIFY(!c.w->InCorso());
    QVERIFY(c.w->btChiusura->isEnabled());
    QVERIFY(c.w->isVisible());
}

// Qt Test's main creates the application object and runs every private slot in order.
QTEST_MAIN(FinestraTest)
#include "tst_finestra.moc"
