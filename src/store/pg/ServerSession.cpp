/*
 * Wraps one PgSession per server and schema for the store. handleFor() keeps each wrapper in a
 * process-wide registry, and closeAll() drops those holding no caller lock. Construction registers
 * the session in the schema's presence table through ServerLocks, waiting out a restore or move,
 * and the reconnect hook registers again and renews the LISTEN. Transactions nest by a depth
 * counter: only the outermost begin, commit or rollback reaches the server, and an inner rollback
 * marks the whole transaction failed. Inside a transaction read() keeps small answers, which
 * write() and exec() drop, and present_ remembers tables known to exist.
 */
#include "ServerSession.h"

#include "PgLayout.h"
#include "ServerLocks.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <map>

namespace store::pg {

namespace {

// handleFor() hands out only weak handles, so this map owns each session, and erasing an entry
// destroys it once no caller holds a locked handle.
std::map<QString, std::shared_ptr<ServerSession>>& registry() {
    static std::map<QString, std::shared_ptr<ServerSession>> sessions;
    return sessions;
}

} // namespace

std::weak_ptr<ServerSession> ServerSession::handleFor(const AliasPlace& place) {
    // One wrapper per connection string and schema: two archives on one server get separate
    // sessions, while two callers of the same archive share one.
    const QString key = place.conninfo + QLatin1Char('\n') + place.schema;
    auto& reg = registry();
    auto it = reg.find(key);
    if (it != reg.end())
        return it->second;
    // Built before it is stored: if the constructor throws (no connection, an archive held too
    // long, a moved archive) nothing is kept and the next call tries again.
    auto s = std::make_shared<ServerSession>(place.conninfo, place.schema);
    reg.emplace(key, s);
    return s;
}

void ServerSession::closeAll() {
    // a session holding a lock for a caller stays: closing it would let the lock go
    auto& reg = registry();
    for (auto it = reg.begin(); it != reg.end();)
        it = it->second->locksHeld_ > 0 ? std::next(it) : reg.erase(it);
}

ServerSession::ServerSession(const QString& conninfo, const QString& schema)
    : session_(conninfo, PgLayout::serverName(schema)), schema_(PgLayout::serverName(schema)) {
    registerHere();
    // After a reconnect the server process is a new one; the registration row, keyed by process
    // number, and the LISTEN belonged to the lost process, so both are made again.
    session_.setOnReconnect([this] {
        registerHere();
        if (listening_)
            session_.listen(changesChannel());
    });
}

ServerSession::~ServerSession() {
    // the registration goes with the session; one left behind (a crash) counts for nobody once
    // its server process is gone
    if (!registered_ || !session_.connected())
        return;
    try {
        // execUnanswered() does not wait for the answer, so closing costs no round trip, and a
        // failed delete goes unnoticed.
        session_.execUnanswered(
            QStringLiteral("DELETE FROM %1 WHERE pid = pg_backend_pid()")
                .arg(quoteIdent(schema_) + '.' + quoteIdent(ServerLocks::presenceTable())));
    } catch (const StoreError&) {
    }
}

Rows ServerSession::exec(const QString& sql, const Params& params) {
    answers_.clear(); // it may write what the reads kept saw
    return session_.exec(sql, params);
}

Rows ServerSession::write(const QString& sql, const Params& params, const QString& table) {
    // Drops the kept answers of `table` and those kept with no table. For example, a write to
    // "Clienti" drops the answers for "Clienti" and for "" but keeps those for "Fatture".
    for (auto it = answers_.begin(); it != answers_.end();)
        it = it->table == table || it->table.isEmpty() ? answers_.erase(it) : std::next(it);
    return session_.exec(sql, params);
}

Rows ServerSession::read(const QString& sql, const Params& params, const QString& table) {
    // Answers are kept only while a transaction is open and not failed; beginning and ending one
    // clears them.
    if (depth_ == 0 || failed_)
        return session_.exec(sql, params);
    // the statement and its values, each with its type: 1 and "1" are different reads
    QStringList names = params.keys();
    // Sorted so the key does not depend on the QHash's iteration order.
    names.sort();
    QString key = sql;
    for (const QString& n : std::as_const(names)) {
        const QVariant& v = params[n];
        // Each value adds its name, type id and text, so an integer 1 and a string "1" differ by
        // type id. A null writes "\x1e" in place of text, so it differs from an empty string of
        // the same type.
        key += QLatin1Char('\x1f') + n + QLatin1Char('=') + QString::number(v.typeId()) +
               QLatin1Char(':') + (v.isNull() ? QStringLiteral("\x1e") : v.toString());
    }
    const auto kept = answers_.constFind(key);
    if (kept != answers_.constEnd())
        return kept->rows;
    Rows r = session_.exec(sql, params);
    // a page of a cursor or a few rows; a long walk's answers are not worth keeping
    constexpr int kKeptRows = 64, kKeptAnswers = 256;
    // Only results of up to 64 rows are kept. When 256 answers are already kept, the whole cache
    // is emptied rather than one entry evicted, so it never holds more than 256.
    if (r.rows.size() <= kKeptRows) {
        if (answers_.size() >= kKeptAnswers)
            answers_.clear();
        answers_.insert(key, Answer{table, r});
    }
    return r;
}

void ServerSession::registerHere() {
    // The same round trip names the server process with the default session name.
    ServerLocks::State state = ServerLocks::state(session_, schema_, ServerLocks::sessionName({}));
    // a schema not made yet, or made before the suite kept its locks there, registers nobody
    if (state.locks && !state.moved) {
        QString program = QCoreApplication::applicationName();
        if (program.isEmpty())
            program = QStringLiteral("velmora");
        // a restore or a move holds the archive for its whole run: wait for it as for a table
        // lock, then look again at what it left
        const int waitMs = Connection::lockTimeout();
        QString who = ServerLocks::registerSession(session_, schema_, program);
        registered_ = true;
        for (int waited = 0; !who.isEmpty(); waited += 20) {
            if (waited >= waitMs)
                throw StoreError(QStringLiteral("L'archivio %1 sul server %2 non si può aprire "
                                                "ora: è in corso %3. Riprovare al termine.")
                                     .arg(schema_, displayInfo(), who));
            QThread::msleep(20);
            who = ServerLocks::registerSession(session_, schema_, program);
            if (who.isEmpty())
                state = ServerLocks::state(session_, schema_);
        }
    }
    // A moved archive is refused with the note read from the schema it left.
    if (state.moved)
        throw StoreError(ServerLocks::movedNote(
            session_, schema_, QStringLiteral("%1 sul server %2").arg(schema_, displayInfo())));
}

void ServerSession::holdLock(bool held) {
    // Never goes below zero; closeAll() keeps the session while the count is above zero.
    locksHeld_ = std::max(0, locksHeld_ + (held ? 1 : -1));
    session_.holdLocks(held);
}

QString ServerSession::qualified(const QString& name) const {
    return quoteIdent(schema_) + '.' + quoteIdent(PgLayout::serverName(name));
}

bool ServerSession::hasTable(const QString& name) {
    const QString table = PgLayout::serverName(name);
    // Only tables found present are remembered, so a missing one is asked for again on each call
    // and is found once another session makes it.
    if (present_.contains(table))
        return true;
    // relkind 'r' and 'p' are ordinary and partitioned tables; a view or sequence of that name
    // answers false.
    const Rows r = session_.exec(
        QStringLiteral("SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                       "n.oid = c.relnamespace WHERE n.nspname = :Schema AND c.relname = :Table "
                       "AND c.relkind IN ('r', 'p')"),
        {{QStringLiteral("Schema"), schema_}, {QStringLiteral("Table"), table}});
    if (r.rows.isEmpty())
        return false;
    present_.insert(table);
    return true;
}

TableDef ServerSession::layout(const QString& name) {
    if (!hasTable(name))
        throw StoreError(QStringLiteral("Tabella inesistente: %1\nSchema %2 sul server %3")
                             .arg(Connection::baseName(name), schema_, displayInfo()));
    // A table that Schema knows keeps that definition; only other tables are described from the
    // catalogue.
    if (Schema::has(name))
        return Schema::table(name);
    // another table: as the server's catalogue declares it
    TableDef def;
    def.name = Connection::baseName(name);
    const Params table{{QStringLiteral("T"), qualified(name)}};
    const Rows cols = session_.exec(
        QStringLiteral(
            "SELECT attname, format_type(atttypid, atttypmod) FROM pg_catalog.pg_attribute "
            "WHERE attrelid = CAST(:T AS regclass) AND attnum > 0 AND NOT attisdropped "
            "AND attname <> 'rowid' ORDER BY attnum"),
        table);
    for (const QVariantList& c : cols.rows) {
        // format_type spellings are shortened: "character varying(30)" becomes "varchar(30)" and
        // "timestamp without time zone" becomes "timestamp"; the query already left out rowid.
        QString type = c.value(1).toString();
        type.replace(QLatin1String("character varying"), QLatin1String("varchar"));
        type.replace(QLatin1String(" without time zone"), QString());
        def.fields << fieldFromDeclaredType(c.value(0).toString(), type);
    }
    const Rows indexes = session_.exec(
        QStringLiteral(
            "SELECT i.relname, x.indisunique, array_to_string(ARRAY(SELECT a.attname "
            "FROM unnest(x.indkey) WITH ORDINALITY AS k(n, o) JOIN "
            "pg_catalog.pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.n "
            "ORDER BY k.o), ',') FROM pg_catalog.pg_index x JOIN pg_catalog.pg_class i "
            "ON i.oid = x.indexrelid WHERE x.indrelid = CAST(:T AS regclass) ORDER BY 1"),
        table);
    // Only indexes named with the table's server name and "__" are read back. For a table whose
    // server name is "clienti", "clienti__key" gives the primary key and "clienti__nome" an index
    // named "nome" with its uniqueness.
    const QString prefix = PgLayout::serverName(name) + QStringLiteral("__");
    for (const QVariantList& ix : indexes.rows) {
        const QString indexName = ix.value(0).toString();
        if (!indexName.startsWith(prefix))
            continue; // the row identity's own
        QStringList fields = ix.value(2).toString().split(',', Qt::SkipEmptyParts);
        fields.removeAll(QStringLiteral("rowid"));
        const QString rest = indexName.mid(prefix.size());
        if (rest == QLatin1String("key"))
            def.primaryKey = fields;
        else
            def.indexes << IndexDef{rest, fields, ix.value(1).toBool()};
    }
    return def;
}

void ServerSession::createTable(const TableDef& def) {
    // Opens a transaction only when the caller has none; inside the caller's, commit and rollback
    // are left to the caller, so the table lands with the rest of that work.
    const bool own = !inTransaction();
    if (own)
        begin({});
    try {
        session_.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoteIdent(schema_));
        // Statements prepared against the old table are dropped before it is dropped and made
        // anew.
        session_.forgetStatements();
        session_.exec(QStringLiteral("DROP TABLE IF EXISTS ") + qualified(def.name));
        for (const QString& statement : PgLayout::ddl(schema_, def))
            session_.exec(statement);
        if (own)
            commit();
    } catch (...) {
        if (own)
            rollback();
        // After a failure it is unknown which tables exist, so the whole cache goes and hasTable()
        // asks the server again.
        present_.clear();
        throw;
    }
    present_.insert(PgLayout::serverName(def.name));
}

