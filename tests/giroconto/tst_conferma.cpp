// The imbalance dialog on its own: caption, the panel the focus starts on, the focus cycle
// with its hints and colours, and that only the four choices close it.
#include "FrmConfermaReg.h"
#include "GuiTest.h"

#include "FocusPanel.h"

#include "store/Format.h"

#include <QApplication>
#include <QLabel>
#include <QtTest>
#include <functional>

namespace {

// Runs `body` on the dialog while its Execute is running, then makes sure it closes.
void whileShown(TFrmConfermaReg& dlg, const QString& imbalance, const std::function<void()>& body) {
    // The driver's step runs only once the dialog itself is the active window, so `body` runs
    // inside the modal loop that Execute starts. If `body` left the dialog open, choosing Torna
    // closes it, so Execute returns instead of blocking the test.
    guitest::ModalDriver driver([&dlg](QWidget* w) { return w == &dlg; },
                                [&](QWidget*) {
                                    body();
                                    if (dlg.isVisible())
                                        dlg.Choose(TFrmConfermaReg::Torna);
                                });
    dlg.Execute(imbalance);
    // Fails the test when the dialog never became active and so `body` never ran.
    QVERIFY(driver.ran());
}

using guitest::focusName;

} // namespace

class TstConferma : public QObject {
    Q_OBJECT
private slots:
    void captionInGeneralNumberFormat_data();
    void captionInGeneralNumberFormat();
    void focusCyclesWithHintsAndColours();
    void onlyTheChoicesClose();
    void lettersOnAnyPanel_data();
    void lettersOnAnyPanel();
};

// Each imbalance is passed through store::floatToStr before Execute. The captions expect a comma
// as the decimal mark, no thousands grouping and no trailing zeros: 1234.56 gives "€uro 1234,56"
// and 3.0 gives "€uro 3".
void TstConferma::captionInGeneralNumberFormat_data() {
    QTest::addColumn<double>("imbalance");
    QTest::addColumn<QString>("caption");
    QTest::newRow("no trailing zero") << 12.5 << "€uro 12,5";
    QTest::newRow("negative") << -12.5 << "€uro -12,5";
    QTest::newRow("no grouping") << 1234.56 << "€uro 1234,56";
    QTest::newRow("whole") << 3.0 << "€uro 3";
}

void TstConferma::captionInGeneralNumberFormat() {
    QFETCH(double, imbalance);
    QFETCH(QString, caption);
    TFrmConfermaReg dlg;
    QString seen;
    whileShown(dlg, store::floatToStr(imbalance), [&] { seen = dlg.windowTitle(); });
    QCOMPARE(seen, caption);
}

void TstConferma::focusCyclesWithHintsAndColours() {
    TFrmConfermaReg dlg;
    whileShown(dlg, QStringLiteral("1"), [&] {
        // The focused panel must be grey and the other three blue. Both colours are checked on
        // every step of the cycle.
        const QColor grey(128, 128, 128), blue(46, 109, 156);
        // The fifth entry repeats pnTorna, so the last key press is checked to wrap around from
        // pnForza back to the first panel.
        const struct {
            TFocusPanel* panel;
            const char* hint;
        } cycle[] = {{dlg.pnTorna, "Torna al movimento per variazioni"},
                     {dlg.pnResto, "Resto in contanti"},
                     {dlg.pnCompensa, "Compensa su colonna Agenzia Generale"},
                     {dlg.pnForza, "Forza operazione con squadratura"},
                     {dlg.pnTorna, "Torna al movimento per variazioni"}};
        // QTRY waits until the focus reaches the starting panel after the dialog shows.
        QTRY_COMPARE(focusName(), QStringLiteral("pnTorna"));
        // Even steps press Right and odd steps press Tab, so both keys are exercised in one cycle:
        // Right, Tab, Right, Tab.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(focusName(), cycle[i].panel->objectName());
            QCOMPARE(dlg.Legenda->text(), QString::fromUtf8(cycle[i].hint));
            QCOMPARE(cycle[i].panel->colour(), grey);
            for (TFocusPanel* p : {dlg.pnTorna, dlg.pnResto, dlg.pnCompensa, dlg.pnForza})
                if (p != cycle[i].panel)
                    QCOMPARE(p->colour(), blue);
            // Right arrow and Tab move alike
            QTest::keyClick(QApplication::focusWidget(), i % 2 ? Qt::Key_Tab : Qt::Key_Right);
        }
        QVERIFY(dlg.isVisible()); // moving chooses nothing
    });
    // The cycle chose nothing, so whileShown's fallback Torna is what closed the dialog.
    QCOMPARE(dlg.ImbalanceChoice, int(TFrmConfermaReg::Torna));
}

void TstConferma::onlyTheChoicesClose() {
    TFrmConfermaReg dlg;
    bool open = false;
    whileShown(dlg, QStringLiteral("1"), [&] {
        // Escape, X (not a choice letter), Alt+F4 and close() are each tried in turn, and `open`
        // records that none of them closed the dialog. F then chooses Forza and closes it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4, Qt::AltModifier);
        dlg.close();
        // Lets any close queued by the keys or by close() take effect before visibility is read.
        QCoreApplication::processEvents();
        open = dlg.isVisible();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F);
    });
    QVERIFY(open);
    QCOMPARE(dlg.ImbalanceChoice, int(TFrmConfermaReg::Forza));
}

// `moves` counts Right presses from pnTorna: 0 stays on Torna, 1 reaches Resto, 2 Compensa and 3
// Forza. A letter picks its own choice whatever panel has the focus, while Enter picks the focused
// panel's choice.
void TstConferma::lettersOnAnyPanel_data() {
    QTest::addColumn<int>("moves");
    QTest::addColumn<int>("letter");
    QTest::addColumn<int>("choice");
    QTest::newRow("c on Torna") << 0 << int(Qt::Key_C) << int(TFrmConfermaReg::Compensa);
    QTest::newRow("t on Forza") << 3 << int(Qt::Key_T) << int(TFrmConfermaReg::Torna);
    QTest::newRow("r on Compensa") << 2 << int(Qt::Key_R) << int(TFrmConfermaReg::Resto);
    QTest::newRow("Enter on Resto") << 1 << int(Qt::Key_Enter) << int(TFrmConfermaReg::Resto);
}

void TstConferma::lettersOnAnyPanel() {
    QFETCH(int, moves);
    QFETCH(int, letter);
    QFETCH(int, choice);
    TFrmConfermaReg dlg;
    // Starting from -1 shows that the compared choice came from the key press, not from a prior
    // value.
    dlg.ImbalanceChoice = -1;
    whileShown(dlg, QStringLiteral("1"), [&] {
        for (int i = 0; i < moves; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(letter));
        // The dialog must close on the key itself, before whileShown's fallback Torna could run.
        QVERIFY(!dlg.isVisible());
    });
    QCOMPARE(dlg.ImbalanceChoice, choice);
}

QTEST_MAIN(TstConferma)
#include "tst_conferma.moc"
