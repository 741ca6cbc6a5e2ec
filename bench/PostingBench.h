/*
 * Lets a posting benchmark produce the same registration two ways and compare them. On the store
 * side, writeReference puts the reference rows in an archive, and fillRegistration then edits the
 * data module's work tables inside one transaction. On the direct side, an ArchiveWriter such as
 * ServerArchive writes the archive rows and moves the header counter in one locked PostgreSQL
 * transaction. RawWorkTables::refill followed by fill rewrites the SQLite work tables in the same
 * way. A failure on the direct side prints the library's message and ends the process with status
 * 1, and dropSchemas removes a run's server schemas when it is done.
 */
#pragma once
// The pieces the posting benchmarks share: the registration the dialogs leave in the work
// tables, the reference rows it needs, the same archive rows written through libpq directly,
// the workstation's work tables written through the sqlite3 library directly, and the removal
// of a run's schemas from the server.
#include "DmGiroContoFinanziario.h"

#include "foundation/Installation.h"
#include "foundation/SampleData.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/ServerTables.h"
#include "store/Table.h"

#include <QDir>
#include <QVector>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace postbench {

// The five column codes in display order: the code at index k gets Visualizzazione k + 1 in the
// reference rows and in refill, so CASS, at index 1, is always the second row.
inline const char* const kColumns[] = {"AGEN", "CASS", "SOSP", "POLI", "VARI"};

// The columns, the reason and the bank the registrations name, in the archive of `alias`.
inline void writeReference(const QString& alias) {
    // Five DsColonne rows follow, one per code with Flag 1 and its display position. Then come the
    // GIRO reason and one Abi row whose ABI and CAB, joined, give the 306901600 that the bank
    // lines carry. The cheques name the same ABI, CAB and bank.
    SampleData::Rows reference;
    for (int k = 0; k < 5; ++k)
        reference.append({"DsColonne",
                          {{"Colonna", kColumns[k]},
                           {"Descrizione", kColumns[k]},
                           {"Visualizzazione", k + 1},
                           {"Flag", 1}}});
    reference.append({"CausaliMastrino", {{"Causale", "GIRO"}, {"Descrizione", "GIRO"}}});
    reference.append(
        {"Abi",
         {{"ABI", "3069"}, {"CAB", "01600"}, {"Banca", "INTESA SANPAOLO"}, {"Filiale", "MILANO"}}});
    SampleData::writeToAlias(alias, reference);
}

// The work tables of registration `i`, as the dialogs leave them: 5 column rows of which 1
// non-zero, a drawer row, 3 bank lines, 4 cheques.
inline void fillRegistration(TDmGiroContoFinanziario& dm, int i) {
    // Every edit below runs inside this transaction over the locale's work tables and becomes
    // visible together at commit().
    store::Transaction tx(store::kLedoraLocale, TDmGiroContoFinanziario::WorkTableNames());
    // The header row is edited in place, not appended, so the work table must already hold the
    // opened registration's header row.
    store::Table& m = *dm.TbMovimentiTmp;
    m.edit();
    m["CausaleMastrino"].setAsString(QStringLiteral("GIRO"));
    m["DescrizioneOperazione"].setAsString(QStringLiteral("GIROCONTO %1").arg(i));
    m.post();
    store::Table& c = *dm.TbColonneTmp;
    // This relies on the column rows standing in Visualizzazione order: first() lands on AGEN, so
    // one next() reaches CASS, the only column given a value, an entry of 400.
    c.first();
    c.next(); // CASS
    c.edit();
    c["ColonnaEntrata"].setAsFloat(400);
    c.post();
    store::Table& d = *dm.TbCassettoTmp;
    // The single drawer row holds 100 in cash and 400 in cheques. The 400 matches the four cheques
    // below and the CASS entry.
    d.open();
    d.append();
    d["Cassa"].setAsInteger(1);
    d["ContanteEuro"].setAsFloat(100);
    d["AssegnoEuro"].setAsFloat(400);
    d.post();
    d.close();
    store::Table& f = *dm.TbFinanziarioTmp;
    f.open();
    // Each of the three bank lines gets -100/3, so together they come to about -100. Their account
    // numbers end in the line index; for k = 2 the account is 000000012342.
    for (int k = 0; k < 3; ++k) {
        f.append();
        f["ABICAB"].setAsString(QStringLiteral("306901600"));
        f["NumeroCC"].setAsString(QStringLiteral("00000001234%1").arg(k));
        f["Ragioneria"].setAsInteger(1);
        f["ContanteEuro"].setAsFloat(-100.0 / 3);
        f.post();
        f.cancel(); // the line appended after each saved one
    }
    f.close();
    store::Table& a = *dm.TbAssegniTmp;
    a.open();
    for (int k = 0; k < 4; ++k) {
        a.append();
        a["ABI"].setAsString(QStringLiteral("3069"));
        a["CAB"].setAsString(QStringLiteral("01600"));
        a["NumeroAssegno"].setAsString(QStringLiteral("%1%2").arg(i).arg(k));
        a["TipoPagamento"].setAsString(QStringLiteral("B"));
        a["DataAssegno"].setAsDate(QDate(2001, 12, 1));
        a["Banca"].setAsString(QStringLiteral("INTESA SANPAOLO"));
        a["ImportoEuro"].setAsFloat(100);
        a["ImportoLire"].setAsFloat(193627);
        a.post();
    }
    a.close();
    tx.commit();
}

