// Posting a registration through the data module: the archive rows field by field, the
// zero-amount rules, the counter, the number taken inside the transaction, a failure that
// writes nothing, and two workstations posting on one desk at the same time.
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"

#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {

// Pinned by init() and cleared by cleanup(). The archive stamps DataOperazione and OraOperazione
// from it. The drawer's Finanziario row also takes its DataValuta and DataEC from its date,
// 12/12/2001, which is not the registration date 11/12/2001 that these tests see.
const QDateTime kNow(QDate(2001, 12, 12), QTime(10, 30, 15));
// Local database of the workstation, where the work tables ending in Tmp live; "Ledora" is the
// shared archive that postings write into.
const QString L = QStringLiteral("LedoraLocale");

// The rows of a table of Ledora, each as field -> value, in key order.
QVector<QVariantMap> rows(const QString& table) {
    // A fresh Table is opened on the archive instead of using the data module's handles, so only
    // what a posting actually wrote is seen; an empty table gives an empty vector.
    store::Table t(QStringLiteral("Ledora"), table);
    t.open();
    QVector<QVariantMap> out;
    for (t.first(); !t.eof(); t.next()) {
        QVariantMap m;
        // Keying each row by field name lets the tests check columns by name whatever their
        // position in the table.
        for (int i = 0; i < t.fieldCount(); ++i)
            m.insert(t.fields(i).name(), t.fields(i).value());
        out.append(m);
    }
    t.close();
    return out;
}

// The data module as the entry window starts it.
void start(TDmGiroContoFinanziario& dm) {
    // Same order as the entry window. Afterwards NumeroText already shows the counter plus one,
    // five digits wide: a counter of 0 gives "00001", and desk 4's counter of 6 gives "00007".
    dm.ReadHeader();
    dm.OpenWorkTables();
    dm.NewRegistration();
}

void header(TDmGiroContoFinanziario& dm, const QString& causale, const QString& description) {
    // Edits the single header row of MovimentiTmp in place rather than appending, so calling it
    // again before a retry replaces causale and description, and MovimentiTmp keeps a count of 1.
    store::Table& m = *dm.TbMovimentiTmp;
    m.edit();
    m["CausaleMastrino"].setAsString(causale);
    m["DescrizioneOperazione"].setAsString(description);
    m.post();
}

void setColumn(TDmGiroContoFinanziario& dm, const QString& colonna, double in, double out) {
    store::Table& t = *dm.TbColonneTmp;
    // Scans the column rows for a match; an unknown column changes nothing. Spef is set to "X"
    // because archiveRowsFieldByField expects it back in Colonne.
    for (t.first(); !t.eof(); t.next())
        if (t["Colonna"].asString() == colonna) {
            t.edit();
            t["ColonnaEntrata"].setAsFloat(in);
            t["ColonnaUscita"].setAsFloat(out);
            t["Spef"].setAsString(QStringLiteral("X"));
            t.post();
            return;
        }
}

void drawer(double lire, double euro, double chqLire, double chqEuro) {
    // Written straight into the local CassettoTmp through Fixture, bypassing the data module; the
    // archived drawer row takes these lire, euro and cheque amounts.
    Fixture::addRow(L, QStringLiteral("CassettoTmp"),
                    {{"Cassa", 1},
                     {"ContanteLire", lire},
                     {"ContanteEuro", euro},
                     {"AssegnoLire", chqLire},
                     {"AssegnoEuro", chqEuro}});
}

void bankLine(const QString& abicab, const QString& cc, int ragioneria, const QDate& valuta,
              const QDate& ec, double euro) {
    // ContanteLire 999 and AssegnoEuro 7 are put in the work row on purpose: the archived bank row
    // must show 0 for both, so only the euro cash amount is carried over.
    Fixture::addRow(L, QStringLiteral("FinanziarioTmp"),
                    {{"ABICAB", abicab},
                     {"NumeroCC", cc},
                     {"Ragioneria", ragioneria},
                     {"DataValuta", valuta},
                     {"DataEC", ec},
                     {"ContanteEuro", euro},
                     {"ContanteLire", 999.0},
                     {"AssegnoEuro", 7.0}});
}

