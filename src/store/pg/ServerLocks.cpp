/*
 * Keeps the agency's locks and the open-session registrations of one archive schema in two tables
 * of that schema, every statement going through the caller's PgSession. create() makes the tables,
 * state() tells whether they exist and whether the archive was moved, and markMoved() and
 * movedNote() write and read that note. Locks are row locks taken by tryLock() or lockWithin()
 * inside the caller's transaction, and holder() finds who holds one by matching the row's locker
 * against the server's session list. That works because sessionName() names the session in the
 * four-part form that described() reads back. registerSession() adds this session's row and then
 * checks the sessions' lock row; openSessions() lists other live registrations.
 */
#include "ServerLocks.h"

#include "PgSession.h"
#include "store/AgencyLock.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QTime>

#include <algorithm>

namespace store::pg::ServerLocks {

namespace {

// Table names cannot be bound as parameters, so the statements below format this text into the
// SQL; state() instead binds it as a value for to_regclass to parse.
QString qualified(const QString& schema, const QString& table) {
    return quoteIdent(schema) + '.' + quoteIdent(table);
}

// The seven lock rows that create() inserts: the operation and sessions rows plus five desk rows
// above kDeskKeyBase. A key not listed has no row, so tryLock() and lockWithin() on it find
// nothing and return false.
const int kKeys[] = {kOperationKey,    kSessionsKey,     kDeskKeyBase + 1, kDeskKeyBase + 2,
                     kDeskKeyBase + 3, kDeskKeyBase + 4, kDeskKeyBase + 9};

// A registration whose session still runs: its server process is there, and is the one that
// registered (a process number used again by a later session does not count; where the server
// hides another role's start time, the number alone decides).
const char* const kAlive =
    "EXISTS (SELECT 1 FROM pg_catalog.pg_stat_activity a WHERE a.pid = p.pid AND (a.backend_start "
    "IS NULL OR p.avvio IS NULL OR a.backend_start = p.avvio))";

// Compared with the second field of a session name and with the postazione column, together with
// the process number, to tell this process's own locks and registrations from those of others.
QString workstation() {
    return QSysInfo::machineHostName();
}

// "operation;workstation;process;since" in words, or empty when it is not such a name.
QString described(const QString& name) {
    // Splits on every ';', which is why sessionName() strips ';' from the operation. For example
    // "Ripristino;PC1;4321;10:15" gives «Ripristino» sulla postazione PC1 (processo 4321) dalle
    // 10:15, while the default name "velmora 4321" has one part and gives an empty string.
    const QStringList p = name.split(QLatin1Char(';'));
    if (p.size() != 4)
        return {};
    return QStringLiteral("«%1» sulla postazione %2 (processo %3) dalle %4")
        .arg(p[0], p[1], p[2], p[3]);
}

} // namespace

QString lockTable() {
    return QStringLiteral("velmora_blocchi");
}

QString presenceTable() {
    return QStringLiteral("velmora_presenze");
}

void create(PgSession& s, const QString& schema) {
    const QString locks = qualified(schema, lockTable());
    // IF NOT EXISTS and ON CONFLICT DO NOTHING make the call repeatable: tables and key rows
    // already there are left as they are.
    s.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (chiave integer PRIMARY KEY)").arg(locks));
    QStringList rows;
    for (const int k : kKeys)
        rows << QStringLiteral("(%1)").arg(k);
    s.exec(QStringLiteral("INSERT INTO %1 (chiave) VALUES %2 ON CONFLICT DO NOTHING")
               .arg(locks, rows.join(',')));
    // avvio may be NULL; kAlive then matches a registration on its process number alone.
    s.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (pid integer NOT NULL, avvio timestamp "
                          "with time zone, postazione text NOT NULL, processo bigint NOT NULL, "
                          "programma text NOT NULL, dalle timestamp with time zone NOT NULL)")
               .arg(qualified(schema, presenceTable())));
}

State state(PgSession& s, const QString& schema, const QString& sessionName) {
    Params p{{QStringLiteral("L"), qualified(schema, lockTable())},
             {QStringLiteral("P"), qualified(schema, presenceTable())},
             {QStringLiteral("M"), qualified(schema, movedTable())}};
    // to_regclass gives NULL for a name that does not exist instead of failing, so a schema
    // without the tables answers false rather than throwing. The first value is true only when
    // both the lock table and the presence table exist.
    QString sql = QStringLiteral("SELECT to_regclass(:L) IS NOT NULL AND to_regclass(:P) IS NOT "
                                 "NULL, to_regclass(:M) IS NOT NULL");
    if (!sessionName.isEmpty()) {
        // false makes the name last for the whole session, not just the current transaction, so
        // holder() run by other sessions keeps finding it.
        sql += QStringLiteral(", set_config('application_name', :N, false)");
        p.insert(QStringLiteral("N"), sessionName);
    }
    const Rows r = s.exec(sql, p);
    return {r.rows.value(0).value(0).toBool(), r.rows.value(0).value(1).toBool()};
}

