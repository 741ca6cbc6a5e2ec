/*
 * Checks the main frame's pieces: clock and caption text, the title rebuilt at each activation,
 * the sizes and colours of the bands, the status panel layout, the help window and the help panel,
 * exit by Alt+U, and a store error thrown from a button. Clock::setNow and Help::setOpener are
 * static state that one test sets and the next would see, so cleanup clears both after every test.
 * main builds a VelmoraApplication rather than using QTEST_MAIN, and the last test checks for that
 * type before it throws from a slot.
 */
#include "CommandButton.h"
#include "ErrorHandler.h"
#include "Help.h"
#include "MainFrame.h"
#include "StatusBar.h"
#include "VelmoraApplication.h"
#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "store/StoreError.h"

#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    // Runs after each test; a fixed moment or a recording opener left behind would change the
    // clock text and the help clicks of the tests after it.
    void cleanup() {
        Clock::setNow({});
        Help::setOpener({});
    }
    void helpWindowOfTheSuite();
    void clockText_data();
    void clockText();
    void versionCaption_data();
    void versionCaption();
    void titleRecomputedOnActivation();
    void bandsSizesAndColours();
    void statusPanelsLaidOutWhenShown();
    void helpPanel();
    void exitByAltU();
    void storeErrorInHandlerIsShownAndProgramGoesOn();
};

void MainFrameTest::clockText_data() {
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QString>("text");
    // The weekday and the month are written out in full, the weekday keeping its accent, and the
    // time uses dots: 14:05:33 becomes 14.05.33.
    QTest::newRow("weekday with accent") << QDateTime(QDate(2001, 12, 11), QTime(14, 5, 33))
                                         << "Martedì 11 Dicembre 2001 ... 14.05.33";
    // The hour keeps its zeros (00.00.00), while day 6 stays one digit.
    QTest::newRow("midnight, one-digit day")
        << QDateTime(QDate(2002, 1, 6), QTime(0, 0, 0)) << "Domenica 6 Gennaio 2002 ... 00.00.00";
}

void MainFrameTest::clockText() {
    QFETCH(QDateTime, moment);
    QFETCH(QString, text);
    QCOMPARE(StatusClockText(moment), text);
    // ShowStatusClock reads the moment fixed here, so the status text can match the expected
    // string exactly.
    Clock::setNow(moment);
    StatusBar bar;
    ShowStatusClock(bar);
    // Panel 2 is the clock, and its text carries one leading space before the formatted moment.
    QCOMPARE(bar.panelText(2), " " + text);
}

void MainFrameTest::versionCaption_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("caption");
    QTest::newRow("version known") << "1.0.0"
                                   << "Stampa colonne (Vers. 1.0.0)";
    // An empty version drops the whole "(Vers. …)" suffix, not just the number.
    QTest::newRow("no version") << ""
                                << "Stampa colonne";
}

void MainFrameTest::versionCaption() {
    QFETCH(QString, version);
    QFETCH(QString, caption);
    QCOMPARE(VersionCaption("Stampa colonne", version), caption);
}

void MainFrameTest::titleRecomputedOnActivation() {
    // The number after the title is the help topic; helpPanel passes 10 and gets topic10 back.
    MainFrame frame("Stampa colonne", 0);
    frame.setVersion("2.1.7");
    // The header shows the title in capitals even before the window is shown.
    QCOMPARE(frame.headerLabel()->text(), QString("STAMPA COLONNE"));
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QCOMPARE(frame.windowTitle(), QString("Stampa colonne (Vers. 2.1.7)"));
    // a title set by the screen is replaced at the next activation
    frame.setWindowTitle("Stampa colonne - storico");
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The version is changed while another window is active, so the title can only come out
    // without a suffix if it is rebuilt when the frame is activated again.
    frame.setVersion("");
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QCOMPARE(frame.windowTitle(), QString("Stampa colonne"));
}