void cheque(const QString& numero, double euro) {
    // FlagDistinta "X" here comes back as "0" in Assegni, as archiveRowsFieldByField asserts.
    Fixture::addRow(L, QStringLiteral("AssegniTmp"),
                    {{"ABI", "3069"},
                     {"CAB", "01600"},
                     {"NumeroAssegno", numero},
                     {"FlagDistinta", "X"},
                     {"TipoPagamento", "B"},
                     {"DataAssegno", QDate(2001, 12, 1)},
                     {"Banca", "INTESA SANPAOLO"},
                     {"Filiale", "MILANO AG. 16"},
                     {"ImportoLire", euro * 1936.27},
                     {"ImportoEuro", euro}});
}

// Child process: one workstation posting `count` registrations on the shared archives.
int postingWorkstation(const QString& ledora, int count) {
    // Runs in a child process that main starts for twoWorkstationsOnOneDesk. Each child gets its
    // own temporary config folder and local work folder, so the archive named by `ledora` is the
    // only thing the two children share.
    QTemporaryDir config, local;
    qputenv("VELMORA_CONFIG_DIR", config.path().toLocal8Bit());
    Fixture::registerLedora(ledora);
    store::AliasRegistry::add(L, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + local.path()});
    store::Schema::createAll(L, local.path());
    // With two children posting at once, a posting can find the counter already moved by the other
    // one, and each such posting produces an information message.
    ScopedMessageRecorder quiet; // the "number taken" boxes
    TDmGiroContoFinanziario dm;
    start(dm);
    // Each pass refills the same header row and adds one drawer row and one bank line. After
    // posting, those work tables are emptied, so each registration archives exactly two
    // Finanziario rows.
    for (int i = 0; i < count; ++i) {
        header(dm, QStringLiteral("GIRO"), QStringLiteral("CONCORRENTE"));
        drawer(0, 10, 0, 0);
        bankLine(QStringLiteral("306901600"), QStringLiteral("000000012345"), 1,
                 QDate(2001, 12, 11), QDate(2001, 12, 11), -10);
        // The number returned is ignored; the parent judges the result from the archive alone.
        dm.PostRegistration(0);
    }
    return 0;
}

} // namespace

class TstPosting : public QObject {
    Q_OBJECT
private slots:
    // Runs before every test function and before each of its data rows, so every posting sees the
    // same clock.
    void init() { Clock::setNow(kNow); }
    void cleanup() { Clock::setNow(QDateTime()); }
    void archiveRowsFieldByField();
    void zeroAmountRules_data();
    void zeroAmountRules();
    void deskWithDateOfItsOwn();
    void numberTakenFromCounterAtPosting();
    void failureInLastTableWritesNothing();
    void carryForwardReasonNeverPosted_data();
    void carryForwardReasonNeverPosted();
    void bankLineWithoutAccountNeverPosted_data();
    void bankLineWithoutAccountNeverPosted();
    void accountingLinkOnlyWithFlagSI_data();
    void accountingLinkOnlyWithFlagSI();
    void twoWorkstationsOnOneDesk();
};