bool present(PgSession& s, const QString& schema) {
    return state(s, schema).locks;
}

QString movedTable() {
    return QStringLiteral("velmora_trasferito");
}

void markMoved(PgSession& s, const QString& schema, const QString& whereTo) {
    const QString moved = qualified(schema, movedTable());
    // An empty table list opens a write transaction that locks no tables. The delete and the
    // insert commit together, so after a commit exactly one note row remains.
    s.beginWrite({});
    try {
        s.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (verso text NOT NULL, quando "
                              "timestamp with time zone NOT NULL)")
                   .arg(moved));
        s.exec(QStringLiteral("DELETE FROM %1").arg(moved));
        s.exec(QStringLiteral("INSERT INTO %1 (verso, quando) VALUES (:V, now())").arg(moved),
               {{QStringLiteral("V"), QString(whereTo).simplified()}});
        s.commit();
    } catch (...) {
        // Needed even after a failed statement: the session keeps a failed transaction open,
        // refusing statements, until it is ended this way.
        s.rollback();
        throw;
    }
}

QString movedNote(PgSession& s, const QString& schema, const QString& shownAs) {
    const Rows r = s.exec(QStringLiteral("SELECT verso, to_char(quando, 'DD/MM/YYYY HH24:MI') FROM "
                                         "%1 ORDER BY quando DESC LIMIT 1")
                              .arg(qualified(schema, movedTable())));
    // With no note row both values are empty, so the destination reads "un altro posto" and the
    // time is empty.
    return movedMessage(shownAs,
                        r.rows.value(0).value(0).toString().isEmpty()
                            ? QStringLiteral("un altro posto")
                            : r.rows.value(0).value(0).toString(),
                        r.rows.value(0).value(1).toString());
}

// FOR UPDATE conflicts with any other lock on the row, FOR SHARE only with an exclusive one, so
// shared holders coexist. With SKIP LOCKED a conflict yields no row instead of a wait, and the
// empty result becomes false; a key with no row also gives false.
bool tryLock(PgSession& s, const QString& schema, int key, bool exclusive) {
    // SKIP LOCKED: a row held elsewhere is just not given back, and the transaction goes on
    return !s.exec(QStringLiteral("SELECT chiave FROM %1 WHERE chiave = :K FOR %2 SKIP LOCKED")
                       .arg(qualified(schema, lockTable()),
                            exclusive ? QStringLiteral("UPDATE") : QStringLiteral("SHARE")),
                   {{QStringLiteral("K"), key}})
                .rows.isEmpty();
}

bool lockWithin(PgSession& s, const QString& schema, int key, int waitMs) {
    try {
        // SET LOCAL lasts until the transaction ends, and the value is in milliseconds. max(1,
        // ...) keeps a waitMs of 0 or less from becoming 0, which would disable the time-out and
        // wait without limit.
        s.exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max(1, waitMs)));
        return !s.exec(QStringLiteral("SELECT chiave FROM %1 WHERE chiave = :K FOR UPDATE")
                           .arg(qualified(schema, lockTable())),
                       {{QStringLiteral("K"), key}})
                    .rows.isEmpty();
    } catch (const StoreError&) {
        // Any StoreError counts as not had, not only the time-out; the caller still has to end the
        // failed transaction with rollback().
        return false; // not had in time: the session rolled the transaction back
    }
}

QString holder(PgSession& s, const QString& schema, int key) {
    // A row lock records the locking transaction in the row's xmax, and pg_stat_activity shows
    // each session's transaction as backend_xid, so the join finds the session whose transaction
    // locked the row. Excluding pg_backend_pid() keeps this session's own lock from being
    // reported.
    const Rows r = s.exec(QStringLiteral("SELECT a.application_name FROM %1 b JOIN "
                                         "pg_catalog.pg_stat_activity a ON a.backend_xid = b.xmax "
                                         "WHERE b.chiave = :K AND a.pid <> pg_backend_pid()")
                              .arg(qualified(schema, lockTable())),
                          {{QStringLiteral("K"), key}});
    // No holder, or a holder whose name is not four ';'-separated parts, gives an empty string.
    return described(r.rows.value(0).value(0).toString());
}