// Treats SQLITE_OK, SQLITE_DONE and SQLITE_ROW as success, so both exec and step results can pass
// through it. Any other code ends the process with status 1.
inline void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "Errore di SQLite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

// The archive transaction of one registration (its number given back), written directly.
class ArchiveWriter {
public:
    virtual ~ArchiveWriter() = default;
    // Returns the registration number the archive assigned. In ServerArchive, `i` only feeds the
    // description and the cheque numbers.
    virtual int post(int i) = 0;
};

// Through libpq, on the tables of the Ledora schema `schema` of the server `conninfo`, with
// the locks the store takes for a registration: each registration one transaction, its number
// read and the counter moved under the tables' lock.
class ServerArchive : public ArchiveWriter {
public:
    // Connects once and points search_path at the run's schema, so the table names in post() need
    // no schema prefix. A failed connection ends the process.
    ServerArchive(const QString& conninfo, const QString& schema) {
        c = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(c) != CONNECTION_OK)
            fail("connect");
        exec("SET search_path TO " + schema.toUtf8());
    }
    ~ServerArchive() override { PQfinish(c); }
    ServerArchive(const ServerArchive&) = delete;
    ServerArchive& operator=(const ServerArchive&) = delete;
    // All statements of one registration run between BEGIN and COMMIT. The counter is read and
    // moved only while the locks are held, so two writers never get the same number.
    int post(int i) override {
        exec("BEGIN");
        // The third argument true makes the setting local to this transaction. A lock still held
        // by another writer after 10 s fails the statement, which ends the process, instead of
        // waiting without end.
        exec("SELECT set_config('lock_timeout', '10000ms', true)");
        // SHARE ROW EXCLUSIVE conflicts with itself, so one registration at a time gets past these
        // locks. Every writer takes them in the same order.
        for (const char* t :
             {"assegni", "colonne", "finanziario", "intestazioneagenzia", "movimenti"})
            exec(QByteArray("LOCK TABLE ") + t + " IN SHARE ROW EXCLUSIVE MODE");
        // The next number is the header's counter plus one: with numregcassa1 at 41, the rows
        // below get 42, and the UPDATE at the end leaves the counter at 42.
        const int n =
            QByteArray(value(run("SELECT numregcassa1 FROM intestazioneagenzia", {}))).toInt() + 1;
        const QByteArray num = QByteArray::number(n);
        const QByteArray desc = QStringLiteral("GIROCONTO %1").arg(i).toUtf8();
        run("INSERT INTO movimenti (cassa, numeroregistrazione, dataregistrazione, agente, zona, "
            "causalemastrino, causalec, totaleoperazione, impr, alir, dataoperazione, "
            "oraoperazione, descrizioneoperazione, storno, stornato) VALUES (1, $1, '2001-12-11', "
            "NULL, NULL, 'GIRO', NULL, 400, NULL, NULL, '2001-12-12', '10:30:00', $2, false, "
            "false)",
            {num, desc});
        // One column row, CASS with 400 in and 0 out, as fillRegistration leaves in the work
        // tables.
        run("INSERT INTO colonne (cassa, numeroregistrazione, dataregistrazione, colonna, riga, "
            "polizza, quietanza, descrizioneoperazione, colonnaentrata, colonnauscita, spef, "
            "causalemastrino) VALUES (1, $1, '2001-12-11', 'CASS', 1, '00000000', '0000000000', "
            "$2, 400, 0, NULL, 'GIRO')",
            {num, desc});
        for (int k = 0; k < 4; ++k)
            run("INSERT INTO finanziario (riga, cassa, numeroregistrazione, dataregistrazione, "
                "abicab, numerocc, ragioneria, datavaluta, dataec, causalemastrino, contantelire, "
                "contanteeuro, assegnolire, assegnoeuro) VALUES ($2, 1, $1, '2001-12-11', $3, $4, "
                "1, '2001-12-12', '2001-12-12', 'GIRO', 0, $5, 0, $6)",
                {num, QByteArray::number(k + 1), k == 0 ? "000000001" : "306901600",
                 k == 0 ? "00000000000000000000"
                        : QStringLiteral("00000001234%1").arg(k - 1).toUtf8(),
                 QByteArray::number(k == 0 ? 100 : -100.0 / 3, 'g', 17),
                 QByteArray::number(k == 0 ? 400 : 0)});
        // The cheques are numbered as fillRegistration numbers them, with riga 1 to 4.
        for (int k = 0; k < 4; ++k)
            run("INSERT INTO assegni (cassa, numeroregistrazione, dataregistrazione, abi, cab, "
                "numeroassegno, flagdistinta, tipopagamento, dataassegno, banca, filiale, "
                "importolire, importoeuro, riga) VALUES (1, $1, '2001-12-11', '3069', '01600', $2, "
                "'0', 'B', '2001-12-01', 'INTESA SANPAOLO', 'MILANO', 193627, 100, $3)",
                {num, QStringLiteral("%1%2").arg(i).arg(k).toUtf8(), QByteArray::number(k + 1)});
        // The counter moves in the same transaction as the rows that use it. COMMIT then releases
        // the table locks.
        exec("UPDATE intestazioneagenzia SET numregcassa1 = numregcassa1 + 1");
        exec("COMMIT");
        return n;
    }