void TstPosting::archiveRowsFieldByField() {
    Fixture fx;
    fx.loadReferenceData();
    TDmGiroContoFinanziario dm;
    start(dm);
    // Empty counter: the first registration is shown as 00001.
    QCOMPARE(dm.NumeroText, QStringLiteral("00001"));
    header(dm, QStringLiteral("GIRO"), QStringLiteral("GIROCONTO DI PROVA"));
    setColumn(dm, QStringLiteral("CASS"), 100, 0);
    drawer(193627, 50, 0, 20);
    bankLine(QStringLiteral("306901600"), QStringLiteral("000000012345"), 3, QDate(2001, 12, 5),
             QDate(2001, 12, 6), -30);
    cheque(QStringLiteral("A1"), 20);
    // The argument is archived as Movimenti.TotaleOperazione, 100 here, matching the CASS column's
    // entry amount.
    dm.PostRegistration(100);

    const auto mov = rows(QStringLiteral("Movimenti"));
    QCOMPARE(mov.size(), 1);
    const QVariantMap& m = mov[0];
    QCOMPARE(m["Cassa"].toInt(), 1);
    QCOMPARE(m["NumeroRegistrazione"].toInt(), 1);
    // Filed under the desk's working date, while DataOperazione below is the clock's date.
    QCOMPARE(m["DataRegistrazione"].toDate(), QDate(2001, 12, 11));
    QCOMPARE(m["CausaleMastrino"].toString(), QStringLiteral("GIRO"));
    QCOMPARE(m["DescrizioneOperazione"].toString(), QStringLiteral("GIROCONTO DI PROVA"));
    QCOMPARE(m["TotaleOperazione"].toDouble(), 100.0);
    QCOMPARE(m["DataOperazione"].toDate(), kNow.date());
    QCOMPARE(m["OraOperazione"].toTime(), kNow.time());
    QCOMPARE(m["Storno"].toBool(), false);
    QCOMPARE(m["Stornato"].toBool(), false);
    QVERIFY(m["Agente"].toString().isEmpty());

    const auto col = rows(QStringLiteral("Colonne"));
    QCOMPARE(col.size(), 1); // AGEN and SOSP stayed at 0
    QCOMPARE(col[0]["Colonna"].toString(), QStringLiteral("CASS"));
    QCOMPARE(col[0]["NumeroRegistrazione"].toInt(), 1);
    QCOMPARE(col[0]["DataRegistrazione"].toDate(), QDate(2001, 12, 11));
    QCOMPARE(col[0]["Polizza"].toString(), QStringLiteral("00000000"));
    QCOMPARE(col[0]["Quietanza"].toString(), QStringLiteral("0000000000"));
    QCOMPARE(col[0]["DescrizioneOperazione"].toString(), QStringLiteral("GIROCONTO DI PROVA"));
    QCOMPARE(col[0]["ColonnaEntrata"].toDouble(), 100.0);
    QCOMPARE(col[0]["ColonnaUscita"].toDouble(), 0.0);
    QCOMPARE(col[0]["Spef"].toString(), QStringLiteral("X"));
    QCOMPARE(col[0]["CausaleMastrino"].toString(), QStringLiteral("GIRO"));

    const auto fin = rows(QStringLiteral("Finanziario"));
    QCOMPARE(fin.size(), 2);
    // Finanziario holds the drawer's row, under ABICAB "000000001", and the bank line's row in no
    // promised order. d is picked by ABICAB, and b is whichever row d is not, compared by address.
    const QVariantMap& d =
        fin[0]["ABICAB"].toString() == QLatin1String("000000001") ? fin[0] : fin[1];
    const QVariantMap& b = &d == &fin[0] ? fin[1] : fin[0];
    // The drawer row gets an all-zero account and Ragioneria 1. Its amounts are the drawer's:
    // 193627 lire, 50 euro cash and 20 euro cheques.
    QCOMPARE(d["NumeroCC"].toString(), QStringLiteral("00000000000000000000"));
    QCOMPARE(d["Ragioneria"].toInt(), 1);
    QCOMPARE(d["CausaleMastrino"].toString(), QStringLiteral("GIRO"));
    QCOMPARE(d["DataValuta"].toDate(), kNow.date()); // today, not the registration date
    QCOMPARE(d["DataEC"].toDate(), kNow.date());
    QCOMPARE(d["ContanteLire"].toDouble(), 193627.0);
    QCOMPARE(d["ContanteEuro"].toDouble(), 50.0);
    QCOMPARE(d["AssegnoLire"].toDouble(), 0.0);
    QCOMPARE(d["AssegnoEuro"].toDouble(), 20.0);
    QCOMPARE(b["ABICAB"].toString(), QStringLiteral("306901600"));
    QCOMPARE(b["NumeroCC"].toString(), QStringLiteral("000000012345"));
    // The line was entered with Ragioneria 3, yet the archive holds 1.
    QCOMPARE(b["Ragioneria"].toInt(), 1); // whatever the line held
    QCOMPARE(b["DataValuta"].toDate(), QDate(2001, 12, 5));
    QCOMPARE(b["DataEC"].toDate(), QDate(2001, 12, 6));
    QCOMPARE(b["ContanteEuro"].toDouble(), -30.0);
    QCOMPARE(b["ContanteLire"].toDouble(), 0.0);
    QCOMPARE(b["AssegnoLire"].toDouble(), 0.0);
    QCOMPARE(b["AssegnoEuro"].toDouble(), 0.0);
    QCOMPARE(b["NumeroRegistrazione"].toInt(), 1);
    QCOMPARE(b["CausaleMastrino"].toString(), QStringLiteral("GIRO"));

    const auto chq = rows(QStringLiteral("Assegni"));
    QCOMPARE(chq.size(), 1);
    QCOMPARE(chq[0]["NumeroRegistrazione"].toInt(), 1);
    QCOMPARE(chq[0]["ABI"].toString(), QStringLiteral("3069"));
    QCOMPARE(chq[0]["CAB"].toString(), QStringLiteral("01600"));
    QCOMPARE(chq[0]["NumeroAssegno"].toString(), QStringLiteral("A1"));
    QCOMPARE(chq[0]["FlagDistinta"].toString(), QStringLiteral("0"));
    QCOMPARE(chq[0]["TipoPagamento"].toString(), QStringLiteral("B"));
    QCOMPARE(chq[0]["DataAssegno"].toDate(), QDate(2001, 12, 1));
    QCOMPARE(chq[0]["Banca"].toString(), QStringLiteral("INTESA SANPAOLO"));
    QCOMPARE(chq[0]["Filiale"].toString(), QStringLiteral("MILANO AG. 16"));
    QCOMPARE(chq[0]["ImportoEuro"].toDouble(), 20.0);

    // counter, next registration, emptied work tables
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 1);
    QCOMPARE(dm.NumeroText, QStringLiteral("00002"));
    QCOMPARE(dm.DataText, QStringLiteral("11/12/2001"));
    for (const char* t : {"CassettoTmp", "FinanziarioTmp", "AssegniTmp"})
        QCOMPARE(Fixture::count(L, t), 0);
    QCOMPARE(Fixture::count(L, "ColonneTmp"), 3);
    store::Table& c = *dm.TbColonneTmp;
    for (c.first(); !c.eof(); c.next()) {
        QCOMPARE(c["NumeroRegistrazione"].asInteger(), 2);
        QCOMPARE(c["DescrizioneOperazione"].asString(), QString());
        QCOMPARE(c["ColonnaEntrata"].asFloat(), 0.0);
    }
}