QString sessionName(const QString& operation) {
    // Without an operation the name has no ';', so described() and registerSession() treat it as
    // naming no operation.
    if (operation.isEmpty())
        return QStringLiteral("velmora %1").arg(QCoreApplication::applicationPid());
    // For example "Ripristino" on PC1, process 4321, at 10:15 gives "Ripristino;PC1;4321;10:15";
    // left(63) keeps it within the length the server keeps for application_name.
    return QStringLiteral("%1;%2;%3;%4")
        .arg(QString(operation).simplified().remove(QLatin1Char(';')), workstation())
        .arg(QCoreApplication::applicationPid())
        .arg(QTime::currentTime().toString(QStringLiteral("HH:mm")))
        .left(63);
}

QString registerSession(PgSession& s, const QString& schema, const QString& program) {
    const QString presence = qualified(schema, presenceTable());
    // The DELETE also drops any earlier row of this same server process. The INSERT stores the
    // process number with its backend start time, so kAlive can later tell this registration from
    // a later session that reuses the number.
    try {
        // the rows of sessions that ended go with it
        s.exec(QStringLiteral("WITH gone AS (DELETE FROM %1 p WHERE p.pid = pg_backend_pid() OR "
                              "NOT (%2)) INSERT INTO %1 (pid, avvio, postazione, processo, "
                              "programma, dalle) SELECT pid, backend_start, :W, :P, :N, now() FROM "
                              "pg_catalog.pg_stat_activity WHERE pid = pg_backend_pid()")
                   .arg(presence, QString::fromLatin1(kAlive)),
               {{QStringLiteral("W"), workstation()},
                {QStringLiteral("P"), qint64(QCoreApplication::applicationPid())},
                {QStringLiteral("N"), program}});
    } catch (const StoreError&) {
        return {}; // a role that may only read: it writes nothing a restore could meet
    }
    // registered first, then the sessions' row looked at: a restore that locked it before
    // is seen here, one that locks it after sees the registration
    const Rows r = s.exec(QStringLiteral("SELECT a.application_name FROM %1 b JOIN "
                                         "pg_catalog.pg_stat_activity a ON a.backend_xid = b.xmax "
                                         "WHERE b.chiave = :K AND a.pid <> pg_backend_pid()")
                              .arg(qualified(schema, lockTable())),
                          {{QStringLiteral("K"), kSessionsKey}});
    // No row means no other session's transaction holds the sessions' row, so the open goes ahead
    // with the registration in place.
    if (r.rows.isEmpty())
        return {};
    // a lock of this very process (a move or restore opening the archive it holds) is no bar
    const QStringList parts = r.rows.value(0).value(0).toString().split(QLatin1Char(';'));
    // parts[1] and parts[2] are the workstation and process written by sessionName(); matching
    // both means the holder is this very process.
    if (parts.size() == 4 && parts[1] == workstation() &&
        parts[2] == QString::number(QCoreApplication::applicationPid()))
        return {};
    // The registration is taken back before refusing, so the operation holding the archive does
    // not find this session counted as open.
    unregisterSession(s, schema);
    const QString who = described(r.rows.value(0).value(0).toString());
    // A holder whose name is not in sessionName()'s form still refuses the open, with a generic
    // description.
    return who.isEmpty() ? QStringLiteral("un'altra operazione sull'archivio") : who;
}

void unregisterSession(PgSession& s, const QString& schema) {
    try {
        // The row is found by server process number, so only this connection's registration goes.
        s.exec(QStringLiteral("DELETE FROM %1 WHERE pid = pg_backend_pid()")
                   .arg(qualified(schema, presenceTable())));
    } catch (const StoreError&) {
        // a session that ends is not counted anyway
    }
}

// Lists only the rows that kAlive finds live, oldest registration first. Every row of this process
// (same workstation and process number) is left out, whichever connection made it.
QStringList openSessions(PgSession& s, const QString& schema) {
    const Rows r =
        s.exec(QStringLiteral("SELECT programma, postazione, processo, to_char(dalle, "
                              "'DD/MM/YYYY HH24:MI') FROM %1 p WHERE (%2) AND NOT (postazione = "
                              ":W AND processo = :P) ORDER BY dalle, postazione, processo")
                   .arg(qualified(schema, presenceTable()), QString::fromLatin1(kAlive)),
               {{QStringLiteral("W"), workstation()},
                {QStringLiteral("P"), qint64(QCoreApplication::applicationPid())}});
    QStringList out;
    for (const QVariantList& row : r.rows)
        out << QStringLiteral("«%1» sulla postazione %2 (processo %3, dalle %4)")
                   .arg(row.value(0).toString(), row.value(1).toString(), row.value(2).toString(),
                        row.value(3).toString());
    return out;
}

} // namespace store::pg::ServerLocks
