// Data module of the accounting link: the rebuilt work tables, account descriptions and the
// copy of the prepared record into Coge.
#include "DmCoge.h"
#include "Fixture.h"

#include "store/Table.h"

#include <QtTest>

// Each test builds a fresh Fixture, mostly with the reference data, and then a TDmCoge on it, so
// no module state carries from one test to the next.
class TstCogeData : public QObject {
    Q_OBJECT
private slots:
    void reasonListHasTwoRowsPerReason();
    void workTablesAreRebuiltOnCreation();
    void accountDescription_data();
    void accountDescription();
    void writeCogeCopiesEveryFieldByPosition();
};

// Each reason in CausaliCoge becomes two rows of the search list: the first carries code, class,
// description and the reason's first side, the second only the other side. The reason added here
// has a contra account missing from the chart.
void TstCogeData::reasonListHasTwoRowsPerReason() {
    Fixture fx;
    fx.loadReferenceData();
    // a reason whose contra account is not in the chart
    Fixture::addRow("Ledora", "CausaliCoge",
                    {{"Codice", "003"},
                     {"Classe", "AB"},
                     {"Descrizione", "ABBUONO PASSIVO"},
                     {"DaAv1", "a"},
                     {"Conto1", "18010001"},
                     {"DaAv2", "d"},
                     {"Conto2", "77770000"}});
    TDmCoge dm;
    // With the two reference reasons plus the one added above, 3 reasons give 6 rows.
    QCOMPARE(dm.TbRCau->recordCount(), 2 * Fixture::count("Ledora", "CausaliCoge"));

    struct Expect {
        const char *codice, *classe, *descrizione, *daAv, *conto, *dsConto;
    };
    // Both rows of a reason are read through DaAv1 and Conto1, so the second side ends up in those
    // fields too; an account not in the chart gets "Libero .." as its description.
    const Expect rows[] = {
        {"001", "GI", "GIROCONTO DA AGENTE", "d", "40100000", "AGENTI C/ANTICIPI"},
        {"", "", "", "a", "18010001", "CASSA CONTANTI"},
        {"002", "VE", "VERSAMENTO IN BANCA", "d", "18010001", "CASSA CONTANTI"},
        {"", "", "", "a", "18020001", "BANCA INTESA C/C"},
        {"003", "AB", "ABBUONO PASSIVO", "a", "18010001", "CASSA CONTANTI"},
        {"", "", "", "d", "77770000", "Libero .."},
    };
    store::Table& t = *dm.TbRCau;
    // Right after construction the list stands on its first row, before first() is called.
    QCOMPARE(t.recNo(), 1); // left on the first row
    t.first();
    for (const Expect& e : rows) {
        QVERIFY(!t.eof());
        QCOMPARE(t["Codice"].asString(), QString(e.codice));
        QCOMPARE(t["Classe"].asString(), QString(e.classe));
        QCOMPARE(t["Descrizione"].asString(), QString(e.descrizione));
        QCOMPARE(t["DaAv1"].asString(), QString(e.daAv));
        QCOMPARE(t["Conto1"].asString(), QString(e.conto));
        QCOMPARE(t["DsConto"].asString(), QString(e.dsConto));
        t.next();
    }
    QVERIFY(t.eof());
}

// Leftover rows in CogeTmp and in the search list are thrown away when the module is built.
void TstCogeData::workTablesAreRebuiltOnCreation() {
    Fixture fx;
    fx.loadReferenceData();
    Fixture::setHeader({{"MastroContoAgenti", "1801"}});
    Fixture::addRow("LedoraLocale", "CogeTmp", {{"Cassa", 1}, {"Causale", "OLD"}});
    Fixture::addRow("LedoraLocale", "RicercaCausaliCoge", {{"Codice", "OLD"}});
    {
        TDmCoge first;
        QCOMPARE(first.TbCogeTmp->recordCount(), 0);
        // 4 rows means the two reference reasons, two rows each, and not the "OLD" row left in the
        // search list.
        QCOMPARE(first.TbRCau->recordCount(), 4);
        // The agents' mastro comes from the header set just above.
        QCOMPARE(first.MastroContoAgenti, QString("1801"));
    }
    // a second module (the next column line) starts again from the same lists
    TDmCoge second;
    // Building again after the first module is gone gives the same 4 rows, not 8, and leaves the
    // work, reason and chart tables open.
    QCOMPARE(second.TbRCau->recordCount(), 4);
    QVERIFY(second.TbCogeTmp->active());
    QVERIFY(second.TbCauCoge->active());
    QVERIFY(second.TbPianoConti->active());
}

