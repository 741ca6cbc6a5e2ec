// The two search lists of the entry program: columns, titles, confirm and ESC.
#include "tst_drawer_support.h"

#include "FrmRicercaCCBancariDaGCF.h"
#include "FrmRicercaCausaliMastrinoDaGCF.h"

#include "ui/EditN.h"

#include <QHeaderView>
#include <QTableWidget>

using namespace giro_test;

class TestSearch : public QObject {
    Q_OBJECT
private slots:
    void causaleListColumnsAndConfirm();
    void causaleListEscapeChangesNothing();
    void bankListColumns();
};

// The causale list is bound to the entry's edCM field. Its rows are GIRO, MO01 and VERS, so two
// Down presses from the first row reach row 2, VERS, and Return confirms it. The temporary
// movement then holds VERS and edCM shows its description.
void TestSearch::causaleListColumnsAndConfirm() {
    Giro g;
    TFrmRicercaCausaliMastrinoDaGCF list(g.dm.get(), g.entry->edCM, g.entry.get());
    QCOMPARE(list.windowTitle(), QStringLiteral("Ricerca Causali Mastrino") +
                                     QString(23, QLatin1Char(' ')) +
                                     QStringLiteral("(INVIO Conferma - ESC Abbandona)"));
    QTableWidget* grid = list.grid();
    QCOMPARE(grid->objectName(), QStringLiteral("DBGrid1"));
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Causale"));
    QCOMPARE(grid->horizontalHeaderItem(1)->text(), QStringLiteral("Descrizione"));
    QCOMPARE(grid->columnWidth(1), 404);
    QCOMPARE(grid->rowCount(), 3); // GIRO, MO01, VERS in key order
    QCOMPARE(grid->item(2, 0)->text(), QStringLiteral("VERS"));

    // The handler is set before `exec()`, which does not return until the list is closed.
    whenModal("FrmRicercaCausaliMastrinoDaGCF", [&](QWidget*) {
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
    });
    list.exec();
    QCOMPARE((*g.dm->TbMovimentiTmp)["CausaleMastrino"].asString(), QStringLiteral("VERS"));
    QCOMPARE(g.entry->edCM->text(), QStringLiteral("VERSAMENTO IN BANCA"));
}

// Moving a row and then pressing Escape must leave nothing chosen: CausaleMastrino and edCM both
// stay empty.
void TestSearch::causaleListEscapeChangesNothing() {
    Giro g;
    TFrmRicercaCausaliMastrinoDaGCF list(g.dm.get(), g.entry->edCM, g.entry.get());
    whenModal("FrmRicercaCausaliMastrinoDaGCF", [&](QWidget*) {
        key(Qt::Key_Down);
        key(Qt::Key_Escape);
    });
    list.exec();
    QVERIFY(!list.chosen());
    QCOMPARE((*g.dm->TbMovimentiTmp)["CausaleMastrino"].asString(), QString());
    QCOMPARE(g.entry->edCM->text(), QString());
}

// The bank list has five titled columns. The header is centred, column 0's cells are centred and
// column 3's are not. Rows follow ABI, CAB and number, so the row with ABI 1030 comes first and
// the one with 5034 third.
void TestSearch::bankListColumns() {
    Giro g;
    TFrmRicercaCCBancariDaGCF list(g.dm.get(), g.entry.get());
    QTableWidget* grid = list.grid();
    const QStringList titles{"Numero C/C", "ABI", "CAB", "Descrizione", "Rag."};
    QCOMPARE(grid->columnCount(), int(titles.size()));
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(grid->horizontalHeaderItem(i)->text(), titles[i]);
    QCOMPARE(grid->columnWidth(0), 145);
    QCOMPARE(grid->columnWidth(3), 448);
    QCOMPARE(grid->columnWidth(4), 23);
    QCOMPARE(grid->horizontalHeader()->defaultAlignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(grid->item(0, 0)->textAlignment() & Qt::AlignHCenter, int(Qt::AlignHCenter));
    QCOMPARE(grid->item(0, 3)->textAlignment() & Qt::AlignHCenter, 0);
    // primary-key order: ABI, CAB, number
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("1030"));
    QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("5034"));
    // The window must not carry the system-menu hint.
    QVERIFY(!(list.windowFlags() & Qt::WindowSystemMenuHint));
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
