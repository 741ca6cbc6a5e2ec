// Values the archives must not hold (text or infinity in an amount, a date that is no date, a
// desk that does not exist, NUL, invalid UTF-8, an empty key, a description of 1 MB): a day
// archive holding one is refused by the restore, naming table, key and field, with Ledora as
// it was; planted in the live archive, `cassa-admin check` finds it, naming table, key and
// field, and exits 1. On a server the values its own column types refuse cannot be planted at
// all. `check` also finds a bank line of Finanziario without its bank code or account.
#include "AdminRun.h"
#include "ArchiveKit.h"
#include "Fixture.h"
#include "TreeHash.h"

#include "store/AgencyLock.h"
#include "store/AliasOps.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/Session.h"
#include "store/StoreError.h"
#include "store/Table.h"
#include "store/pg/ServerSession.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// a day before the working date: the desk's counter is not compared with it
const QDate kDay(2001, 12, 10);
const QString kKey = QStringLiteral("Cassa 1, NumeroRegistrazione 1, DataRegistrazione 10/12/2001");
const QString kLine = kKey + QStringLiteral(", Riga 1");

// One registration of desk 1 with a line in each line table, a drawer and a bank line.
void addRegistration() {
    const QVariantMap key{{"Cassa", 1}, {"NumeroRegistrazione", 1}, {"DataRegistrazione", kDay}};
    auto with = [&key](QVariantMap m) {
        for (auto it = key.begin(); it != key.end(); ++it)
            m.insert(it.key(), it.value());
        return m;
    };
    Fixture::addRow(store::kLedora, "Movimenti",
                    with({{"CausaleMastrino", "GIRO"},
                          {"DescrizioneOperazione", "GIRO 1"},
                          {"TotaleOperazione", 20.0},
                          {"DataOperazione", kDay},
                          {"OraOperazione", QTime(9, 30)},
                          {"Storno", false},
                          {"Stornato", false}}));
    Fixture::addRow(store::kLedora, "Colonne",
                    with({{"Colonna", "AGEN"},
                          {"Polizza", "00000000"},
                          {"Quietanza", "0000000000"},
                          {"DescrizioneOperazione", "ENTRATA"},
                          {"ColonnaEntrata", 20.0},
                          {"ColonnaUscita", 0.0},
                          {"CausaleMastrino", "GIRO"}}));
    for (const auto& [abicab, account, euro] :
         {std::tuple{"000000001", "00000000000000000000", 20.0},
          std::tuple{"306901600", "000000012345", -20.0}})
        Fixture::addRow(store::kLedora, "Finanziario",
                        with({{"ABICAB", abicab},
                              {"NumeroCC", account},
                              {"Ragioneria", 1},
                              {"DataValuta", kDay},
                              {"DataEC", kDay},
                              {"CausaleMastrino", "GIRO"},
                              {"ContanteEuro", euro}}));
    Fixture::addRow(store::kLedora, "Assegni",
                    with({{"ABI", "3069"},
                          {"CAB", "01600"},
                          {"NumeroAssegno", "A1"},
                          {"FlagDistinta", "0"},
                          {"TipoPagamento", "B"},
                          {"DataAssegno", kDay},
                          {"ImportoEuro", 20.0}}));
    Fixture::addRow(store::kLedora, "Titoli",
                    with({{"Polizza", "12345678"}, {"Ramo", "RCA"}, {"ImportoEuro", 20.0}}));
}

// Every row of every table of Ledora, walked in key order, on either engine.
QByteArray ledoraHash() {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const QString& name : store::Schema::tablesOf(store::kLedora)) {
        if (!store::AliasOps::hasTable(store::kLedora, name))
            continue;
        h.addData(name.toUtf8());
        store::Table t(store::kLedora, name);
        t.open();
        for (t.first(); !t.eof(); t.next())
            for (int i = 0; i < t.fieldCount(); ++i)
                h.addData(t.fields(i).value().toString().toUtf8() + '\t');
        t.close();
    }
    store::Connection::closeAll();
    return h.result().toHex();
}

// Runs `sql` (%1 the table) on a table of the live Ledora: its file, or its table on the server.
void plant(const Fixture& fx, const QString& table, const QString& sql) {
    if (!Fixture::onServer()) {
        store::Connection::closeAll();
        ::sql(fx.ledora() + '/' + table + QStringLiteral(".db"), qPrintable(sql.arg(table)));
        return;
    }
    auto& s = dynamic_cast<store::pg::ServerSession&>(store::Session::forAlias(store::kLedora));
    store::Transaction tx(store::kLedora, {table});
    s.exec(sql.arg(s.qualified(table)));
    tx.commit();
}

} // namespace

