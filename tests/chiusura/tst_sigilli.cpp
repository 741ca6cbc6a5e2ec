// The seals of the closed days: written by the closing with its carry-forward and by a secondary
// desk's export, chained desk by desk, printed on the closing report; `verifica` and `check`
// name the day and the table a later change touched; the merge refuses a changed export and
// keeps the seals of a sound one; a restore of the day archive brings them back unchanged.
#include "AdminRun.h"
#include "ClosingArchives.h"
#include "ClosingCore.h"
#include "DmChiusura.h"
#include "DmFusione.h"
#include "Fixture.h"

#include "store/AliasOps.h"
#include "store/Connection.h"
#include "store/DaySeal.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Table.h"
#include "store/TableFolder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString L = QStringLiteral("Ledora");
const QDate kPrev(2001, 12, 10);
const QDate kDay(2001, 12, 11);
const QDate kNext(2001, 12, 12);

// One registration of `cassa` in the archive tables of `alias`: the header row, two column
// lines, the drawer line and a cheque.
void addRegistration(const QString& alias, int cassa, int numero, const QDate& day, double euro) {
    store::Transaction tx(alias, store::DaySeal::sealedTables());
    const QVariantMap key{
        {"Cassa", cassa}, {"NumeroRegistrazione", numero}, {"DataRegistrazione", day}};
    auto add = [&](const QString& table, QVariantMap values) {
        for (auto it = key.begin(); it != key.end(); ++it)
            values.insert(it.key(), it.value());
        store::Table t(alias, table);
        t.open();
        t.append();
        for (auto it = values.begin(); it != values.end(); ++it)
            t.fieldByName(it.key()).setValue(it.value());
        t.post();
        t.close();
    };
    add("Movimenti", {{"CausaleMastrino", "GIRO"},
                      {"DescrizioneOperazione", QStringLiteral("GIRO %1").arg(numero)},
                      {"TotaleOperazione", euro},
                      {"DataOperazione", day},
                      {"OraOperazione", QTime(9, 30)},
                      {"Storno", false},
                      {"Stornato", false}});
    add("Colonne", {{"Colonna", "AGEN"},
                    {"Polizza", "00000000"},
                    {"Quietanza", "0000000000"},
                    {"DescrizioneOperazione", "ENTRATA"},
                    {"ColonnaEntrata", euro},
                    {"ColonnaUscita", 0.0},
                    {"CausaleMastrino", "GIRO"}});
    add("Colonne", {{"Colonna", "CASS"},
                    {"Polizza", "00000000"},
                    {"Quietanza", "0000000000"},
                    {"DescrizioneOperazione", "USCITA"},
                    {"ColonnaEntrata", 0.0},
                    {"ColonnaUscita", euro / 2},
                    {"CausaleMastrino", "GIRO"}});
    add("Finanziario", {{"ABICAB", "000000001"},
                        {"NumeroCC", "00000000000000000000"},
                        {"Ragioneria", 1},
                        {"DataValuta", day},
                        {"DataEC", day},
                        {"CausaleMastrino", "GIRO"},
                        {"ContanteEuro", euro}});
    add("Assegni", {{"ABI", "3069"},
                    {"CAB", "01600"},
                    {"NumeroAssegno", QStringLiteral("A%1").arg(numero)},
                    {"FlagDistinta", "0"},
                    {"TipoPagamento", "B"},
                    {"DataAssegno", day},
                    {"ImportoEuro", euro}});
    tx.commit();
}

// The closing of desk 1 on `day`: balances, then the carry-forward onto the next day.
QString close(const QDate& day) {
    TdmChiusura dm;
    ClosingCore core(dm);
    const QString printed = core.CalcoloSaldi(1, day).Sigillo;
    core.RiportoSaldi(1, 1, day, day, day.addDays(1));
    return printed;
}

// Every seal of an alias, a line each, without the moment and the workstation.
QStringList seals(const QString& alias) {
    QStringList out;
    store::Table t(alias, store::DaySeal::kTable);
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        QStringList f;
        for (const char* n :
             {"Cassa", "DataRegistrazione", "Sigillo", "Precedente", "Impronte", "Registrazioni",
              "NumMovimenti", "NumColonne", "NumFinanziario", "NumAssegni", "Entrate", "Uscite"})
            f << t[QString::fromLatin1(n)].asString();
        out << f.join('|');
    }
    t.close();
    return out;
}

