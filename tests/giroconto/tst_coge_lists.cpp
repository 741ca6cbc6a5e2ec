// The two search lists of the accounting link: reasons in pairs with their colours and the
// skipping of contra-account rows; the chart of accounts from the typed code onwards.
#include "DmCoge.h"
#include "Fixture.h"
#include "FrmRCau.h"
#include "FrmRPCN.h"
#include "tst_coge_support.h"

#include "store/Table.h"
#include "ui/ScreenStyle.h"

#include <QAbstractItemModel>
#include <QImage>
#include <QSet>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace cogetest;

// Tests the two search dialogs that fill the accounting link's work row: TFrmRCau, which lists
// reasons two grid rows each, and TFrmRPCN, which lists the chart of accounts narrowed by a filter
// built from three typed boxes. Each test builds its own TDmCoge, opens a dialog on it and drives
// it with key presses. It then reads the grid model, the data module's tables and the work row of
// TbCogeTmp to check what was shown and what Enter wrote. init rebuilds the fixture and adds
// reason 003 before every test. cleanup fails if any top-level window is still visible, so each
// test must close or escape its dialog.
class TstCogeLists : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void reasonListPairsAndColours();
    void reasonListVisitsOnlyFirstRows();
    void reasonListConfirmAndEscape();
    void reasonListHighlightIsTheRowTaken_data();
    void reasonListHighlightIsTheRowTaken();
    void chartFilter_data();
    void chartFilter();
    void chartConfirmGoesToOneSide_data();
    void chartConfirmGoesToOneSide();

private:
    // Created in init and deleted in cleanup, so every test function starts from fresh reference
    // data plus reason 003.
    Fixture* fx_ = nullptr;
};

void TstCogeLists::init() {
    fx_ = new Fixture;
    fx_->loadReferenceData();
    // With 003 the list holds three reasons, six grid rows; the colour pattern and the Down
    // sequence {2, 4, 4} both rely on that count.
    Fixture::addRow("Ledora", "CausaliCoge",
                    {{"Codice", "003"},
                     {"Classe", "AB"},
                     {"Descrizione", "ABBUONO"},
                     {"DaAv1", "a"},
                     {"Conto1", "18010001"},
                     {"DaAv2", "d"},
                     {"Conto2", "18020001"}});
}

void TstCogeLists::cleanup() {
    delete fx_;
    // Runs after the fixture is gone; a dialog left open fails the test, and the failure message
    // gives the widget's objectName.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
}

void TstCogeLists::reasonListPairsAndColours() {
    TDmCoge dm;
    TFrmRCau list(&dm);
    QCOMPARE(
        list.windowTitle(),
        QString("Ricerca Causali Coge                       (INVIO Conferma - ESC Abbandona)"));
    QAbstractItemModel* m = list.griglia->model();
    // Every reason record fills exactly two grid rows.
    QCOMPARE(m->rowCount(), 2 * Fixture::count("Ledora", "CausaliCoge"));
    QCOMPARE(m->columnCount(), 6);
    const QColor grey(0xE0, 0xE0, 0xE0), blue(0xD2, 0xD2, 0xFF);
    // Colours alternate by pair, not by row: rows 0-1 grey, 2-3 blue, 4-5 grey. Every column of a
    // row must carry its row's colour.
    const QColor expected[] = {grey, grey, blue, blue, grey, grey};
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col)
            QCOMPARE(m->index(row, col).data(Qt::BackgroundRole).value<QBrush>().color(),
                     expected[row]);
    // the second row of a pair holds only the contra sign, account and its description
    QCOMPARE(m->index(1, 0).data().toString(), QString());
    // Column 3 holds the sign and column 4 the account, so one column serves both sides of the
    // pair, hence the header checked below.
    QCOMPARE(m->index(1, 3).data().toString(), QString("a"));
    QCOMPARE(m->index(1, 4).data().toString(), QString("18010001"));
    QCOMPARE(m->index(1, 5).data().toString(), QString("CASSA CONTANTI"));
    QCOMPARE(m->headerData(4, Qt::Horizontal).toString(), QString("Part./CtrPart."));
}