class TstValueFaults : public QObject {
    Q_OBJECT
private slots:
    void init() { store::Connection::closeAll(); }
    void badValues_data();
    void restoreRefusesBadValues_data() { badValues_data(); }
    void restoreRefusesBadValues();
    void checkFindsBadValues_data() { badValues_data(); }
    void checkFindsBadValues();
    void checkFindsBankLineWithoutAccount_data();
    void checkFindsBankLineWithoutAccount();
};

void TstValueFaults::badValues_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("onFile");          // the statement on a table file
    QTest::addColumn<QString>("problem");         // what the message says of the field
    QTest::addColumn<QString>("onServer");        // the statement on the live table of a server
    QTest::addColumn<QString>("problemOnServer"); // empty: the server refuses the statement
    QTest::addColumn<QString>("key");             // the row's key as named
    QTest::newRow("text in an amount")
        << "Colonne"
        << "UPDATE %1 SET ColonnaEntrata = 'molto'"
        << "il campo ColonnaEntrata contiene il testo «molto» invece di un numero."
        << "UPDATE %1 SET colonnaentrata = 'molto'"
        << "" << kLine;
    QTest::newRow("infinity in an amount")
        << "Movimenti"
        << "UPDATE %1 SET TotaleOperazione = 9e999"
        << "il campo TotaleOperazione vale inf: non è un numero finito."
        << "UPDATE %1 SET totaleoperazione = 'Infinity'"
        << "il campo TotaleOperazione vale inf: non è un numero finito." << kKey;
    QTest::newRow("NaN in an amount")
        << "Titoli"
        << "UPDATE %1 SET ImportoEuro = 'NaN'"
        << "il campo ImportoEuro contiene il testo «NaN» invece di un numero."
        << "UPDATE %1 SET importoeuro = 'NaN'"
        << "il campo ImportoEuro vale nan: non è un numero finito." << kLine;
    QTest::newRow("'today' as a date")
        << "Finanziario"
        << "UPDATE %1 SET DataValuta = 'today'"
        << "il campo DataValuta contiene «today», che non è una data valida"
        << "UPDATE %1 SET datavaluta = 'infinity'"
        << "il campo DataValuta contiene «infinity», che non è una data valida" << kLine;
    QTest::newRow("desk-7 row")
        << "Assegni"
        << "UPDATE %1 SET Cassa = 7"
        << "il campo Cassa vale 7, che non è il numero di una cassa (1, 2, 3, 4 o 9)."
        << "UPDATE %1 SET cassa = 7"
        << "il campo Cassa vale 7, che non è il numero di una cassa (1, 2, 3, 4 o 9)."
        << "Cassa 7, NumeroRegistrazione 1, DataRegistrazione 10/12/2001, Riga 1";
    QTest::newRow("NUL in a description")
        << "Movimenti"
        << "UPDATE %1 SET DescrizioneOperazione = 'GIRO' || char(0) || 'X'"
        << "il campo DescrizioneOperazione contiene il carattere NUL (codice 0)."
        << "UPDATE %1 SET descrizioneoperazione = 'GIRO' || chr(0) || 'X'"
        << "" << kKey;
    QTest::newRow("invalid UTF-8")
        << "Colonne"
        << "UPDATE %1 SET DescrizioneOperazione = CAST(x'4749ff524f' AS TEXT)"
        << "il campo DescrizioneOperazione contiene byte che non sono testo UTF-8 valido."
        << "UPDATE %1 SET descrizioneoperazione = convert_from('\\x4749ff524f'::bytea, 'UTF8')"
        << "" << kLine;
    QTest::newRow("NULL key")
        << "Titoli"
        << "UPDATE %1 SET NumeroRegistrazione = NULL"
        << "il campo NumeroRegistrazione è vuoto, ma fa parte della chiave."
        << "UPDATE %1 SET numeroregistrazione = NULL"
        << "il campo NumeroRegistrazione è vuoto, ma fa parte della chiave."
        << "Cassa 1, NumeroRegistrazione (vuoto), DataRegistrazione 10/12/2001, Riga 1";
    QTest::newRow("1 MB description")
        << "Movimenti"
        << "UPDATE %1 SET DescrizioneOperazione = printf('%.*c', 1048576, 'x')"
        << "il campo DescrizioneOperazione è lungo 1048576 caratteri, oltre i"
        << "UPDATE %1 SET descrizioneoperazione = repeat('x', 1048576)"
        << "" << kKey;
}

