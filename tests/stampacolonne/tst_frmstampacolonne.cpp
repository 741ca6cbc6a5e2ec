// The selection window "Stampa Colonne" driven with the keyboard: the cash-desk keys, the
// column list's letter keys, the date limits, the reason field with its search list, the
// generation with its grid and totals, and the preview, printed through the PDF-file printer.
#include "ColonneFixture.h"
#include "GuiTest.h"

#include "ColonneGridModel.h"
#include "DmStampaColonne.h"
#include "FrmStampaColonne.h"
#include "QrColonne.h"
#include "SearchListDialog.h"

#include "EditN.h"
#include "FocusDBDateEdit.h"
#include "Output.h"
#include "PreviewDialog.h"
#include "Print.h"
#include "StatusBar.h"

#include "foundation/MessageService.h"
#include "foundation/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <functional>
#include <memory>

using namespace colonne_fixture;

namespace {

using guitest::focusName;
using guitest::isA;
using guitest::key;
using guitest::type;

// Runs after every test through cleanup(). It fails on any top-level widget still visible and
// names it by objectName, so a window or dialog a test left open is caught before the next test
// builds its own.
void noWindowLeft() {
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

// One test's world: the fixture loaded, messages recorded instead of shown, the data module and
// the window on top of it. The window gets dm.get() as a raw pointer, so the window has to be
// destroyed before the data module.
struct Session {
    Fixture fx;
    ScopedMessageRecorder msgs;
    std::unique_ptr<TDmStampaColonne> dm;
    std::unique_ptr<TFrmStampaColonne> w;

    // The clock is fixed before load() and before the data module is built, so every date shown is
    // the same on each run. history is handed to TDmStampaColonne and is true only in
    // historyTitle.
    explicit Session(bool history = false) {
        Clock::setNow(QDateTime(kToday, QTime(10, 30)));
        load(fx);
        dm = std::make_unique<TDmStampaColonne>(history);
        w = std::make_unique<TFrmStampaColonne>(dm.get());
        guitest::homeWindow() = w->objectName();
        w->show();
        w->activateWindow();
        // A window that does not become active only gives a warning. The QTRY_COMPARE below still
        // waits until the focus is on edcassa, so every test starts from the cash-desk field.
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        QTRY_COMPARE(focusName(), QStringLiteral("edcassa"));
    }
    // Closes the window, then destroys it before the data module it points to. Last, it resets the
    // clock to a null QDateTime.
    ~Session() {
        w->close();
        w.reset();
        dm.reset();
        Clock::setNow(QDateTime());
    }
    QStringList texts() const { return msgs.recorder.texts(); }
    // The text is set directly rather than typed, so values such as "*" or "9" go in whatever the
    // key filter would accept. Putting the focus on edcassa first also hides any earlier grid, so
    // Alt+G always generates from scratch.
    void generate(const QString& cassa) {
        w->edcassa->setFocus();
        w->edcassa->setText(cassa);
        key(Qt::Key_G, Qt::AltModifier);
    }
    // Reads the display text of one grid cell through the model, as the view would show it.
    QString cell(int row, int column) const {
        return w->GridModel->data(w->GridModel->index(row, column)).toString();
    }
};

} // namespace

class TestFrmStampaColonne : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { noWindowLeft(); }
    void startState();
    void cashDeskKeys();
    void columnKeys_data();
    void columnKeys();
    void generateNeedsCashDesk();
    void generateShowsLinesAndTotals();
    void emptyResult();
    void dateLimits();
    void reasonField();
    void reasonSearchList();
    void printNeedsGeneration();
    void spreadsheetKey();
    void previewPrintsToPdfFile_data();
    void previewPrintsToPdfFile();
    void historyTitle();
};