// One data row leaves the drawer empty and the other puts 0.01 euro in it. Only in the second case
// does a drawer row join the bank line in Finanziario. The zero bank line and the zero cheque are
// archived either way, and Colonne gets nothing because no column was set.
void TstPosting::zeroAmountRules_data() {
    QTest::addColumn<bool>("drawerMoney");
    QTest::addColumn<int>("finanziario");
    QTest::newRow("empty drawer: bank and cheque rows only") << false << 1;
    QTest::newRow("drawer with money") << true << 2;
}

void TstPosting::zeroAmountRules() {
    QFETCH(bool, drawerMoney);
    QFETCH(int, finanziario);
    Fixture fx;
    fx.loadReferenceData();
    TDmGiroContoFinanziario dm;
    start(dm);
    header(dm, QStringLiteral("GIRO"), QStringLiteral("ZERI"));
    drawer(0, drawerMoney ? 0.01 : 0, 0, 0);
    bankLine(QStringLiteral("306901600"), QStringLiteral("000000012345"), 1, QDate(2001, 12, 5),
             QDate(2001, 12, 5), 0);
    cheque(QStringLiteral("Z"), 0);
    dm.PostRegistration(0);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);
    QCOMPARE(Fixture::count("Ledora", "Colonne"), 0);
    QCOMPARE(Fixture::count("Ledora", "Finanziario"), finanziario);
    QCOMPARE(Fixture::count("Ledora", "Assegni"), 1);
}