void ServerSession::dropTable(const QString& name) {
    present_.remove(PgLayout::serverName(name));
    session_.forgetStatements();
    session_.exec(QStringLiteral("DROP TABLE IF EXISTS ") + qualified(name));
}

void ServerSession::createSchema(const QVector<TableDef>& defs) {
    PgLayout::create(session_, schema_, defs);
    for (const TableDef& d : defs)
        present_.insert(PgLayout::serverName(d.name));
    registerHere(); // the archive made is open here from now on
}

void ServerSession::forgetTables() {
    present_.clear();
    session_.forgetStatements();
}

void ServerSession::begin(const QStringList& tables) {
    if (inReadTransaction())
        throw StoreError(QStringLiteral("Errore di programma: transazione di scrittura dentro "
                                        "una lettura."));
    // Only the outermost begin locks tables; tables named by an inner begin are not locked.
    if (depth_ > 0) {
        ++depth_;
        return;
    }
    QStringList names;
    for (const QString& t : tables)
        names << schema_ + '.' + PgLayout::serverName(t);
    answers_.clear();
    session_.beginWrite(names);
    // a write of the agency header (a desk's counter or working date) is announced
    notify_ = std::any_of(tables.begin(), tables.end(), [](const QString& t) {
        return t.compare(QLatin1String("IntestazioneAgenzia"), Qt::CaseInsensitive) == 0;
    });
    depth_ = 1;
    failed_ = false;
    reading_ = false;
}