private:
    // Exits with status 1 after printing what failed, which is the statement text when exec or run
    // called it, with the connection's last error.
    [[noreturn]] void fail(const char* what) {
        std::fprintf(stderr, "Errore del server (libpq, %s): %s\n", what, PQerrorMessage(c));
        std::exit(1);
    }
    // This is for statements without parameters whose result is not read. The result is freed
    // before the status is checked, and a status other than command-done or rows ends the process.
    void exec(const QByteArray& sql) {
        PGresult* r = PQexec(c, sql.constData());
        const ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(sql.constData());
    }
    // The text of the last single value read. It keeps the bytes alive after the result is freed.
    QByteArray last_;
    // Reads row 0, column 0, copies it into last_ and frees the result. The returned pointer is
    // valid only until the next call.
    const char* value(PGresult* r) {
        last_ = QByteArray(PQgetvalue(r, 0, 0));
        PQclear(r);
        return last_.constData();
    }
    // Parameters are sent as text with server-inferred types, and results come back as text. A
    // command result is freed and gives nullptr; a row result is returned, and the caller frees
    // it.
    PGresult* run(const char* sql, const QVector<QByteArray>& params) {
        QVector<const char*> values;
        for (const QByteArray& p : params)
            values << p.constData();
        PGresult* r =
            PQexecParams(c, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(sql);
        if (st == PGRES_COMMAND_OK) {
            PQclear(r);
            return nullptr;
        }
        return r;
    }
    PGconn* c = nullptr;
};

// The workstation's work tables in the folder `dir`, written through the sqlite3 library:
// fill() leaves in them what the dialogs leave for one registration, refill() empties them
// and opens registration `next` in one transaction, as the posting does after the archives.
class RawWorkTables {
public:
    // Creates each work table's file in `dir`, then opens main.sqlite there as the main database
    // and attaches each file under its own name. As a result, "X.X" addresses table X in X.db.
    explicit RawWorkTables(const QString& dir) : work(TDmGiroContoFinanziario::WorkTableNames()) {
        QDir().mkpath(dir);
        for (const QString& n : work)
            store::TableFiles::create(dir, store::Schema::table(n));
        // Every store connection is closed before this raw connection opens the same files.
        store::Connection::closeAll();
        check(sqlite3_open(QDir(dir).filePath(QStringLiteral("main.sqlite")).toUtf8().constData(),
                           &db),
              db);
        sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
        for (const QString& n : work) {
            const QByteArray sql = QStringLiteral("ATTACH DATABASE '%1' AS %2")
                                       .arg(QDir(dir).filePath(n + QStringLiteral(".db")), n)
                                       .toUtf8();
            exec(sql.constData());
        }
    }
    ~RawWorkTables() { sqlite3_close(db); }
    RawWorkTables(const RawWorkTables&) = delete;
    RawWorkTables& operator=(const RawWorkTables&) = delete;