void TstPosting::deskWithDateOfItsOwn() {
    // Fixture(4) makes this workstation desk 4. Its number comes from NumRegCassa4 (6 gives 7) and
    // its date from DataCassa4, and desk 1's counter of 50 must stay untouched.
    Fixture fx(4);
    fx.loadReferenceData();
    Fixture::setHeader(
        {{"DataCassa4", QDate(2001, 11, 30)}, {"NumRegCassa4", 6}, {"NumRegCassa1", 50}});
    TDmGiroContoFinanziario dm;
    start(dm);
    QCOMPARE(dm.NumeroText, QStringLiteral("00007"));
    QCOMPARE(dm.DataText, QStringLiteral("30/11/2001"));
    header(dm, QStringLiteral("GIRO"), QStringLiteral("CASSA 4"));
    // PostRegistration returns the number actually taken, here 7.
    QCOMPARE(dm.PostRegistration(0), 7);
    const auto mov = rows(QStringLiteral("Movimenti"));
    QCOMPARE(mov[0]["Cassa"].toInt(), 4);
    QCOMPARE(mov[0]["DataRegistrazione"].toDate(), QDate(2001, 11, 30));
    QCOMPARE(Fixture::header("NumRegCassa4").toInt(), 7);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 50);
    QCOMPARE(dm.NumeroText, QStringLiteral("00008"));
}

void TstPosting::numberTakenFromCounterAtPosting() {
    Fixture fx;
    fx.loadReferenceData();
    ScopedMessageRecorder msgs;
    TDmGiroContoFinanziario dm;
    start(dm);
    QCOMPARE(dm.NumeroText, QStringLiteral("00001"));
    header(dm, QStringLiteral("GIRO"), QStringLiteral("SECONDA POSTAZIONE"));
    setColumn(dm, QStringLiteral("AGEN"), 5, 0);
    drawer(0, 5, 0, 0);
    bankLine(QStringLiteral("306901600"), QStringLiteral("000000012345"), 1, QDate(2001, 12, 5),
             QDate(2001, 12, 5), -5);
    cheque(QStringLiteral("N"), 1);
    // another workstation posted 42 registrations on this desk meanwhile
    Fixture::setHeader({{"NumRegCassa1", 42}});
    // Traced: the window showed 00001, the counter now reads 42, so the posting takes 43. One
    // Information message gives that number, and every archived row carries 43.
    QCOMPARE(dm.PostRegistration(0), 43);
    QCOMPARE(msgs.recorder.records.size(), 1);
    QCOMPARE(msgs.recorder.records[0].kind, MsgKind::Information);
    QCOMPARE(msgs.recorder.records[0].text,
             QStringLiteral("La registrazione è stata salvata con il numero 00043"));
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Assegni"})
        for (const QVariantMap& r : rows(QString::fromLatin1(t)))
            QCOMPARE(r["NumeroRegistrazione"].toInt(), 43);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 43);
    QCOMPARE(dm.NumeroText, QStringLiteral("00044"));

    // the usual case says nothing
    msgs.recorder.clear();
    header(dm, QStringLiteral("GIRO"), QStringLiteral("DOPO"));
    QCOMPARE(dm.PostRegistration(0), 44);
    QVERIFY(msgs.recorder.records.isEmpty());
}