// The column list holds the four codes in this order, and AGEN is selected with its description.
// The dates stay disabled until cbData is ticked, the grid panel stays hidden until a generation,
// and the status bar names the agency and the desk.
void TestFrmStampaColonne::startState() {
    Session s;
    QCOMPARE(s.w->headerLabel()->text(), QStringLiteral("STAMPA COLONNE"));
    QVERIFY(s.w->windowTitle().startsWith(QStringLiteral("Stampa Colonne")));
    QStringList items;
    for (int i = 0; i < s.w->cbCol->count(); ++i)
        items << s.w->cbCol->itemText(i);
    QCOMPARE(items, QStringList({"AGEN", "CASS", "SOSP", "TUTTE"}));
    QCOMPARE(s.w->cbCol->currentText(), QStringLiteral("AGEN"));
    QCOMPARE(s.w->descol->text(), QStringLiteral("AGENZIA GENERALE"));
    // read-only, on the silver of the other boxes that only show a text
    QVERIFY(s.w->descol->isReadOnly());
    QCOMPARE(s.w->descol->focusPolicy(), Qt::NoFocus);
    QCOMPARE(s.w->descol->palette().color(QPalette::Base),
             s.w->edCM->palette().color(QPalette::Base));
    // descol must match edCM, and both must show the fixed silver 192,192,192.
    QCOMPARE(s.w->descol->palette().color(QPalette::Base), QColor(192, 192, 192));
    QVERIFY(s.w->edcassa->text().isEmpty());
    QVERIFY(!s.w->cbData->isChecked());
    QVERIFY(!s.w->DataDal->isEnabled());
    QVERIFY(!s.w->dataAl->isEnabled());
    QVERIFY(s.w->pnGriglia->isHidden());
    QCOMPARE(s.w->Citta, QStringLiteral("MILANO"));
    QCOMPARE(s.w->statusBar()->panelText(0), QStringLiteral("AGENZIA DI PROVA"));
    QCOMPARE(s.w->statusBar()->panelText(1), QStringLiteral("Cassa 1 - 11/12/2001"));
}

// 'a', '5' and '-' are all refused. '1' then '4' leaves "4", not "14", so the field holds one
// character. Return then moves on like Tab.
void TestFrmStampaColonne::cashDeskKeys() {
    Session s;
    type(QStringLiteral("a5-"));
    QCOMPARE(s.w->edcassa->text(), QString());
    type(QStringLiteral("1"));
    QCOMPARE(s.w->edcassa->text(), QStringLiteral("1"));
    type(QStringLiteral("4"));
    QCOMPARE(s.w->edcassa->text(), QStringLiteral("4"));
    key(Qt::Key_Backspace);
    type(QStringLiteral("*"));
    QCOMPARE(s.w->edcassa->text(), QStringLiteral("*"));
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("cbData"));
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("cbCol")); // the disabled dates are passed over
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("edCau"));
}

// Each row types keys into cbCol. A letter selects the code that starts with it, in either case,
// and a later letter moves the choice again ("ca" ends on AGEN). A digit, or a letter no code
// starts with, leaves the choice as it was. descol always follows the code.
void TestFrmStampaColonne::columnKeys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::newRow("C") << "C"
                       << "CASS"
                       << "CASSA CONTANTI";
    QTest::newRow("lower s") << "s"
                             << "SOSP"
                             << "SOSPESI DA INCASSARE";
    QTest::newRow("T") << "t"
                       << "TUTTE"
                       << "TUTTE LE COLONNE";
    QTest::newRow("A after C") << "ca"
                               << "AGEN"
                               << "AGENZIA GENERALE";
    QTest::newRow("digit changes nothing") << "c7"
                                           << "CASS"
                                           << "CASSA CONTANTI";
    QTest::newRow("unknown letter") << "q"
                                    << "AGEN"
                                    << "AGENZIA GENERALE";
}

// The focus has to stay on cbCol after the keys, so a letter selects a column without moving on.
void TestFrmStampaColonne::columnKeys() {
    QFETCH(QString, keys);
    QFETCH(QString, code);
    QFETCH(QString, description);
    Session s;
    s.w->cbCol->setFocus();
    QTRY_COMPARE(focusName(), QStringLiteral("cbCol"));
    type(keys);
    QCOMPARE(s.w->cbCol->currentText(), code);
    QCOMPARE(s.w->descol->text(), description);
    QCOMPARE(focusName(), QStringLiteral("cbCol"));
}

// Alt+G with an empty cash desk shows one plain message and puts the focus back on edcassa. The
// grid stays hidden.
void TestFrmStampaColonne::generateNeedsCashDesk() {
    Session s;
    key(Qt::Key_G, Qt::AltModifier);
    QCOMPARE(s.texts(), QStringList({"Valore cassa non valido!"}));
    QCOMPARE(s.msgs.recorder.records.first().kind, MsgKind::Plain);
    QCOMPARE(focusName(), QStringLiteral("edcassa"));
    QVERIFY(s.w->pnGriglia->isHidden());
}