void run(const QString& alias, const QString& sql, const QVariantMap& params = {}) {
    store::Transaction tx(alias, store::DaySeal::sealedTables());
    store::Query q(alias, sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.setParam(it.key(), it.value());
    q.execSQL();
    tx.commit();
}

// Two registrations on each of two days, both closed.
struct TwoDays {
    Fixture fx{1, kPrev};
    QString printed;
    TwoDays() {
        fx.loadReferenceData();
        addRegistration(L, 1, 1, kPrev, 70);
        addRegistration(L, 1, 1, kDay, 100);
        addRegistration(L, 1, 2, kDay, 40.1);
        close(kPrev);
        printed = close(kDay);
        store::Connection::closeAll();
    }
};

const QMap<QString, QString> kToday{
    {QStringLiteral("VELMORA_TODAY"), QStringLiteral("2001-12-12")}};

} // namespace

class SigilliTest : public QObject {
    Q_OBJECT
private slots:
    void chiusuraSigillaLaGiornata();
    void verificaNominaGiornataETabella_data();
    void verificaNominaGiornataETabella();
    void verificaPerCassaEPeriodo();
    void ripristinoRiportaISigilli();
    void archivioStoricoVerificabile();
    void esportazioneSigillaEPortaISigilli();
    void fusioneVerificaETieneISigilli();
};