void MainFrameTest::bandsSizesAndColours() {
    MainFrame frame("GiroConto Finanziario", 10);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    // Header 41, bottom band 41 and status bar 24 leave the body 553 - 41 - 41 - 24 = 447 pixels.
    QCOMPARE(frame.size(), QSize(800, 553));
    // the frame at the top left corner of the screen: nothing of it (under a window manager its
    // title bar) lies above the screen
    QTRY_COMPARE(frame.frameGeometry().topLeft(), QPoint(0, 0));
    QCOMPARE(frame.header()->height(), 41);
    QCOMPARE(frame.bottom()->height(), 41);
    QCOMPARE(frame.statusBar()->height(), 24);
    QCOMPARE(frame.body()->geometry().top(), 41);
    QCOMPARE(frame.body()->height(), 553 - 41 - 41 - 24);
    QCOMPARE(frame.header()->palette().color(QPalette::Window), QColor(0, 88, 176));
    QCOMPARE(frame.body()->palette().color(QPalette::Window), QColor(46, 109, 156));
    QCOMPARE(frame.bottom()->palette().color(QPalette::Window), QColor(32, 142, 185));
    QLabel* title = frame.headerLabel();
    QCOMPARE(title->text(), QString("GIROCONTO FINANZIARIO"));
    QCOMPARE(title->palette().color(QPalette::WindowText), QColor(Qt::yellow));
    QVERIFY(title->font().bold());
    QCOMPARE(title->font().pixelSize(), 16);
    QLabel* legend = frame.legend();
    QCOMPARE(legend->objectName(), QString("Legenda"));
    QCOMPARE(legend->palette().color(QPalette::Window), QColor(Qt::yellow));
    QCOMPARE(legend->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(legend->font().pixelSize(), 16);
    QCOMPARE(frame.statusBar()->font().pixelSize(), 12);
    QVERIFY(frame.statusBar()->font().bold());
    QCOMPARE(frame.statusBar()->panelText(3), QString("Aiuto"));
    QCOMPARE(frame.statusBar()->panelAlignment(3), Qt::AlignCenter);
    QCOMPARE(frame.statusBar()->panelWidth(3), 50);
    // "&Uscita" is the rightmost button
    auto* print = new CommandButton("&Stampa");
    print->setObjectName("btStampa");
    frame.addCommandButton(print);
    // Both layouts are activated by hand so the new button gets its geometry before the
    // comparison, without waiting for an event loop pass.
    frame.layout()->activate();
    frame.bottom()->layout()->activate();
    QVERIFY(print->geometry().right() < frame.exitButton()->geometry().left());
}

void MainFrameTest::statusPanelsLaidOutWhenShown() {
    MainFrame frame("Chiusura", 14);
    frame.setAgencyText("AGENZIA GENERALE DI VELMORA CENTRO");
    frame.setDeskText("Cassa 1 - 11/12/2001");
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    StatusBar* bar = frame.statusBar();
    const QFontMetrics fm(bar->font());
    // Each of the first two panels is as wide as its text plus 35 pixels.
    QCOMPARE(bar->panelWidth(0), fm.horizontalAdvance(bar->panelText(0)) + 35);
    QCOMPARE(bar->panelWidth(1), fm.horizontalAdvance(bar->panelText(1)) + 35);
    QCOMPARE(bar->panelAlignment(0), Qt::AlignCenter);
    // The four panels share the frame's full 800-pixel width.
    QCOMPARE(bar->panelWidth(0) + bar->panelWidth(1) + bar->panelWidth(2) + bar->panelWidth(3),
             800);
    // a panel already wide enough keeps its width
    StatusBar plain;
    // A panel with empty text keeps its standing width of 30 rather than shrinking to 35 plus
    // nothing.
    plain.setPanelText(0, "");
    LayoutStatusPanels(plain);
    QCOMPARE(plain.panelWidth(0), 30);
    // The clock panel is refreshed once a second while the frame is shown.
    QVERIFY(frame.clockTimer()->isActive());
    QCOMPARE(frame.clockTimer()->interval(), 1000);
}

// Without an opener (no browser needed) the topic shows in the suite's own help window.
void MainFrameTest::helpWindowOfTheSuite() {
    QTemporaryDir dir;
    const QString file = dir.filePath("guida.html");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Topics are anchored as topicN, so openTopic(10) must land on the fragment topic10.
    f.write("<html><body><h2 id=\"topic0\">Stampa colonne</h2><p>Stampa</p>"
            "<h2 id=\"topic10\">Giro/Conto Finanziario</h2><p>Il giro</p></body></html>");
    f.close();
    Help::setHelpFile(file);
    Help::setOpener({});
    Help::openTopic(10);
    QWidget* w = Help::window();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->objectName(), QString("FrmAiuto"));
    auto* browser = qobject_cast<QTextBrowser*>(w);
    QVERIFY(browser);
    QCOMPARE(browser->source().fragment(), QString("topic10"));
    QVERIFY(browser->toPlainText().contains("Giro/Conto Finanziario"));
    w->close();
    // QTRY is used because the window is gone only after the event loop has handled the close;
    // Help::window then returns null.
    QTRY_VERIFY(!Help::window());
    // The help file is cleared so later tests use the default file again.
    Help::setHelpFile({});
    // the shipped help names the print command without its accelerator mark
    QFile shipped(QStringLiteral(VELMORA_SOURCE_DIR "/share/help/velmora.html"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(shipped.readAll());
    QVERIFY(!html.contains("&amp;Stampa"));
    QVERIFY(html.contains(">Stampa<"));
}

void MainFrameTest::helpPanel() {
    QList<QUrl> opened;
    Help::setOpener([&opened](const QUrl& u) { opened << u; });
    MainFrame frame("Giro/Conto Finanziario", 10);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    StatusBar* bar = frame.statusBar();
    // 750 is 800 less the 50 pixels of the help panel, so x = 775 falls inside it and x = 300 does
    // not.
    QCOMPARE(bar->helpEdge(), 750);
    const QPoint help(775, 12);
    QTest::mouseMove(bar, help);
    QCOMPARE(bar->cursor().shape(), Qt::WhatsThisCursor);
    QTest::mouseMove(bar, QPoint(300, 12));
    QCOMPARE(bar->cursor().shape(), Qt::ArrowCursor);
    // A right click on the panel and a left click outside it open nothing; only a left click
    // inside the panel calls the opener once.
    QTest::mouseClick(bar, Qt::RightButton, Qt::NoModifier, help);
    QVERIFY(opened.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(300, 12));
    QVERIFY(opened.isEmpty());
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, help);
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened[0].fragment(), QString("topic10"));
    QVERIFY(opened[0].isLocalFile());
    QVERIFY(opened[0].toLocalFile().endsWith("velmora.html"));
    // the shipped help file holds the three topics
    const QString file =
        QCoreApplication::applicationDirPath() + "/../share/velmora/help/velmora.html";
    QFile f(file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(file));
    const QString html = QString::fromUtf8(f.readAll());
    for (const char* id : {"id=\"topic0\"", "id=\"topic10\"", "id=\"topic14\""})
        QVERIFY(html.contains(QLatin1String(id)));
}