// "T" selects TUTTE and "*" takes every desk. The saldo is checked twice: as text, 1.234.908,64 −
// 100,00 = 1.234.808,64, and as the fields TotEntrate − TotUscite.
void TestFrmStampaColonne::generateShowsLinesAndTotals() {
    Session s;
    s.w->cbCol->setFocus();
    type(QStringLiteral("T"));
    s.generate(QStringLiteral("*"));
    QVERIFY(s.texts().isEmpty());
    QVERIFY(s.w->pnGriglia->isVisible());
    // desks 1-3, up to today, no carry-forward, no line without column
    QCOMPARE(s.w->GridModel->rowCount(), 6);
    QCOMPARE(s.w->lbTotEntrate->text(), QStringLiteral("1.234.908,64"));
    QCOMPARE(s.w->lbTotUscite->text(), QStringLiteral("100,00"));
    QCOMPARE(s.w->lbTotSaldo->text(), QStringLiteral("1.234.808,64"));
    QCOMPARE(s.w->TotSaldo, s.w->TotEntrate - s.w->TotUscite);
    // "Totali:" on the totals' line: the same top and height, the text centred alike
    auto* totali = s.w->pnGriglia->findChild<QLabel*>(QStringLiteral("lbTotali"));
    QVERIFY(totali);
    for (QLabel* figure : {s.w->lbTotEntrate, s.w->lbTotUscite, s.w->lbTotSaldo}) {
        QCOMPARE(totali->geometry().top(), figure->geometry().top());
        QCOMPARE(totali->height(), figure->height());
        QCOMPARE(totali->alignment() & Qt::AlignVertical_Mask,
                 figure->alignment() & Qt::AlignVertical_Mask);
    }
    QStringList titles;
    for (int c = 0; c < s.w->GridModel->columnCount(); ++c)
        titles << s.w->GridModel->headerData(c, Qt::Horizontal).toString();
    // Nine titles. Column 5, the description, is the only one left out of the row check below.
    QCOMPARE(titles, QStringList({"Cs.", "Data Reg.", "Nr. Reg.", "Mov", "Col.",
                                  "Descrizione Operazione", "Entrata", "Uscita", "Saldo"}));
    // the versamento: empty entry shows "0,00"
    QCOMPARE(QStringList({s.cell(1, 0), s.cell(1, 1), s.cell(1, 2), s.cell(1, 3), s.cell(1, 4),
                          s.cell(1, 6), s.cell(1, 7), s.cell(1, 8)}),
             QStringList({"1", "03/12/2001", "2", "VERS", "AGEN", "0,00", "100,00", "-100,00"}));
    // The last row belongs to XTRA, a column that is not among the combo's codes but is still
    // listed under TUTTE. Its 1.234.567,89 is most of the entries' total.
    QCOMPARE(s.cell(5, 4), QStringLiteral("XTRA"));
    QCOMPARE(s.cell(5, 6), QStringLiteral("1.234.567,89"));
    // a change of column, or entering the cash desk, hides the result
    s.w->cbCol->setFocus();
    type(QStringLiteral("C"));
    QVERIFY(s.w->pnGriglia->isHidden());
    s.generate(QStringLiteral("2"));
    QVERIFY(s.w->pnGriglia->isVisible());
    QCOMPARE(s.w->GridModel->rowCount(), 1);
    // The focus goes to cbCol first so that edcassa really receives the focus again; that focus-in
    // is what hides the grid.
    s.w->cbCol->setFocus();
    s.w->edcassa->setFocus();
    QVERIFY(s.w->pnGriglia->isHidden());
}

// SOSP with desk 9 finds nothing. Unlike the plain message for a missing desk, this one is a
// warning, and the focus goes back to edcassa.
void TestFrmStampaColonne::emptyResult() {
    Session s;
    s.w->cbCol->setFocus();
    type(QStringLiteral("S"));
    s.generate(QStringLiteral("9"));
    QCOMPARE(s.texts(), QStringList({"Nessun dato con gli estremi indicati!"}));
    QCOMPARE(s.msgs.recorder.records.first().kind, MsgKind::Warning);
    QVERIFY(s.w->pnGriglia->isHidden());
    QCOMPARE(focusName(), QStringLiteral("edcassa"));
}

