// The column report's preview at the keyboard, in the program's own application object (Qt's
// Italian texts loaded as at every program's start): the pages turned and zoomed by keys,
// every button reached by Tab, the line that names the keys, P and Ctrl+P printing through
// the print dialog into the PDF-file printer's file (named after the selection, titled with
// the report, desk and date), the preview's and the print dialog's buttons in Italian, and
// the focus back on the control that opened the preview when it closes.
#include "ColonneFixture.h"
#include "GuiTest.h"

#include "DmStampaColonne.h"
#include "FrmStampaColonne.h"

#include "EditN.h"
#include "FocusDBDateEdit.h"
#include "PreviewDialog.h"
#include "Print.h"
#include "VelmoraApplication.h"

#include "foundation/MessageService.h"
#include "foundation/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <memory>

using namespace colonne_fixture;

namespace {

using guitest::focusName;
using guitest::isA;
using guitest::key;

// The buttons of the preview, in their Tab order.
const QStringList kPreviewButtons{"btAnteprimaStampa",  "btPrimaPagina",  "btPaginaPrecedente",
                                  "btPaginaSuccessiva", "btUltimaPagina", "btRiduci",
                                  "btIngrandisci",      "btPaginaIntera", "btAnteprimaChiudi"};

struct Session {
    Fixture fx;
    ScopedMessageRecorder msgs;
    std::unique_ptr<TDmStampaColonne> dm;
    std::unique_ptr<TFrmStampaColonne> w;
    QString pdfFolder;

    Session() {
        Clock::setNow(QDateTime(kToday, QTime(10, 30)));
        load(fx);
        pdfFolder = QDir(fx.root()).absoluteFilePath(QStringLiteral("pdf"));
        Settings::setValue(QStringLiteral("PdfDir"), pdfFolder);
        dm = std::make_unique<TDmStampaColonne>(false);
        w = std::make_unique<TFrmStampaColonne>(dm.get());
        guitest::homeWindow() = w->objectName();
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("window not active");
        QTRY_COMPARE(focusName(), QStringLiteral("edcassa"));
    }
    ~Session() {
        w->close();
        w.reset();
        dm.reset();
        Clock::setNow(QDateTime());
    }
    QStringList texts() const { return msgs.recorder.texts(); }
    // Every column of desks 1, 2 and 3: a page per column (AGEN, CASS, SOSP, XTRA).
    void generateAll() {
        w->cbCol->setFocus();
        guitest::type(QStringLiteral("T"));
        w->edcassa->setFocus();
        guitest::type(QStringLiteral("*"));
        key(Qt::Key_G, Qt::AltModifier);
        QVERIFY(w->pnGriglia->isVisible());
    }
    QString pdfFile() const {
        return QDir(pdfFolder).absoluteFilePath(
            QStringLiteral("colonne-TUTTE-cassa123-2001-12-12.pdf"));
    }
};

QString stripped(QString text) {
    return text.remove(QLatin1Char('&'));
}

QStringList buttonTexts(QWidget* w) {
    QStringList out;
    for (QPushButton* b : w->findChildren<QPushButton*>())
        if (b->isVisible())
            out << stripped(b->text());
    return out;
}

QString pdfInfo(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The widget that has the focus as the application sees it, with no help from the tests'
// focus fallback: after a dialog closes the focus must be back without anyone clicking.
QString realFocus() {
    QWidget* f = QApplication::focusWidget();
    return f ? f->objectName() : QStringLiteral("<none>");
}

} // namespace

class TestAnteprima : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void qtTextsInItalian();
    void pagesAndZoomByKeys();
    void printedByKeysAlone_data();
    void printedByKeysAlone();
    void escapeGivesFocusBack_data();
    void escapeGivesFocusBack();
};

void TestAnteprima::cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