void SigilliTest::chiusuraSigillaLaGiornata() {
    TwoDays t;
    const QStringList s = seals(L);
    QCOMPARE(s.size(), 2);
    const QStringList first = s[0].split('|'), second = s[1].split('|');
    QCOMPARE(first[1], QStringLiteral("10/12/2001"));
    QCOMPARE(first[3], QString()); // the desk's first seal
    QCOMPARE(second[1], QStringLiteral("11/12/2001"));
    QCOMPARE(second[3], first[2]); // chained to the day before
    QCOMPARE(second[2].size(), 64);
    // the report printed the start of the seal the carry-forward wrote
    QCOMPARE(t.printed, second[2].left(16));
    // kDay: its two registrations and the carry-forward registration of kPrev (number 0)
    QCOMPARE(second[6], QStringLiteral("3"));
    QCOMPARE(second[9], QStringLiteral("2"));
    QVERIFY2(second[5].startsWith(QStringLiteral("0:")), qPrintable(second[5]));
    QVERIFY(store::DaySeal::verify(L).isEmpty());
    const AdminRun r = runAdmin({"verifica"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QVERIFY(r.out.contains(QStringLiteral("Sigilli verificati")));
    // the day sealed again gives the same seal, in place
    {
        store::Transaction tx(L, QStringList(store::DaySeal::sealedTables())
                                     << store::DaySeal::kTable);
        QCOMPARE(store::DaySeal::write(L, 1, kDay).sigillo, second[2]);
        tx.commit();
    }
    QCOMPARE(seals(L), s);
}

void SigilliTest::verificaNominaGiornataETabella_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("tabella");
    QTest::addColumn<QString>("registrazione");
    QTest::newRow("importo") << "Update Colonne Set ColonnaEntrata = 40.2 Where Cassa = 1 And "
                                "NumeroRegistrazione = 2 And ColonnaEntrata > 0"
                             << "tabella Colonne"
                             << "registrazione n. 2";
    QTest::newRow("data") << "Update Assegni Set DataRegistrazione = :Altra Where Cassa = 1 And "
                             "NumeroRegistrazione = 1 And DataRegistrazione = :Giorno"
                          << "tabella Assegni"
                          << "registrazione n. 1";
    QTest::newRow("descrizione") << "Update Movimenti Set DescrizioneOperazione = 'GIRO 9' Where "
                                    "Cassa = 1 And NumeroRegistrazione = 2"
                                 << "tabella Movimenti"
                                 << "registrazione n. 2";
    QTest::newRow("riga in piu'")
        << "Insert Into Finanziario (Riga, Cassa, NumeroRegistrazione, DataRegistrazione, ABICAB, "
           "NumeroCC, ContanteEuro) Values (999, 1, 2, :Giorno, '306901600', '000000012345', 5)"
        << "tabella Finanziario"
        << "registrazione n. 2";
}

void SigilliTest::verificaNominaGiornataETabella() {
    QFETCH(QString, sql);
    QFETCH(QString, tabella);
    QFETCH(QString, registrazione);
    TwoDays t;
    QVariantMap params;
    if (sql.contains(":Giorno"))
        params.insert("Giorno", kDay);
    if (sql.contains(":Altra"))
        params.insert("Altra", kNext);
    run(L, sql, params);
    store::Connection::closeAll();
    const AdminRun r = runAdmin({"verifica"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("cassa 1, giornata del 11/12/2001")), qPrintable(r.err));
    QVERIFY2(r.err.contains(tabella), qPrintable(r.err));
    QVERIFY2(r.err.contains(registrazione), qPrintable(r.err));
    QVERIFY2(!r.err.contains(QStringLiteral("10/12/2001")), qPrintable(r.err));
    // check looks at the last 31 days too
    const AdminRun c = runAdmin({"check"}, kToday);
    QCOMPARE(c.code, 1);
    QVERIFY2(c.err.contains(QStringLiteral("giornata del 11/12/2001")), qPrintable(c.out + c.err));
}

void SigilliTest::verificaPerCassaEPeriodo() {
    TwoDays t;
    run(L,
        "Update Movimenti Set TotaleOperazione = 71 Where Cassa = 1 And DataRegistrazione = "
        ":Giorno",
        {{"Giorno", kPrev}});
    // the first day that differs, and the days after it are not named
    QVector<store::DaySeal::Difference> d = store::DaySeal::verify(L);
    QCOMPARE(d.size(), 1);
    QCOMPARE(d[0].data, kPrev);
    // from kDay on the chain starts at the seal of kPrev as kept
    QVERIFY(store::DaySeal::verify(L, 1, kDay).isEmpty());
    QCOMPARE(store::DaySeal::verify(L, 1, {}, kPrev).size(), 1);
    QVERIFY(store::DaySeal::verify(L, 4).isEmpty());
    // a seal taken out of the chain
    run(L, "Delete From Sigilli Where DataRegistrazione = :Giorno", {{"Giorno", kPrev}});
    run(L,
        "Update Movimenti Set TotaleOperazione = 70 Where Cassa = 1 And DataRegistrazione = "
        ":Giorno",
        {{"Giorno", kPrev}});
    QVERIFY(store::DaySeal::verify(L).isEmpty()); // the first seal kept starts the chain
    store::Connection::closeAll();
    AdminRun r = runAdmin({"verifica", "--dal", "10/12/2001", "--cassa", "1"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("catena dei sigilli è interrotta")), qPrintable(r.err));
    r = runAdmin({"verifica", "--dal", "12/12/2001", "--al", "10/12/2001"});
    QCOMPARE(r.code, 2);
    r = runAdmin({"verifica", "--cassa", "7"});
    QCOMPARE(r.code, 2);
}

void SigilliTest::ripristinoRiportaISigilli() {
    TwoDays t;
    const QStringList before = seals(L);
    store::Connection::closeAll();
    AdminRun r = runAdmin({"backup"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList zips = QDir(t.fx.root() + "/BackUp").entryList({"*.zip"});
    QCOMPARE(zips.size(), 1);
    run(L, "Update Colonne Set DescrizioneOperazione = 'CAMBIATA' Where Cassa = 1");
    run(L, "Delete From Sigilli");
    store::Connection::closeAll();
    QCOMPARE(runAdmin({"verifica"}).code, 0); // no seal left to hold the rows
    r = runAdmin({"restore", t.fx.root() + "/BackUp/" + zips[0]});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QCOMPARE(seals(L), before);
    store::Connection::closeAll();
    r = runAdmin({"verifica"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
}

// A closed day moved to the history archive (Movimenti and Colonne) is checked there against
// the fingerprints of its seal.
void SigilliTest::archivioStoricoVerificabile() {
    TwoDays t;
    const QString H = QStringLiteral("LedoraStorico");
    {
        store::Transaction tx(H, {"Movimenti", "Colonne"});
        for (const char* name : {"Movimenti", "Colonne"}) {
            store::Table from(L, QString::fromLatin1(name));
            store::Table to(H, QString::fromLatin1(name));
            from.open();
            to.open();
            for (from.first(); !from.eof(); from.next()) {
                if (from["DataRegistrazione"].asDate() != kPrev)
                    continue;
                to.append();
                for (int i = 0; i < from.fieldCount(); ++i)
                    to.fields(i).setValue(from.fields(i).value());
                to.post();
            }
            to.close();
            from.close();
        }
        tx.commit();
    }
    store::Connection::closeAll();
    AdminRun r = runAdmin({"verifica", "--storico"});
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    store::Transaction tx(H, {"Colonne"});
    store::Query q(H, "Update Colonne Set ColonnaUscita = 6 Where ColonnaUscita = 35");
    QCOMPARE(q.execSQL(), 1);
    tx.commit();
    store::Connection::closeAll();
    r = runAdmin({"verifica", "--storico"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("cassa 1, giornata del 10/12/2001: le righe dell'archivio storico"),
             qPrintable(r.err));
    QVERIFY2(r.err.contains("tabella Colonne)"), qPrintable(r.err));
    // Ledora itself still holds the day as sealed
    QCOMPARE(runAdmin({"verifica"}).code, 0);
}

// A secondary desk's export seals its day in the archives it empties and carries the seal.
void SigilliTest::esportazioneSigillaEPortaISigilli() {
    Fixture fx(2, kDay);
    fx.loadReferenceData();
    addRegistration(L, 2, 1, kDay, 100);
    const store::DaySeal::Seal expected = store::DaySeal::current(L, 2, kDay);
    QTemporaryDir dest(testTempFolder() + "/esporta-XXXXXX");
    {
        TdmChiusura dm;
        QCOMPARE(ClosingArchives::CopiaESvuotaArchivi(dm, dest.path(), false, kNext),
                 ClosingArchives::EsitoEsportazione::Fatto);
    }
    QCOMPARE(Fixture::count(L, "Movimenti"), 0);
    QCOMPARE(seals(L).size(), 1);
    QVERIFY(seals(L)[0].contains(expected.sigillo));
    // the desk's own archives: the rows have left, the chain holds
    QVERIFY(store::DaySeal::verify(L).isEmpty());
    store::TableFolder folder(dest.path());
    QCOMPARE(seals(folder.alias()), seals(L));
    QCOMPARE(store::DaySeal::verifyExport(folder.alias(), L), QString());
    store::Connection::closeAll();
}

// The merge checks an export's seals before it appends a row and keeps the sound ones.
void SigilliTest::fusioneVerificaETieneISigilli() {
    Fixture fx(1, kDay);
    fx.loadReferenceData();
    auto makeExport = [](QTemporaryDir& dir, bool spoil) {
        for (const QString& t : store::Schema::archiveTables())
            if (t != QLatin1String("Coge"))
                store::TableFiles::create(dir.path(), store::Schema::table(t));
        store::TableFiles::create(dir.path(), store::Schema::table(store::DaySeal::kTable));
        store::TableFolder f(dir.path());
        addRegistration(f.alias(), 2, 1, kPrev, 10);
        addRegistration(f.alias(), 2, 1, kDay, 30);
        addRegistration(f.alias(), 2, 2, kDay, 20);
        for (const QDate& d : {kPrev, kDay}) {
            store::Transaction tx(f.alias(), QStringList(store::DaySeal::sealedTables())
                                                 << store::DaySeal::kTable);
            store::DaySeal::write(f.alias(), 2, d, true);
            tx.commit();
        }
        if (spoil)
            run(f.alias(),
                "Update Finanziario Set ContanteEuro = 31 Where NumeroRegistrazione = 1 "
                "And DataRegistrazione = :Giorno",
                {{"Giorno", kDay}});
        const QStringList s = seals(f.alias());
        store::Connection::closeAll();
        return s;
    };
    QTemporaryDir changed(testTempFolder() + "/cambiata-XXXXXX");
    makeExport(changed, true);
    TDmFusione dm;
    dm.LeggiIntestazione();
    dm.PuntaCartella(changed.path());
    TDmFusione::Risultato r = dm.Fondi();
    QCOMPARE(r.esito, TDmFusione::Esito::Rifiutata);
    QVERIFY2(r.motivo.contains(QStringLiteral("giornata del 11/12/2001 della cassa 2")),
             qPrintable(r.motivo));
    QVERIFY2(r.motivo.contains(QStringLiteral("tabella Finanziario")), qPrintable(r.motivo));
    QCOMPARE(Fixture::count(L, "Movimenti"), 0);

    QTemporaryDir sound(testTempFolder() + "/sana-XXXXXX");
    const QStringList exported = makeExport(sound, false);
    dm.PuntaCartella(sound.path());
    r = dm.Fondi();
    QCOMPARE(r.esito, TDmFusione::Esito::Fusa);
    QCOMPARE(Fixture::count(L, "Movimenti"), 3);
    QCOMPARE(seals(L), exported);
    QVERIFY(store::DaySeal::verify(L).isEmpty());
    store::Connection::closeAll();
    const AdminRun v = runAdmin({"verifica", "--cassa", "2"});
    QVERIFY2(v.code == 0, qPrintable(v.out + v.err));
    // the same export again: its seals are the ones already kept
    QCOMPARE(store::DaySeal::verifyExport(store::TableFolder(sound.path()).alias(), L), QString());
}

QTEST_MAIN(SigilliTest)
#include "tst_sigilli.moc"