// Space ticks the box, enables both dates and moves the focus into DataDal. A bare day followed by
// Return is completed with month and year, here 12/2001.
void TestFrmStampaColonne::dateLimits() {
    Session s;
    s.w->cbData->setFocus();
    key(Qt::Key_Space);
    QVERIFY(s.w->cbData->isChecked());
    QVERIFY(s.w->DataDal->isEnabled());
    QVERIFY(s.w->dataAl->isEnabled());
    QCOMPARE(focusName(), QStringLiteral("DataDal"));
    type(QStringLiteral("1"));
    key(Qt::Key_Return);
    QCOMPARE(s.w->DataDal->text(), QStringLiteral("01/12/2001"));
    QCOMPARE(focusName(), QStringLiteral("dataAl"));
    type(QStringLiteral("5"));
    key(Qt::Key_Return);
    QCOMPARE(s.w->dataAl->text(), QStringLiteral("05/12/2001"));
    QVERIFY(s.texts().isEmpty());
    // the carry-forward of the 1st is listed, the one of the 2nd is not
    s.generate(QStringLiteral("1"));
    QCOMPARE(s.w->GridModel->rowCount(), 3); // carry-forward of the 1st, numbers 1 and 2
    // The carry-forward row has registration number "0" and carries the start date.
    QCOMPARE(s.cell(0, 2), QStringLiteral("0"));
    QCOMPARE(s.cell(0, 1), QStringLiteral("01/12/2001"));
    QCOMPARE(s.w->lbTotEntrate->text(), QStringLiteral("1.250,50"));

    // an end before the start: warned, the focus back on the end
    s.w->DataDal->setFocus();
    s.w->DataDal->selectAll();
    type(QStringLiteral("10"));
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("dataAl"));
    key(Qt::Key_Return);
    QCOMPARE(s.texts(), QStringList({"La data finale non può essere minore della data iniziale!"}));
    QTRY_COMPARE(focusName(), QStringLiteral("dataAl"));
    QCOMPARE(s.w->dataAl->text(), QStringLiteral("05/12/2001")); // as typed
    // unticking clears and disables both dates
    s.w->cbData->setChecked(false);
    QVERIFY(s.w->DataDal->text().isEmpty());
    QVERIFY(s.w->dataAl->text().isEmpty());
    QVERIFY(!s.w->DataDal->isEnabled());
}

// The hint htCausale appears once edCau has the focus, possibly after pending events, hence QTRY.
// Leaving with Tab hides it and fills edCM with the reason's description. A generation over every
// desk with the reason VERS then gives one row.
void TestFrmStampaColonne::reasonField() {
    Session s;
    s.w->edCau->setFocus();
    QTRY_VERIFY(s.w->htCausale->isVisible());
    type(QStringLiteral("vers"));
    QCOMPARE(s.w->edCau->text(), QStringLiteral("VERS")); // stored upper case
    key(Qt::Key_Tab);
    QVERIFY(!s.w->htCausale->isVisible());
    QCOMPARE(s.w->edCM->text(), QStringLiteral("VERSAMENTO IN BANCA"));
    s.generate(QStringLiteral("*"));
    QCOMPARE(s.w->GridModel->rowCount(), 1);
    QCOMPARE(s.cell(0, 3), QStringLiteral("VERS"));
    // emptied: every reason, no text
    s.w->edCau->setFocus();
    s.w->edCau->clear();
    s.w->cbCol->setFocus();
    QVERIFY(s.w->edCM->text().isEmpty());
}

// Each ModalDriver is built before the key that opens the dialog. Its callback runs on the dialog
// while it is modal, so the title and position are copied out for checks after it closes.
void TestFrmStampaColonne::reasonSearchList() {
    Session s;
    // an unknown code: "Codice inesistente!", then the list; Enter takes its row
    s.w->edCau->setFocus();
    type(QStringLiteral("QQQ"));
    QString title;
    QPoint at;
    guitest::ModalDriver pick(isA<SearchListDialog>(), [&](QWidget* w) {
        auto* d = static_cast<SearchListDialog*>(w);
        title = d->windowTitle();
        at = d->pos();
        // The list opens at a fixed size.
        QCOMPARE(d->size(), QSize(513, 304));
        QTest::keyClick(d->grid(), Qt::Key_Down); // GIRO, MO01, VERS in key order
        QTest::keyClick(d->grid(), Qt::Key_Return);
    });
    key(Qt::Key_Tab);
    QTRY_VERIFY(pick.ran());
    QCOMPARE(s.texts(), QStringList({"Codice inesistente!"}));
    QCOMPARE(s.msgs.recorder.records.first().kind, MsgKind::Information);
    // simplified() collapses runs of spaces in the title before the comparison.
    QCOMPARE(title.simplified(),
             QStringLiteral("Ricerca Causali Mastrino (INVIO Conferma - ESC Abbandona)"));
    // The list is placed by belowPosition() from edCau and the window's body.
    QCOMPARE(at, SearchListDialog::belowPosition(s.w->edCau, s.w->body()));
    QCOMPARE(s.w->edCau->text(), QStringLiteral("MO01"));
    QCOMPARE(s.w->edCM->text(), QStringLiteral("RIPORTO SALDI"));
    // After the pick the focus moves on from edCau to edcassa.
    QTRY_COMPARE(focusName(), QStringLiteral("edcassa"));

    // F4 opens it; Escape empties the field
    s.w->edCau->setFocus();
    // F4 opens the list even on an empty field. Escape closes it, leaves the field empty and
    // returns the focus to edCau.
    guitest::ModalDriver leave(isA<SearchListDialog>(), [](QWidget* d) {
        QTest::keyClick(static_cast<SearchListDialog*>(d)->grid(), Qt::Key_Escape);
    });
    key(Qt::Key_F4);
    QTRY_VERIFY(leave.ran());
    QVERIFY(s.w->edCau->text().isEmpty());
    QTRY_COMPARE(focusName(), QStringLiteral("edCau"));
}