void ServerSession::beginRead(const QStringList&) {
    // Inside any open transaction, a write one included, a read only deepens the count and
    // reading_ stays as it was, so an outer write still commits.
    if (depth_ > 0) {
        ++depth_;
        return;
    }
    // one snapshot of the whole schema: every table is seen as at one moment
    answers_.clear();
    session_.beginRead();
    depth_ = 1;
    failed_ = false;
    reading_ = true;
    startReadView();
}

void ServerSession::commit() {
    if (depth_ == 0)
        return;
    if (--depth_ > 0)
        return;
    answers_.clear();
    if (reading_) {
        reading_ = false;
        session_.rollback(); // a read has nothing to keep
        return;
    }
    // Set by an inner rollback: the outermost commit then rolls back and throws, so the caller
    // learns that nothing was kept.
    if (failed_) {
        failed_ = false;
        session_.rollback();
        throw StoreError(QStringLiteral("Transazione annullata."));
    }
    session_.commit(notify_ ? changesChannel() : QString());
}

QString ServerSession::changesChannel() const {
    return QStringLiteral("velmora_") + schema_;
}

bool ServerSession::headerChanged() {
    // The first call only starts listening and answers false; each later call tells whether a
    // notify has arrived since the previous one.
    if (!listening_) {
        session_.listen(changesChannel());
        listening_ = true;
        return false;
    }
    return session_.notified();
}

void ServerSession::rollback() {
    if (depth_ == 0)
        return;
    if (--depth_ > 0) {
        failed_ = true; // the outermost scope will not commit
        return;
    }
    // The outermost rollback ends the server transaction and clears the failed mark, the read mode
    // and the kept answers.
    failed_ = false;
    reading_ = false;
    answers_.clear();
    session_.rollback();
}

} // namespace store::pg