void TstPosting::failureInLastTableWritesNothing() {
    Fixture fx;
    fx.loadReferenceData();
    TDmGiroContoFinanziario dm;
    start(dm);
    header(dm, QStringLiteral("GIRO"), QStringLiteral("GUASTO"));
    setColumn(dm, QStringLiteral("CASS"), 10, 0);
    drawer(0, 10, 0, 0);
    bankLine(QStringLiteral("306901600"), QStringLiteral("000000012345"), 1, QDate(2001, 12, 5),
             QDate(2001, 12, 5), -10);
    cheque(QStringLiteral("1"), 3);
    cheque(QStringLiteral("2"), 4);
    // the archive refuses the second cheque: the failure comes after Movimenti, Colonne,
    // Finanziario and the first cheque have been written
    if (Fixture::onServer()) {
        store::Query f(QStringLiteral("Ledora"),
                       QStringLiteral("CREATE FUNCTION secondo() RETURNS trigger LANGUAGE plpgsql "
                                      "AS $$ BEGIN IF NEW.NumeroAssegno = '2' THEN RAISE "
                                      "EXCEPTION 'tabella bloccata'; END IF; RETURN NEW; END $$"));
        f.execSQL();
        store::Query q(
            QStringLiteral("Ledora"),
            QStringLiteral("CREATE TRIGGER Secondo BEFORE INSERT ON Assegni FOR EACH ROW "
                           "EXECUTE FUNCTION secondo()"));
        q.execSQL();
    } else {
        store::Query q(QStringLiteral("Ledora"),
                       QStringLiteral("CREATE TRIGGER Assegni.Secondo BEFORE INSERT ON Assegni "
                                      "WHEN NEW.NumeroAssegno = '2' BEGIN SELECT RAISE(ABORT, "
                                      "'tabella bloccata'); END"));
        q.execSQL();
    }
    // The StoreError leaves PostRegistration carrying the trigger's text. Everything this posting
    // wrote before it is gone, the counter stays at 0, and the work tables still hold the
    // registration.
    try {
        dm.PostRegistration(10);
        QFAIL("the posting should have failed");
    } catch (const store::StoreError& e) {
        QVERIFY(e.message().contains(QStringLiteral("tabella bloccata")));
    }
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Assegni"})
        QCOMPARE(Fixture::count("Ledora", t), 0);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 0);
    // the registration is still in the work tables
    QCOMPARE(dm.NumeroText, QStringLiteral("00001"));
    QCOMPARE(Fixture::count(L, "MovimentiTmp"), 1);
    QCOMPARE(Fixture::count(L, "CassettoTmp"), 1);
    QCOMPARE(Fixture::count(L, "FinanziarioTmp"), 1);
    QCOMPARE(Fixture::count(L, "AssegniTmp"), 2);

    // With the trigger dropped, the untouched work tables post as number 1: the failed attempt
    // used up no number.
    store::Query drop(QStringLiteral("Ledora"),
                      Fixture::onServer() ? QStringLiteral("DROP TRIGGER Secondo ON Assegni")
                                          : QStringLiteral("DROP TRIGGER Assegni.Secondo"));
    drop.execSQL();
    QCOMPARE(dm.PostRegistration(10), 1);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);
    QCOMPARE(Fixture::count("Ledora", "Colonne"), 1);
    QCOMPARE(Fixture::count("Ledora", "Finanziario"), 2);
    QCOMPARE(Fixture::count("Ledora", "Assegni"), 2);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 1);
}

void TstPosting::carryForwardReasonNeverPosted_data() {
    QTest::addColumn<QString>("causale");
    // Upper and lower case are both refused, so the reason is compared without regard to case.
    QTest::newRow("MO01") << "MO01";
    QTest::newRow("lower case") << "mo01";
}

// The last guard: whatever a screen let through, a registration under the carry-forward's
// reason is refused before anything is written, with the program's warning as the message.
void TstPosting::carryForwardReasonNeverPosted() {
    QFETCH(QString, causale);
    Fixture fx;
    fx.loadReferenceData();
    TDmGiroContoFinanziario dm;
    start(dm);
    header(dm, causale, QStringLiteral("RIPORTO A MANO"));
    setColumn(dm, QStringLiteral("CASS"), 10, 0);
    drawer(0, 10, 0, 0);
    try {
        dm.PostRegistration(10);
        QFAIL("the carry-forward reason should have been refused");
    } catch (const store::StoreError& e) {
        // The error's message is exactly the public refusal text; the comparison below pins that
        // text, with \r between its two sentences.
        QCOMPARE(e.message(), TDmGiroContoFinanziario::CarryForwardRefusal());
    }
    QCOMPARE(TDmGiroContoFinanziario::CarryForwardRefusal(),
             QStringLiteral("Impossibile effettuare una registrazione di Riporto Saldi con questo "
                            "Programma!\rUtilizzare il programma 'Operazioni sulle Colonne'."));
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Assegni"})
        QCOMPARE(Fixture::count("Ledora", t), 0);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 0);
    QCOMPARE(Fixture::count(L, "MovimentiTmp"), 1);
    QCOMPARE(Fixture::count(L, "CassettoTmp"), 1);
    // another reason typed in its place: posted
    header(dm, QStringLiteral("GIRO"), QStringLiteral("GIROCONTO"));
    QCOMPARE(dm.PostRegistration(10), 1);
    QCOMPARE(Fixture::count("Ledora", "Movimenti"), 1);
}