void TstCogeLists::reasonListVisitsOnlyFirstRows() {
    TDmCoge dm;
    TFrmRCau list(&dm);
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    QCOMPARE(focusName(), QString("griglia"));
    // The current view row; the checks below expect it to be even at all times, a pair's first
    // row.
    auto row = [&] { return list.griglia->currentIndex().row(); };
    QCOMPARE(row(), 0);
    QVector<int> visited;
    // From row 0, three Downs go 0→2, 2→4, and then stay at 4 because that is the last reason.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Down);
        visited << row();
    }
    // Down from the last reason stays on it
    QCOMPARE(visited, QVector<int>({2, 4, 4}));
    // TbRCau moves with the grid and counts records from 1 over grid rows, so grid row 4 is record
    // 5 and row 2 is record 3.
    QCOMPARE(dm.TbRCau->recNo(), 5);
    press(Qt::Key_Up); // from the third reason to the second
    QCOMPARE(row(), 2);
    QCOMPARE(dm.TbRCau->recNo(), 3);
    press(Qt::Key_Up);
    QCOMPARE(row(), 0);
    press(Qt::Key_End);
    // End must land on the last pair's first row, never on its contra row (row 5).
    QCOMPARE(row() % 2, 0);
    list.close();
}

void TstCogeLists::reasonListConfirmAndEscape() {
    TDmCoge dm;
    // Opens a work row so the list has a Causale field to write; Escape must leave it null.
    dm.TbCogeTmp->append();
    {
        // Scoped so this first dialog is destroyed before a second one is built on the same data
        // module.
        TFrmRCau list(&dm);
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        press(Qt::Key_Escape);
        QVERIFY(!list.isVisible());
        QVERIFY(dm.TbCogeTmp->fieldByName("Causale").isNull());
    }
    TFrmRCau list(&dm);
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    // Two Downs reach row 4, the third reason 003, whose code Return copies into the work row.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QVERIFY(!list.isVisible());
    QCOMPARE(list.result(), int(QDialog::Accepted));
    QCOMPARE(dm.TbCogeTmp->fieldByName("Causale").asString(), QString("003"));
}

namespace {
// The code shown in the row the list paints with its highlight (read from the painted grid):
// empty when no cell or more than one row shows it.
QString highlightedCode(QTableWidget* grid) {
    // Samples what was actually painted rather than the selection model, so a highlight drawn on a
    // different row than the current one is caught.
    const QImage shot = grid->viewport()->grab().toImage();
    // The grabbed image is in device pixels; view coordinates are logical, so each sample point is
    // scaled by dpr.
    const qreal dpr = shot.devicePixelRatio();
    const QColor mark = ScreenStyle::hintColour();
    QSet<int> rows;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // One sample per row at its vertical middle; rows scrolled outside the viewport are
        // skipped.
        const int y = grid->rowViewportPosition(row) + grid->rowHeight(row) / 2;
        if (y < 0 || y >= grid->viewport()->height())
            continue;
        for (int col = 0; col < grid->columnCount(); ++col) {
            // inside the cell, clear of its text and of the frame drawn round the current one
            const int x = grid->columnViewportPosition(col) + grid->columnWidth(col) - 6;
            if (x < 0 || x >= grid->viewport()->width())
                continue;
            // the style may shade the highlight a little
            const QColor c = shot.pixelColor(int(x * dpr), int(y * dpr));
            // A pixel counts as highlight when every channel is within 15 of the hint colour, e.g.
            // 10 off still matches and 16 off does not.
            if (qAbs(c.red() - mark.red()) < 16 && qAbs(c.green() - mark.green()) < 16 &&
                qAbs(c.blue() - mark.blue()) < 16)
                rows.insert(row);
        }
    }
    // Zero or several matching rows yield a "<n righe evidenziate>" marker; the caller rejects it
    // by its leading '<'.
    if (rows.size() != 1)
        return QStringLiteral("<%1 righe evidenziate>").arg(rows.size());
    // The reason code comes from column 0 of the single highlighted row.
    return grid->item(*rows.begin(), 0)->text();
}
} // namespace