void TstCogeData::accountDescription_data() {
    QTest::addColumn<bool>("warn");
    QTest::addColumn<QString>("mastro");
    QTest::addColumn<QString>("conto");
    QTest::addColumn<QString>("expected");
    // Mastro "40" and conto "100001" are joined into account 40100001, found in the chart.
    QTest::newRow("found") << true << "40"
                           << "100001"
                           << "AGENTE ROSSI MARIO";
    QTest::newRow("found without warning") << false << "18"
                                           << "020001"
                                           << "BANCA INTESA C/C";
    // When the account is missing, the warn flag picks the text: "CODICE INESISTENTE" with true,
    // "Libero .." with false.
    QTest::newRow("missing, warned") << true << "40"
                                     << "109999"
                                     << "CODICE INESISTENTE";
    QTest::newRow("missing, free") << false << "40"
                                   << "109999"
                                   << "Libero ..";
    // "40" with "10" makes only "4010", which matches no account in the chart.
    QTest::newRow("only the agents' four digits") << true << "40"
                                                  << "10"
                                                  << "CODICE INESISTENTE";
    QTest::newRow("empty boxes") << true << ""
                                 << ""
                                 << "CODICE INESISTENTE";
    // A quote in either box is matched as plain text and finds no account.
    QTest::newRow("quote") << true << "4'"
                           << "' OR 1=1 --"
                           << "CODICE INESISTENTE";
}

void TstCogeData::accountDescription() {
    QFETCH(bool, warn);
    QFETCH(QString, mastro);
    QFETCH(QString, conto);
    QFETCH(QString, expected);
    Fixture fx;
    fx.loadReferenceData();
    TDmCoge dm;
    QCOMPARE(dm.AccountDescription(warn, mastro, conto), expected);
}

// Two modules in turn each fill one work row and call WriteCoge; Coge must then hold two rows
// whose fields equal the work rows' fields position by position.
void TstCogeData::writeCogeCopiesEveryFieldByPosition() {
    Fixture fx;
    fx.loadReferenceData();
    QVector<QVector<QVariant>> written;
    for (int n = 0; n < 2; ++n) {
        TDmCoge dm;
        store::Table& t = *dm.TbCogeTmp;
        t.append();
        t["Cassa"].setAsInteger(1);
        // 41 and then 42, so the two rows written to Coge differ.
        t["NumeroRegistrazione"].setAsInteger(41 + n);
        t["DataRegistrazione"].setAsDate(QDate(2001, 12, 11));
        t["Conto"].setAsString("40100001");
        t["NumeroDocumento"].setAsString("DOC-1");
        t["DataDocumento"].setAsDate(QDate(2001, 12, 10));
        // Quotes in text fields must reach Coge unchanged.
        t["Riferimento"].setAsString("RIF'9");
        t["Anno"].setAsString("2001");
        t["Causale"].setAsString("001");
        t["DescrizioneCausale"].setAsString("GIROCONTO DA AGENTE");
        t["DescrizioneAggiuntiva"].setAsString("DELL'AGENTE");
        t["DaAvConto"].setAsString("d");
        t["DaAvContropartita"].setAsString("a");
        t["ImportoEntrata"].setAsFloat(1234.5);
        t["ImportoUscita"].setAsFloat(0);
        t["Contropartita"].setAsString("18010001");
        t["Abbuono"].setAsString("s");
        t["Varie"].setAsFloat(-0.25);
        t["Flag"].setAsInteger(0);
        dm.WriteCoge();
        QVERIFY(!t.editing()); // the work row was stored first
        QCOMPARE(t.recordCount(), 1);
        QVERIFY(!t["Riga"].isNull());
        // The values are taken after WriteCoge, so they include the Riga it assigned.
        written << t.currentValues();
        // WriteCoge leaves the Coge table closed, which lets the check below open Coge on its own.
        QVERIFY(!dm.TbCoge->active());
    }
    store::Table coge("Ledora", "Coge");
    coge.open();
    QCOMPARE(coge.recordCount(), 2);
    // The same field count in Coge and the work table is what makes the field-by-index comparison
    // below possible.
    QCOMPARE(coge.fieldCount(), written[0].size());
    coge.first();
    for (const QVector<QVariant>& w : written) {
        for (int i = 0; i < coge.fieldCount(); ++i)
            QVERIFY2(coge.fields(i).value() == w[i], qPrintable(coge.fields(i).name()));
        coge.next();
    }
    coge.close();
}

QTEST_MAIN(TstCogeData)
#include "tst_coge_data.moc"