void TstPosting::bankLineWithoutAccountNeverPosted_data() {
    QTest::addColumn<QString>("abicab");
    QTest::addColumn<QString>("numero");
    // Three ways to lack an account: no ABICAB, an ABICAB of nine spaces (so blanks count as
    // missing), and no account number.
    QTest::newRow("no ABI-CAB") << ""
                                << "000000012345";
    QTest::newRow("blank ABI-CAB") << "         "
                                   << "000000012345";
    QTest::newRow("no account") << "306901600"
                                << "";
}

// The last guard: a bank line without its account would be left out of every balance of the
// day; the registration is refused before anything is written, and goes in once mended.
void TstPosting::bankLineWithoutAccountNeverPosted() {
    QFETCH(QString, abicab);
    QFETCH(QString, numero);
    Fixture fx;
    fx.loadReferenceData();
    TDmGiroContoFinanziario dm;
    start(dm);
    header(dm, QStringLiteral("GIRO"), QStringLiteral("VERSAMENTO"));
    drawer(0, 15, 0, 0);
    bankLine(abicab, numero, 1, QDate(2001, 12, 11), QDate(2001, 12, 11), -15);
    try {
        dm.PostRegistration(0);
        QFAIL("a bank line without its account should have been refused");
    } catch (const store::StoreError& e) {
        QVERIFY2(e.message().contains(QStringLiteral("senza conto verificato")),
                 qPrintable(e.message()));
    }
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Assegni"})
        QCOMPARE(Fixture::count("Ledora", t), 0);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 0);
    QCOMPARE(Fixture::count(L, "FinanziarioTmp"), 1);
    // the line with its account: posted
    {
        // The line is mended through a separate handle on the local table. After that the data
        // module's own FinanziarioTmp handle is closed before posting again.
        store::Table f(L, QStringLiteral("FinanziarioTmp"));
        f.open();
        f.first();
        f.edit();
        f["ABICAB"].setAsString(QStringLiteral("306901600"));
        f["NumeroCC"].setAsString(QStringLiteral("000000012345"));
        f.post();
        f.close();
    }
    dm.TbFinanziarioTmp->close();
    // The mended registration takes number 1 and archives both the drawer row and the bank row.
    QCOMPARE(dm.PostRegistration(0), 1);
    QCOMPARE(Fixture::count("Ledora", "Finanziario"), 2);
}

void TstPosting::accountingLinkOnlyWithFlagSI_data() {
    QTest::addColumn<QString>("flag");
    QTest::addColumn<int>("calls");
    // Only "SI" exactly turns the link on; "si" does not, so this flag is case-sensitive, unlike
    // the carry-forward reason.
    QTest::newRow("SI") << "SI" << 2;
    QTest::newRow("si") << "si" << 0;
    QTest::newRow("NO") << "NO" << 0;
}