// ShowPreview is replaced by a counter, so no preview opens. Alt+S before any generation gives the
// message and never reaches it.
void TestFrmStampaColonne::printNeedsGeneration() {
    Session s;
    int previews = 0;
    s.w->ShowPreview = [&previews](TQrColonne&) { ++previews; };
    key(Qt::Key_S, Qt::AltModifier);
    QCOMPARE(s.texts(), QStringList({"Effettuare prima la generazione della stampa!"}));
    QCOMPARE(previews, 0);
}

// Alt+E: nothing before a generation; after one, the file the user names (.xlsx or .csv)
// written with the lines, the grid still on its lines; an archive folder refused with a warning.
void TestFrmStampaColonne::spreadsheetKey() {
    Session s;
    QStringList asked;
    QString answer;
    // AskSheetPath stands in for the file dialog. It records the proposed path and returns answer,
    // so the test picks the file.
    s.w->AskSheetPath = [&](const QString& proposed) {
        asked << proposed;
        return answer;
    };
    key(Qt::Key_E, Qt::AltModifier);
    QCOMPARE(s.texts(), QStringList({"Effettuare prima la generazione della stampa!"}));
    QVERIFY(asked.isEmpty());
    s.generate("*");
    QTRY_VERIFY(s.w->pnGriglia->isVisible());
    const int rows = s.w->GridModel->rowCount();
    for (const char* name : {"colonne.xlsx", "colonne.csv"}) {
        // The records are cleared each round, so texts() holds only this save's message.
        s.msgs.recorder.records.clear();
        answer = QDir(s.fx.root()).absoluteFilePath(QString::fromLatin1(name));
        s.w->btFoglio->setFocus();
        key(Qt::Key_E, Qt::AltModifier);
        // The proposed name always ends in .xlsx, even on the round that saves a .csv. The
        // extension of the returned path chooses the format, as the ";TOTALI COLONNA;" in the .csv
        // shows.
        QVERIFY(asked.last().endsWith(".xlsx"));
        QVERIFY2(QFileInfo(answer).size() > 0, name);
        QCOMPARE(s.texts(), QStringList({"Foglio salvato nel file " + answer}));
        // Writing the file does not touch the grid: the same number of rows.
        QCOMPARE(s.w->GridModel->rowCount(), rows);
    }
    QFile csv(answer);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    QVERIFY(csv.readAll().contains(";TOTALI COLONNA;"));
    s.msgs.recorder.records.clear();
    // A path in the archives' folder gives exactly one warning and creates no file.
    answer = QDir(s.fx.ledora()).absoluteFilePath("colonne.xlsx");
    key(Qt::Key_E, Qt::AltModifier);
    QCOMPARE(s.msgs.recorder.records.size(), 1);
    QCOMPARE(s.msgs.recorder.records.first().kind, MsgKind::Warning);
    QVERIFY(!QFile::exists(answer));
}

// The print preview on the PDF-file printer: the file goes into the PDF folder of the settings
// (made when missing), and a PDF folder among the archives gets a warning and no file.
void TestFrmStampaColonne::previewPrintsToPdfFile_data() {
    QTest::addColumn<QString>("pdfDir"); // in the installation's root
    QTest::newRow("PDF folder of the settings") << "pdf";
    QTest::newRow("PDF folder inside Ledora") << "Ledora/pdf";
}

