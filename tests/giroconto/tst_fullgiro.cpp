// A whole giro through the real entry window, keyboard only: reason, description, drawer
// cash, a cheque typed into the list, a bank line, F2, F9. The archive rows afterwards.
#include "tst_drawer_support.h"

#include "store/Table.h"

#include <QLabel>

using namespace giro_test;

class TestFullGiro : public QObject {
    Q_OBJECT
private slots:
    void keyboardOnlyGiro();
};

namespace {
// Reads every row of the named table in the Ledora archive, in the order the table yields them,
// and keeps only the listed fields of each, so a test can compare plain values without a cursor.
QVector<QVariantMap> archive(const char* table, const QStringList& fields) {
    QVector<QVariantMap> out;
    store::Table t(QStringLiteral("Ledora"), QString::fromLatin1(table));
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        QVariantMap m;
        for (const QString& f : fields)
            m[f] = t[f].value();
        out.append(m);
    }
    return out;
}
} // namespace

// The registration counter and the working date are read before any key, because the stored rows
// must show the counter moved by exactly one and must carry the working date as DataRegistrazione,
// while the value dates are expected to be today's clock date instead.
void TestFullGiro::keyboardOnlyGiro() {
    Giro g;
    const int counterBefore = Fixture::header("NumRegCassa1").toInt();
    const QDate regDate = Fixture::header("DataDiLavoro").toDate();
    const QDate today = Clock::today();

    QTRY_COMPARE(focusName(), QStringLiteral("DbCM"));
    type("giro");
    key(Qt::Key_Return);
    QCOMPARE(focusName(), QStringLiteral("dbDsOperazione"));
    type("versamento assegni");

    // The handler is registered before the Return at the end that opens the drawer dialog; the
    // cheque dialog handler inside it is likewise registered before the Return that opens the
    // cheque list.
    whenModal("FrmGCFDaGCF", [&](QWidget*) {
        type("200"); // cash into the drawer
        key(Qt::Key_Return);
        key(Qt::Key_Return); // Lire cash: nothing
        QCOMPARE(focusName(), QStringLiteral("edDST"));
        overtype("s");
        whenModal("FrmDSTdaGCF", [&](QWidget*) {
            type("50");
            key(Qt::Key_Tab); // -> type
            key(Qt::Key_Tab); // "B" -> date
            // Typing only the day in the date box yields the first of the current month, which is
            // what DataAssegno is compared with at the end.
            type("1");
            key(Qt::Key_Tab); // -> ABI
            overtype("3069");
            key(Qt::Key_Tab);
            overtype("0000012345");
            key(Qt::Key_Tab);
            overtype("01600");
            key(Qt::Key_Tab); // stored
            // F2 closes the cheque list with the one cheque of 50 kept, which then shows as
            // AssegnoEuro on the drawer row.
            key(Qt::Key_F2);
        });
        key(Qt::Key_Return); // the cheque list
        QCOMPARE(focusName(), QStringLiteral("DBEditN2"));
        key(Qt::Key_Return);
        // The proposed bank amount balances the drawer: 200 cash plus the 50 cheque gives 250, so
        // -250,00 leaves the squaring box at 0,00 and TotaleOperazione at zero.
        key(Qt::Key_Return); // -> the bank line, proposing -250,00
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        type("000000012345");
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        key(Qt::Key_Return); // stored
        key(Qt::Key_F2);
    });
    key(Qt::Key_Return); // the drawer dialog
    // The squaring box must read 0,00 with the focus on TF8 before F9 is pressed to store the
    // registration.
    QCOMPARE(g.entry->edSquadratura->text(), QStringLiteral("0,00"));
    QCOMPARE(focusName(), QStringLiteral("TF8"));
    key(Qt::Key_F9);

    const QVector<QVariantMap> mov =
        archive("Movimenti", {"Cassa", "NumeroRegistrazione", "DataRegistrazione",
                              "CausaleMastrino", "DescrizioneOperazione", "TotaleOperazione"});
    QCOMPARE(mov.size(), 1);
    QCOMPARE(mov[0]["Cassa"].toInt(), 1);
    QCOMPARE(mov[0]["NumeroRegistrazione"].toInt(), counterBefore + 1);
    QCOMPARE(mov[0]["DataRegistrazione"].toDate(), regDate);
    QCOMPARE(mov[0]["CausaleMastrino"].toString(), QStringLiteral("GIRO"));
    // The causal and the description were typed in lower case and come back upper case.
    QCOMPARE(mov[0]["DescrizioneOperazione"].toString(), QStringLiteral("VERSAMENTO ASSEGNI"));
    QCOMPARE(mov[0]["TotaleOperazione"].toDouble(), 0.0);

    // A giro writes nothing to Colonne.
    QCOMPARE(rows("Ledora", "Colonne"), 0);

    const QStringList ff{"NumeroRegistrazione", "ABICAB",      "NumeroCC",   "Ragioneria",
                         "CausaleMastrino",     "DataValuta",  "DataEC",     "ContanteLire",
                         "ContanteEuro",        "AssegnoLire", "AssegnoEuro"};
    QVector<QVariantMap> fin = archive("Finanziario", ff);
    QCOMPARE(fin.size(), 2);
    // Sorting by ABICAB as text puts the drawer row "000000001" before the bank row "306901600",
    // since '0' sorts before '3', so fin[0] and fin[1] can be named.
    std::sort(fin.begin(), fin.end(), [](const QVariantMap& a, const QVariantMap& b) {
        return a["ABICAB"].toString() < b["ABICAB"].toString();
    });
    const QVariantMap& drawer = fin[0];
    QCOMPARE(drawer["ABICAB"].toString(), QStringLiteral("000000001"));
    QCOMPARE(drawer["NumeroCC"].toString(), QString(20, QLatin1Char('0')));
    QCOMPARE(drawer["Ragioneria"].toInt(), 1);
    QCOMPARE(drawer["CausaleMastrino"].toString(), QStringLiteral("GIRO"));
    QCOMPARE(drawer["DataValuta"].toDate(), today);
    QCOMPARE(drawer["ContanteEuro"].toDouble(), 200.0);
    QCOMPARE(drawer["AssegnoEuro"].toDouble(), 50.0);
    QCOMPARE(drawer["ContanteLire"].toDouble(), 0.0);
    QCOMPARE(drawer["AssegnoLire"].toDouble(), 0.0);
    const QVariantMap& bank = fin[1];
    // The bank row's ABICAB is the cheque's ABI 3069 followed by its CAB 01600.
    QCOMPARE(bank["ABICAB"].toString(), QStringLiteral("306901600"));
    QCOMPARE(bank["NumeroCC"].toString(), QStringLiteral("000000012345"));
    QCOMPARE(bank["Ragioneria"].toInt(), 1);
    QCOMPARE(bank["DataValuta"].toDate(), today);
    QCOMPARE(bank["DataEC"].toDate(), today);
    QCOMPARE(bank["ContanteEuro"].toDouble(), -250.0);
    QCOMPARE(bank["AssegnoEuro"].toDouble(), 0.0);

    const QVector<QVariantMap> ass =
        archive("Assegni",
                {"NumeroRegistrazione", "ABI", "CAB", "NumeroAssegno", "FlagDistinta",
                 "TipoPagamento", "DataAssegno", "Banca", "Filiale", "ImportoLire", "ImportoEuro"});
    QCOMPARE(ass.size(), 1);
    QCOMPARE(ass[0]["NumeroRegistrazione"].toInt(), counterBefore + 1);
    QCOMPARE(ass[0]["ABI"].toString(), QStringLiteral("3069"));
    QCOMPARE(ass[0]["CAB"].toString(), QStringLiteral("01600"));
    QCOMPARE(ass[0]["NumeroAssegno"].toString(), QStringLiteral("0000012345"));
    QCOMPARE(ass[0]["FlagDistinta"].toString(), QStringLiteral("0"));
    QCOMPARE(ass[0]["TipoPagamento"].toString(), QStringLiteral("B"));
    // The stored cheque date is day 1 of today's month and year, from the single digit typed into
    // the date box.
    QCOMPARE(ass[0]["DataAssegno"].toDate(), QDate(today.year(), today.month(), 1));
    QCOMPARE(ass[0]["Banca"].toString(), QStringLiteral("INTESA SANPAOLO"));
    QCOMPARE(ass[0]["Filiale"].toString(), QStringLiteral("MILANO AG. 16"));
    QCOMPARE(ass[0]["ImportoEuro"].toDouble(), 50.0);
    QCOMPARE(ass[0]["ImportoLire"].toDouble(), 0.0);

    // the counter moved, the work tables are empty, the next registration is open
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), counterBefore + 1);
    // After F9 the local work tables must hold no rows, otherwise the next registration would
    // start with this one's lines.
    for (const char* t : {"AssegniTmp", "FinanziarioTmp", "CassettoTmp"})
        QCOMPARE(rows("LedoraLocale", t), 0);
    QVERIFY(g.entry->EntryMode);
    QCOMPARE(focusName(), QStringLiteral("DbCM"));
}

// The generated main runs the private slot, and the moc include is needed because the Q_OBJECT
// class lives in this .cpp file.
QTEST_MAIN(TestFullGiro)
#include "tst_fullgiro.moc"