void MainFrameTest::exitByAltU() {
    MainFrame frame("Stampa colonne", 0);
    frame.show();
    frame.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&frame));
    QCOMPARE(frame.exitButton()->text(), QString("&Uscita"));
    // The key goes to the window handle so that it passes through shortcut handling, where Alt+U
    // matches the "&Uscita" accelerator.
    QTest::keyClick(frame.windowHandle(), Qt::Key_U, Qt::AltModifier);
    QTRY_VERIFY(!frame.isVisible());
}

void MainFrameTest::storeErrorInHandlerIsShownAndProgramGoesOn() {
    // The error handling tested below is done by the application built in main, so the test fails
    // here when run under any other application type.
    QVERIFY(qobject_cast<VelmoraApplication*>(QCoreApplication::instance()));
    ScopedMessageRecorder rec;
    MainFrame frame("Chiusura", 14);
    auto* b = new CommandButton("&Genera");
    b->setObjectName("btGenera");
    frame.addCommandButton(b);
    int runs = 0;
    // The slot throws on every click; a second click that still runs and still records a message
    // shows that the program carries on after the first error.
    QObject::connect(b, &QPushButton::clicked, [&runs] {
        ++runs;
        throw store::StoreError("Tabella bloccata da un altro utente.");
    });
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(runs, 2);
    // One message per click, each recorded as an Error that holds the exception's text unchanged.
    QCOMPARE(rec.recorder.records.size(), 2);
    QCOMPARE(rec.recorder.records[0].kind, MsgKind::Error);
    QCOMPARE(rec.recorder.records[0].text, QString("Tabella bloccata da un altro utente."));
    QVERIFY(frame.isVisible());
    // guard reports false when the callable throws a StoreError and true when it returns normally.
    QVERIFY(!ErrorHandler::guard([] { throw store::StoreError("Errore"); }));
    QVERIFY(ErrorHandler::guard([] {}));
}

int main(int argc, char** argv) {
    VelmoraApplication app(argc, argv);
    MainFrameTest t;
    // Sets the source path that QFINDTESTDATA uses, which QTEST_MAIN would otherwise set.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainframe.moc"