// A day archive holding the value: refused before Ledora is touched, naming table, key and
// field, on either engine (the restore into a server checks the unpacked files first).
void TstValueFaults::restoreRefusesBadValues() {
    QFETCH(QString, table);
    QFETCH(QString, onFile);
    QFETCH(QString, problem);
    QFETCH(QString, key);
    Fixture fx;
    fx.loadReferenceData();
    addRegistration();
    store::Connection::closeAll();
    // the agency's lock files exist from the first operation on: made here, so that the
    // fingerprint shows the data alone
    { store::AgencyLock once(QStringLiteral("prova"), store::AgencyLock::Scope::Archive); }
    QTemporaryDir work;
    const QString stage = work.path() + QStringLiteral("/copia");
    QVERIFY(QDir().mkpath(stage));
    store::AliasOps::snapshot(store::kLedora, {}, stage);
    store::Connection::closeAll();
    const QString zip = work.path() + QStringLiteral("/SalvataggiCassa1Giorno10.zip");
    sql(stage + '/' + table + QStringLiteral(".db"), qPrintable(onFile.arg(table)));
    pack(stage, zip);
    if (QTest::currentTestFailed())
        return;

    const QByteArray before = ledoraHash();
    const QByteArray filesBefore = Fixture::onServer() ? QByteArray() : treeHash(fx.ledora());
    const AdminRun r = runAdmin({QStringLiteral("restore"), zip});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("Ripristino rifiutato: ")), qPrintable(r.err));
    const QString where = QStringLiteral("Tabella %1, riga con %2: ").arg(table, key);
    QVERIFY2(r.err.contains(where + problem), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Ledora non è stata modificata.")), qPrintable(r.err));
    QCOMPARE(ledoraHash(), before);
    if (!Fixture::onServer())
        QCOMPARE(treeHash(fx.ledora()), filesBefore);
}

// The value planted in the live archive: check names table, key and field and exits 1; on a
// server a value its column's type refuses is refused when planted.
void TstValueFaults::checkFindsBadValues() {
    QFETCH(QString, table);
    QFETCH(QString, onFile);
    QFETCH(QString, problem);
    QFETCH(QString, onServer);
    QFETCH(QString, problemOnServer);
    QFETCH(QString, key);
    Fixture fx;
    fx.loadReferenceData();
    addRegistration();
    store::Connection::closeAll();
    const AdminRun sound = runAdmin({QStringLiteral("check")});
    QVERIFY2(sound.code == 0, qPrintable(sound.err));

    if (Fixture::onServer()) {
        if (problemOnServer.isEmpty()) {
            const QByteArray before = ledoraHash();
            QVERIFY_THROWS_EXCEPTION(store::StoreError, plant(fx, table, onServer));
            QCOMPARE(ledoraHash(), before);
            return;
        }
        plant(fx, table, onServer);
        problem = problemOnServer;
    } else {
        plant(fx, table, onFile);
    }
    store::Connection::closeAll();
    const AdminRun r = runAdmin({QStringLiteral("check")});
    QCOMPARE(r.code, 1);
    const QString where = QStringLiteral("Tabella Ledora/%1, riga con %2: ").arg(table, key);
    QVERIFY2(r.err.contains(where + problem), qPrintable(r.err));
    QVERIFY2(!r.out.contains(QStringLiteral("Tutte le tabelle sono integre.")), qPrintable(r.out));
}

void TstValueFaults::checkFindsBankLineWithoutAccount_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("field");
    QTest::newRow("blank ABICAB") << "abicab = ''"
                                  << "ABICAB";
    QTest::newRow("NULL ABICAB") << "abicab = NULL"
                                 << "ABICAB";
    QTest::newRow("blank account") << "numerocc = '   '"
                                   << "NumeroCC";
}

// A bank line's Finanziario row without its bank's code or account: named, exit 1; the drawer's
// own pseudo-account row is no bank line.
void TstValueFaults::checkFindsBankLineWithoutAccount() {
    QFETCH(QString, set);
    QFETCH(QString, field);
    Fixture fx;
    fx.loadReferenceData();
    addRegistration();
    plant(fx, QStringLiteral("Finanziario"),
          QStringLiteral("UPDATE %1 SET ") + set + QStringLiteral(" WHERE abicab = '306901600'"));
    store::Connection::closeAll();
    const AdminRun r = runAdmin({QStringLiteral("check")});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("Ledora/Finanziario: la riga 2 della registrazione "
                                           "cassa 1 n. 1 del 10/12/2001 è di una banca ma il "
                                           "campo %1 è vuoto")
                                .arg(field)),
             qPrintable(r.err));
    QCOMPARE(r.err.count(QStringLiteral("è di una banca")), 1);
}

QTEST_MAIN(TstValueFaults)
#include "tst_valuefaults.moc"