    // BEGIN IMMEDIATE takes the write lock at the start. The other connections see either the old
    // registration or the new one, never the tables emptied. With next = 7, the header row is (1,
    // 7, '2001-12-11'), and the five column rows carry 7, zero amounts and their code as both
    // Colonna and DsCol.
    void refill(int next) {
        exec("BEGIN IMMEDIATE");
        for (const QString& n : work)
            exec(QStringLiteral("DELETE FROM %1.%1").arg(n).toUtf8().constData());
        exec(QStringLiteral("INSERT INTO MovimentiTmp.MovimentiTmp (Cassa, NumeroRegistrazione, "
                            "DataRegistrazione) VALUES (1, %1, '2001-12-11')")
                 .arg(next)
                 .toUtf8()
                 .constData());
        for (int k = 0; k < 5; ++k)
            exec(QStringLiteral("INSERT INTO ColonneTmp.ColonneTmp (Visualizzazione, Cassa, "
                                "NumeroRegistrazione, DataRegistrazione, Colonna, Polizza, "
                                "Quietanza, DsCol, ColonnaEntrata, ColonnaUscita, SaldoColonna) "
                                "VALUES (%1, 1, %2, '2001-12-11', '%3', '00000000', "
                                "'0000000000', '%3', 0, 0, 0)")
                     .arg(k + 1)
                     .arg(next)
                     .arg(QLatin1String(kColumns[k]))
                     .toUtf8()
                     .constData());
        exec("COMMIT");
    }
    // The two UPDATEs change only rows that refill inserted. Without a refill first, they touch
    // nothing and only the inserted drawer, bank and cheque rows appear.
    void fill() {
        exec("BEGIN IMMEDIATE");
        exec("UPDATE MovimentiTmp.MovimentiTmp SET CausaleMastrino = 'GIRO', "
             "DescrizioneOperazione = 'GIRO'");
        exec("UPDATE ColonneTmp.ColonneTmp SET ColonnaEntrata = 400 WHERE Colonna = 'CASS'");
        exec("INSERT INTO CassettoTmp.CassettoTmp (Riga, Cassa, ContanteEuro, AssegnoEuro) VALUES "
             "(1, 1, 100, 400)");
        for (int k = 0; k < 3; ++k)
            exec(QStringLiteral("INSERT INTO FinanziarioTmp.FinanziarioTmp (Riga, ABICAB, "
                                "NumeroCC, ContanteEuro) VALUES (%1, '306901600', "
                                "'00000001234%1', -33.33)")
                     .arg(k + 1)
                     .toUtf8()
                     .constData());
        for (int k = 0; k < 4; ++k)
            exec(QStringLiteral("INSERT INTO AssegniTmp.AssegniTmp (Riga, ABI, CAB, "
                                "NumeroAssegno, ImportoEuro) VALUES (%1, '3069', '01600', '%1', "
                                "100)")
                     .arg(k + 1)
                     .toUtf8()
                     .constData());
        exec("COMMIT");
    }

private:
    // Runs a statement, or several separated by semicolons, with no callback. Any failure ends the
    // process through check().
    void exec(const char* sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db); }
    const QStringList work;
    sqlite3* db = nullptr;
};

// Drops the Ledora and LedoraStorico schemas of the installations made on `server` with
// these schema prefixes. Leaves the aliases pointing at the last ones.
inline void dropSchemas(const QString& server, const QStringList& prefixes) {
    // Each prefix is handled in turn. Both aliases are re-registered to point at that prefix's
    // schemas on `server` before the drops act through them. An empty list does nothing and leaves
    // the aliases as they were.
    for (const QString& prefix : prefixes) {
        for (const QString& alias : {store::kLedora, store::kLedoraStorico})
            store::AliasRegistry::add(
                alias, QStringLiteral("POSTGRESQL"),
                {QStringLiteral("CONNINFO=") + server,
                 QStringLiteral("SCHEMA=") + Installation::serverSchema(alias, prefix)});
        // The drop goes through the alias, so it reaches only the schemas just registered for this
        // prefix.
        store::ServerTables::drop(store::kLedora);
        store::ServerTables::drop(store::kLedoraStorico);
    }
}

} // namespace postbench