// Whatever key moved the cursor, the row painted with the highlight is the reason Enter takes.
void TstCogeLists::reasonListHighlightIsTheRowTaken_data() {
    // Each row is a key sequence pressed in order; the highlight is checked after every key, not
    // just the last one.
    QTest::addColumn<QVector<int>>("keys");
    QTest::newRow("Down") << QVector<int>{Qt::Key_Down};
    QTest::newRow("Down Down") << QVector<int>{Qt::Key_Down, Qt::Key_Down};
    QTest::newRow("Down Down Up") << QVector<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up};
    QTest::newRow("PgDn") << QVector<int>{Qt::Key_PageDown};
    QTest::newRow("PgDn PgDn") << QVector<int>{Qt::Key_PageDown, Qt::Key_PageDown};
    QTest::newRow("PgDn PgUp") << QVector<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp};
    QTest::newRow("End") << QVector<int>{Qt::Key_End};
    QTest::newRow("End Up") << QVector<int>{Qt::Key_End, Qt::Key_Up};
    QTest::newRow("End Home") << QVector<int>{Qt::Key_End, Qt::Key_Home};
    QTest::newRow("typing 1") << QVector<int>{Qt::Key_1};
    QTest::newRow("typing 1, Down") << QVector<int>{Qt::Key_1, Qt::Key_Down};
}

void TstCogeLists::reasonListHighlightIsTheRowTaken() {
    QFETCH(QVector<int>, keys);
    // enough reasons for pages: 101 ... 140
    for (int i = 101; i <= 140; ++i)
        Fixture::addRow("Ledora", "CausaliCoge",
                        {{"Codice", QString::number(i)},
                         {"Classe", "GI"},
                         {"Descrizione", QStringLiteral("CAUSALE %1").arg(i)},
                         {"DaAv1", "d"},
                         {"Conto1", "18010001"},
                         {"DaAv2", "a"},
                         {"Conto2", "18020001"}});
    TDmCoge dm;
    dm.TbCogeTmp->append();
    TFrmRCau list(&dm);
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    auto* grid = qobject_cast<QTableWidget*>(list.griglia);
    QVERIFY(grid);
    QStringList seen;
    // processEvents lets the view repaint before the grab, so each sample shows the state after
    // that key.
    for (int k : keys) {
        press(k);
        QApplication::processEvents();
        seen << highlightedCode(grid);
        // Every step must show exactly one highlighted row; on failure the message lists the codes
        // seen so far.
        QVERIFY2(!seen.last().isEmpty() && !seen.last().startsWith(QLatin1Char('<')),
                 qPrintable(seen.join(QLatin1Char(' '))));
    }
    press(Qt::Key_Return);
    QVERIFY(!list.isVisible());
    // The code written on confirm must be the one last painted as highlighted.
    QCOMPARE(dm.TbCogeTmp->fieldByName("Causale").asString(), seen.last());
}

void TstCogeLists::chartFilter_data() {
    QTest::addColumn<int>("box"); // 0 mastro, 1 conto, 2 sottoconto
    QTest::addColumn<QString>("mastro");
    QTest::addColumn<QString>("conto");
    QTest::addColumn<QString>("sottoconto");
    QTest::addColumn<QStringList>("listed");
    // The four reference accounts as mastro+conto+sottoconto, e.g. 18010001 is "18", "01", "0001".
    const QStringList all{"18010001", "18020001", "40100000", "40100001"};
    QTest::newRow("empty mastro") << 0 << ""
                                  << ""
                                  << "" << all;
    // Accounts from "40" onwards: the two 18 accounts sort below it.
    QTest::newRow("mastro 40") << 0 << "40"
                               << ""
                               << "" << QStringList{"40100000", "40100001"};
    // As text "2" sorts after "18" and before "40", so the 18 accounts drop out even though 2 < 18
    // as a number.
    QTest::newRow("mastro 2 compares as text") << 0 << "2"
                                               << ""
                                               << "" << QStringList{"40100000", "40100001"};
    // Judging by the rows listed, the conto box compares from "1802": 18010001 falls below it, and
    // the sottoconto 9999 plays no part.
    QTest::newRow("conto box") << 1 << "18"
                               << "02"
                               << "9999" << QStringList{"18020001", "40100000", "40100001"};
    // All three boxes join into "40100001", which keeps only that account.
    QTest::newRow("sottoconto box") << 2 << "40"
                                    << "10"
                                    << "0001" << QStringList{"40100001"};
    // An empty mastro and conto give no lower bound.
    QTest::newRow("empty conto lets all through") << 1 << ""
                                                  << ""
                                                  << "" << all;
    // typed text is a value: quotes change nothing but the comparison
    QTest::newRow("quote in mastro") << 0 << "4'"
                                     << ""
                                     << "" << QStringList{"40100000", "40100001"};
    // A quote sorts before every digit, so this typed value is below all accounts and all are
    // listed.
    QTest::newRow("expression in mastro") << 0 << "' OR ''='"
                                          << ""
                                          << "" << all;
    // "40x…" sorts after "40" followed by any digit, so no account reaches it.
    QTest::newRow("expression in conto") << 1 << "40"
                                         << "x' OR '1'='1"
                                         << "" << QStringList{};
    // "10') --" sorts below "18…", so every account passes.
    QTest::newRow("closing parenthesis") << 2 << "1"
                                         << "0"
                                         << "') --" << all;
}