void TstPosting::accountingLinkOnlyWithFlagSI() {
    QFETCH(QString, flag);
    QFETCH(int, calls);
    Fixture fx;
    fx.loadReferenceData();
    Fixture::setHeader({{"FlagCoge", flag}});
    TDmGiroContoFinanziario dm;
    QVector<CogeCall> seen;
    int archivedWhenCalled = -1;
    // The hook records each call and how many Movimenti rows exist at that moment. This shows
    // whether the link runs before or after the registration is committed.
    dm.AccountingLink = [&](const CogeCall& c) {
        seen.append(c);
        archivedWhenCalled = Fixture::count("Ledora", "Movimenti");
    };
    start(dm);
    header(dm, QStringLiteral("GIRO"), QStringLiteral("CON CONTABILITA"));
    setColumn(dm, QStringLiteral("AGEN"), 30, 0);
    // The compensation row of -4 is the second call's exit amount. The AGEN entry of 30 is the
    // first call.
    dm.AddCompensationRow(-4, QStringLiteral("CON CONTABILITA"));
    dm.PostRegistration(30);
    QCOMPARE(seen.size(), calls);
    if (calls) {
        // Set by the last call; 1 means the registration was already committed when the link ran.
        QCOMPARE(archivedWhenCalled, 1); // after the commit
        QCOMPARE(seen[0].ImportoEntrata, 30.0);
        QCOMPARE(seen[1].ImportoUscita, -4.0);
        QCOMPARE(seen[1].AgentCode, QString());
        QCOMPARE(seen[1].Cassa, 1);
        QCOMPARE(seen[1].NumeroRegistrazione, 1);
    }
}

void TstPosting::twoWorkstationsOnOneDesk() {
    Fixture fx;
    fx.loadReferenceData();
    const int each = 200;
    QList<QProcess*> procs;
    for (int i = 0; i < 2; ++i) {
        // This same executable is launched twice. VELMORA_POSTING_CHILD names the shared archive,
        // so main sends each copy to postingWorkstation, and each posts 200 registrations at the
        // same time as the other.
        auto* p = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_POSTING_CHILD"), fx.ledoraWhere());
        env.insert(QStringLiteral("VELMORA_POSTING_COUNT"), QString::number(each));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(QCoreApplication::applicationFilePath(), {});
        procs << p;
    }
    for (QProcess* p : procs) {
        // Each child gets up to four minutes and must end normally with exit code 0;
        // postingWorkstation always returns 0.
        QVERIFY(p->waitForFinished(240000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    // Connections are closed before the parent reads the archive the children wrote.
    store::Connection::closeAll();
    const auto mov = rows(QStringLiteral("Movimenti"));
    QCOMPARE(mov.size(), 2 * each);
    QSet<int> numbers;
    for (const QVariantMap& m : mov)
        numbers.insert(m["NumeroRegistrazione"].toInt());
    // 400 rows with 400 distinct numbers running from 1 to 400 means no number was lost or used
    // twice. The counter ends at 400, and Finanziario has 800 rows, two per registration.
    QCOMPARE(numbers.size(), 2 * each);
    QCOMPARE(*std::min_element(numbers.begin(), numbers.end()), 1);
    QCOMPARE(*std::max_element(numbers.begin(), numbers.end()), 2 * each);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 2 * each);
    QCOMPARE(Fixture::count("Ledora", "Finanziario"), 4 * each);
    // every registration's lines carry its own number
    store::Query q(QStringLiteral("Ledora"),
                   QStringLiteral("Select Count(*) from Finanziario a Where Not Exists "
                                  "(Select 1 from Movimenti b Where b.Cassa = a.Cassa And "
                                  "b.NumeroRegistrazione = a.NumeroRegistrazione)"));
    // Counts Finanziario rows whose desk and number match no Movimenti row; 0 means each line went
    // in under a number its own header took.
    q.open();
    QCOMPARE(q.fields(0).asInteger(), 0);
}

int main(int argc, char** argv) {
    // When VELMORA_POSTING_CHILD is set, the process is a posting child: it builds only a
    // QCoreApplication and returns postingWorkstation's result without running any test.
    // qEnvironmentVariableIntValue gives 0 for a missing or non-numeric count, and the child then
    // posts nothing.
    const QByteArray ledora = qgetenv("VELMORA_POSTING_CHILD");
    if (!ledora.isEmpty()) {
        QCoreApplication app(argc, argv);
        return postingWorkstation(QString::fromLocal8Bit(ledora),
                                  qEnvironmentVariableIntValue("VELMORA_POSTING_COUNT"));
    }
    // Otherwise the test object runs under a QApplication.
    QApplication app(argc, argv);
    TstPosting t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_posting.moc"