// Qt's own dialogs speak Italian: the print dialog the preview opens, and the standard buttons.
void TestAnteprima::qtTextsInItalian() {
    if (report::hasSystemPrinter())
        QSKIP("il sistema ha una stampante: la stampa su file PDF non è proposta");
    Session s;
    s.generateAll();
    QStringList preview, printDialog;
    guitest::ModalDriver previewDriver(
        isA<report::PreviewDialog>(),
        [&](QWidget* d) {
            preview = buttonTexts(d);
            guitest::ModalDriver printDriver(
                isA<QPrintDialog>(),
                [&](QWidget* p) {
                    printDialog = buttonTexts(p);
                    key(Qt::Key_Escape); // cancelled: back to the preview
                },
                guitest::ModalDriver::Ready);
            key(Qt::Key_P);
            QVERIFY(printDriver.ran());
            QTRY_COMPARE(QApplication::activeModalWidget(), d);
            QCOMPARE(realFocus(), QStringLiteral("btAnteprimaStampa"));
            key(Qt::Key_Escape);
        },
        guitest::ModalDriver::Ready | guitest::ModalDriver::CloseAfter);
    key(Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(previewDriver.ran());
    QCOMPARE(preview,
             QStringList({"Stampa", "Prima pagina", "Pagina precedente", "Pagina successiva",
                          "Ultima pagina", "Riduci", "Ingrandisci", "Pagina intera", "Chiudi"}));
    QVERIFY2(printDialog.contains(QStringLiteral("Stampa")), qPrintable(printDialog.join('|')));
    QVERIFY2(printDialog.contains(QStringLiteral("Annulla")), qPrintable(printDialog.join('|')));
    for (const char* english : {"Print", "Cancel", "Properties", "Options >>"})
        QVERIFY2(!printDialog.contains(QString::fromLatin1(english)),
                 qPrintable(printDialog.join('|')));
    QVERIFY(s.texts().isEmpty()); // nothing printed
    QVERIFY(!QFile::exists(s.pdfFile()));

    // the standard buttons of Qt's message boxes
    QMessageBox box(QMessageBox::Question, QStringLiteral("Stampa colonne"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(stripped(box.button(QMessageBox::Yes)->text()), QStringLiteral("Sì"));
    QCOMPARE(stripped(box.button(QMessageBox::Cancel)->text()), QStringLiteral("Annulla"));
}

void TestAnteprima::pagesAndZoomByKeys() {
    Session s;
    s.generateAll();
    QStringList tabbed;
    guitest::ModalDriver driver(
        isA<report::PreviewDialog>(),
        [&](QWidget* w) {
            auto* d = static_cast<report::PreviewDialog*>(w);
            QTRY_COMPARE(d->pageCount(), 4); // a page per column
            auto* page = d->findChild<QLabel*>(QStringLiteral("lbPagina"));
            QCOMPARE(d->currentPage(), 1);
            QCOMPARE(page->text(), QStringLiteral("Pagina 1 di 4"));
            key(Qt::Key_PageDown);
            QCOMPARE(d->currentPage(), 2);
            key(Qt::Key_PageDown);
            QCOMPARE(d->currentPage(), 3);
            key(Qt::Key_PageUp);
            QCOMPARE(d->currentPage(), 2);
            key(Qt::Key_End);
            QCOMPARE(d->currentPage(), 4);
            QCOMPARE(page->text(), QStringLiteral("Pagina 4 di 4"));
            key(Qt::Key_PageDown); // stays on the last page
            QCOMPARE(d->currentPage(), 4);
            key(Qt::Key_Home);
            QCOMPARE(d->currentPage(), 1);
            key(Qt::Key_PageUp);
            QCOMPARE(d->currentPage(), 1);

            const qreal whole = d->view()->zoomFactor();
            key(Qt::Key_Plus);
            const qreal larger = d->view()->zoomFactor();
            QVERIFY(larger > whole);
            key(Qt::Key_Plus, Qt::KeypadModifier);
            QVERIFY(d->view()->zoomFactor() > larger);
            key(Qt::Key_Minus, Qt::KeypadModifier);
            QVERIFY(qAbs(d->view()->zoomFactor() - larger) < 1e-6);
            key(Qt::Key_Minus);
            QVERIFY(d->view()->zoomFactor() < larger);

            // the keys are named in the window
            const QString legend = d->findChild<QLabel*>(QStringLiteral("LegendaTasti"))->text();
            for (const char* k :
                 {"Ctrl+P", "Pag\u2191", "Pag\u2193", "Inizio", "Fine", "+", "\u2212", "Esc"})
                QVERIFY2(legend.contains(QString::fromUtf8(k)), k);
            QVERIFY(d->findChild<QLabel*>(QStringLiteral("LegendaTasti"))->isVisible());

            // Tab visits every button, the preview's pages too, and comes round again
            QCOMPARE(realFocus(), QStringLiteral("btAnteprimaStampa"));
            for (int i = 0; i < 12; ++i) {
                tabbed << realFocus();
                key(Qt::Key_Tab);
            }
            // a button reached by Tab does its work with the space bar
            while (realFocus() != QLatin1String("btUltimaPagina"))
                key(Qt::Key_Tab);
            key(Qt::Key_Space);
            QCOMPARE(d->currentPage(), 4);
            key(Qt::Key_Escape);
        },
        guitest::ModalDriver::Ready | guitest::ModalDriver::CloseAfter);
    key(Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(driver.ran());
    for (const QString& b : kPreviewButtons)
        QVERIFY2(tabbed.contains(b), qPrintable(b + QStringLiteral(": ") + tabbed.join('|')));
    QVERIFY(s.texts().isEmpty());
}

void TestAnteprima::printedByKeysAlone_data() {
    QTest::addColumn<int>("printKey");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("P") << int(Qt::Key_P) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+P") << int(Qt::Key_P) << int(Qt::ControlModifier);
}

// Generation, preview, print dialog, PDF: keys only. The file is named after the selection and
// the PDF titled with the report, the desks and the date.
void TestAnteprima::printedByKeysAlone() {
    QFETCH(int, printKey);
    QFETCH(int, modifiers);
    if (report::hasSystemPrinter())
        QSKIP("il sistema ha una stampante: la stampa su file PDF non è proposta");
    Session s;
    s.generateAll();
    QWidget* opener = QApplication::focusWidget();
    QVERIFY(opener);
    int shownPages = 0;
    QString printDialogFocus;
    guitest::ModalDriver driver(
        isA<report::PreviewDialog>(),
        [&](QWidget* w) {
            auto* d = static_cast<report::PreviewDialog*>(w);
            QTRY_COMPARE(d->pageCount(), 4);
            shownPages = d->pageCount();
            key(Qt::Key_PageDown); // the key works wherever the preview is
            guitest::ModalDriver confirm(
                isA<QPrintDialog>(),
                [&](QWidget*) {
                    printDialogFocus = realFocus();
                    key(Qt::Key_Return);
                },
                guitest::ModalDriver::Ready);
            key(printKey, Qt::KeyboardModifiers(modifiers));
            QVERIFY(confirm.ran());
        },
        guitest::ModalDriver::Ready | guitest::ModalDriver::CloseAfter);
    key(Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(driver.ran());
    QTRY_VERIFY(!s.texts().isEmpty());
    QCOMPARE(shownPages, 4);
    QCOMPARE(s.texts(), QStringList({QStringLiteral("Stampa salvata nel file ") + s.pdfFile()}));
    QVERIFY(QFile::exists(s.pdfFile()));
    if (!QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) {
        const QString info = pdfInfo(s.pdfFile());
        QVERIFY2(info.contains(QRegularExpression(
                     QStringLiteral("^Title: +colonne-TUTTE-cassa123-2001-12-12$"),
                     QRegularExpression::MultilineOption)),
                 qPrintable(info));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("^Creator: +Velmora$"),
                                                 QRegularExpression::MultilineOption)));
        QVERIFY(info.contains(QRegularExpression(QStringLiteral("^Pages: +4$"),
                                                 QRegularExpression::MultilineOption)));
    }
    // the keys go on where they were before the preview opened
    QTRY_COMPARE(QApplication::activeWindow(), s.w.get());
    QCOMPARE(QApplication::focusWidget(), opener);
    QVERIFY(s.w->pnGriglia->isVisible()); // and the report can be printed again
}

void TestAnteprima::escapeGivesFocusBack_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("byButton"); // the space bar on "Stampa", else Alt+S from a field
    QTest::newRow("Alt+S from the cash desk") << "edcassa" << false;
    QTest::newRow("Alt+S from the reason") << "edCau" << false;
    QTest::newRow("space on the button") << "btStampa" << true;
}

void TestAnteprima::escapeGivesFocusBack() {
    QFETCH(QString, opener);
    QFETCH(bool, byButton);
    Session s;
    s.generateAll();
    QWidget* field = s.w->findChild<QWidget*>(opener);
    QVERIFY(field);
    if (realFocus() != opener) // the generation leaves the focus in the cash desk
        field->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(realFocus(), opener);
    guitest::ModalDriver driver(
        isA<report::PreviewDialog>(), [](QWidget*) { key(Qt::Key_Escape); },
        guitest::ModalDriver::Ready | guitest::ModalDriver::CloseAfter);
    if (byButton)
        key(Qt::Key_Space);
    else
        key(Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(driver.ran());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QTRY_COMPARE(QApplication::activeWindow(), s.w.get());
    QCOMPARE(realFocus(), opener);
    QVERIFY(s.texts().isEmpty());
    QVERIFY(s.w->pnGriglia->isVisible()); // coming back is no entering: the result stays
    // the next key lands there
    if (opener == QLatin1String("edCau")) {
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("gi"));
        QCOMPARE(s.w->edCau->text(), QStringLiteral("GI"));
    }
}

// The program's own application object: Qt's Italian texts and the suite's services, as at the
// start of every program.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    VelmoraApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestAnteprima tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_anteprima.moc"