void TstCogeLists::chartFilter() {
    QFETCH(int, box);
    QFETCH(QString, mastro);
    QFETCH(QString, conto);
    QFETCH(QString, sottoconto);
    QFETCH(QStringList, listed);
    TDmCoge dm;
    {
        TFrmRPCN list(&dm);
        // Static builder that writes the filter text and its bound values into the dialog's
        // fields; it must run before show, which applies them.
        TFrmRPCN::BuildAccountFilter(box, mastro, conto, sottoconto, &list.AccountFilter,
                                     &list.AccountFilterParams);
        // Typed text may never appear inside the filter text itself; it reaches the comparison
        // only through AccountFilterParams.
        for (const QString& typed : {mastro, conto, sottoconto})
            if (!typed.isEmpty())
                QVERIFY(!list.AccountFilter.contains(typed));
        list.show();
        QVERIFY(QTest::qWaitForWindowActive(&list));
        QAbstractItemModel* m = list.GrigliaPCN->model();
        QStringList shown;
        for (int r = 0; r < m->rowCount(); ++r)
            shown << m->index(r, 0).data().toString() + m->index(r, 1).data().toString();
        QCOMPARE(shown, listed);
        // The filter narrows TbPianoConti itself, not just the grid.
        QCOMPARE(dm.TbPianoConti->recordCount(), listed.size());
        press(Qt::Key_Escape);
        QVERIFY(!list.isVisible());
    }
    // the next user of the chart sees every account
    QCOMPARE(dm.TbPianoConti->recordCount(), 4);
    // The description lookup finds accounts that the filter had hidden.
    QCOMPARE(dm.AccountDescription(true, "18", "010001"), QString("CASSA CONTANTI"));
}

void TstCogeLists::chartConfirmGoesToOneSide_data() {
    QTest::addColumn<bool>("contra");
    QTest::newRow("partita") << false;
    QTest::newRow("contropartita") << true;
}

void TstCogeLists::chartConfirmGoesToOneSide() {
    QFETCH(bool, contra);
    TDmCoge dm;
    dm.TbCogeTmp->append();
    // Both sides are preset so the test can see that the side not chosen stays untouched.
    dm.TbCogeTmp->fieldByName("Conto").setAsString("11111111");
    dm.TbCogeTmp->fieldByName("Contropartita").setAsString("22222222");
    TFrmRPCN list(&dm);
    // Decides which field confirm writes: Contropartita when true, Conto when false.
    list.ForContraAccount = contra;
    // Mastro 40 leaves 40100000 and 40100001; one Down then Return picks 40100001.
    TFrmRPCN::BuildAccountFilter(0, "40", "", "", &list.AccountFilter, &list.AccountFilterParams);
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    // the blanks give way where the title would not fit the list's width
    QCOMPARE(list.windowTitle().simplified(),
             QString("Ricerca Codici Piano Conti (INVIO Conferma - ESC Abbandona)"));
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    QVERIFY(!list.isVisible());
    QCOMPARE(dm.TbCogeTmp->fieldByName("Conto").asString(),
             contra ? QString("11111111") : QString("40100001"));
    QCOMPARE(dm.TbCogeTmp->fieldByName("Contropartita").asString(),
             contra ? QString("40100001") : QString("22222222"));
    // Confirming also drops the filter, not only Escape.
    QCOMPARE(dm.TbPianoConti->recordCount(), 4);
}

QTEST_MAIN(TstCogeLists)
#include "tst_coge_lists.moc"