void TestFrmStampaColonne::previewPrintsToPdfFile() {
    QFETCH(QString, pdfDir);
    Session s;
    const QString folder = QDir(s.fx.root()).absoluteFilePath(pdfDir);
    // Only the "Ledora/pdf" row expects a refusal.
    const bool refused = pdfDir.startsWith(QLatin1String("Ledora"));
    // The PDF folder is set in the settings before the generation and the print.
    Settings::setValue(QStringLiteral("PdfDir"), folder);
    s.w->cbCol->setFocus();
    type(QStringLiteral("T"));
    s.generate(QStringLiteral("*"));
    QVERIFY(s.w->pnGriglia->isVisible());
    // The skip comes after the generation. With a system printer the PDF-file printer is not
    // offered, so none of what follows happens.
    if (report::hasSystemPrinter())
        QSKIP("il sistema ha una stampante: la stampa su file PDF non è proposta");

    int shownPages = 0;
    // the preview, then the print dialog its "Print" opens
    std::unique_ptr<guitest::ModalDriver> confirm;
    guitest::ModalDriver preview(isA<report::PreviewDialog>(), [&](QWidget* d) {
        auto* widget = d->findChild<QPrintPreviewWidget*>();
        // Waits until the preview has laid out its pages.
        QTRY_VERIFY(widget && widget->pageCount() > 0);
        shownPages = widget->pageCount();
        confirm = std::make_unique<guitest::ModalDriver>(
            isA<QPrintDialog>(), [](QWidget* p) { static_cast<QPrintDialog*>(p)->accept(); });
        auto* print = d->findChild<QPushButton*>(QStringLiteral("btAnteprimaStampa"));
        QVERIFY(print);
        // The click is queued with a zero timer. It, and the modal print dialog it opens, then run
        // from the preview's event loop after this callback returns, not nested inside it.
        QTimer::singleShot(0, print, &QPushButton::click);
    });
    key(Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(preview.ran());
    QTRY_VERIFY(confirm && confirm->ran());
    // The save, or its refusal, is reported by a message after printing, so the test waits for
    // one.
    QTRY_VERIFY(!s.texts().isEmpty());
    QCOMPARE(shownPages, 4); // a page per column: AGEN, CASS, SOSP, XTRA
    const QString file =
        QDir(folder).absoluteFilePath(QStringLiteral("colonne-TUTTE-cassa123-2001-12-12.pdf"));
    // A refusal gives one message that starts with the full path and names the Ledora alias. The
    // refused folder is not even created.
    if (refused) {
        QCOMPARE(s.texts().size(), 1);
        QVERIFY2(
            s.texts().first().startsWith(QStringLiteral("Stampa non salvata: Il file ") + file),
            qPrintable(s.texts().first()));
        QVERIFY2(s.texts().first().contains(QStringLiteral("dell'alias Ledora")),
                 qPrintable(s.texts().first()));
        QVERIFY(!QFileInfo::exists(folder));
        return;
    }
    QCOMPARE(s.texts(), QStringList({QStringLiteral("Stampa salvata nel file ") + file}));
    QVERIFY(QFile::exists(file));
    // The text check needs pdftotext and is skipped silently without it. Page 4 must exist, and
    // the SOSP page must carry its title.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QProcess p;
        p.start(QStringLiteral("pdftotext"),
                {QStringLiteral("-layout"), file, QStringLiteral("-")});
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY(text.contains(QStringLiteral("Operazioni su colonna SOSPESI DA INCASSARE")));
        QVERIFY(text.contains(QStringLiteral("Pagina: 4")));
    }
    // the grid still shows the lines after the report walked them
    QCOMPARE(s.cell(0, 2), QStringLiteral("1"));
}

// History mode puts empty date limits in the header, hence the double space between DAL and AL.
// With this fixture a generation over every desk finds nothing.
void TestFrmStampaColonne::historyTitle() {
    Session s(true);
    QCOMPARE(s.w->headerLabel()->text(),
             QStringLiteral("STAMPA COLONNE DA STORICO (REG. DAL  AL )"));
    QVERIFY(s.w->windowTitle().startsWith(QStringLiteral("Stampa Colonne")));
    s.generate(QStringLiteral("*"));
    QCOMPARE(s.texts(), QStringList({"Nessun dato con gli estremi indicati!"}));
}

QTEST_MAIN(TestFrmStampaColonne)
#include "tst_frmstampacolonne.moc"
