/*
 * Checks a table file from outside, before the store uses it, and returns one Italian message for
 * each problem found. The 100-byte header is read directly first: the SQLite magic, the journal
 * mode and the text encoding. Then the file is opened through ReadOnlyDb with triggers and views
 * disabled, and its sqlite_master rows are read into Object records. Those records are compared
 * with the statements TableFiles::ddl generates for the schema's table, allowing whitespace
 * differences and an older spelling of an integer key, and every object left unmatched is
 * reported. SQLite's integrity check runs only when the structure showed no problem.
 */
#include "TableFileCheck.h"

#include "Connection.h"
#include "Schema.h"
#include "StoreError.h"
#include "Table.h"

#include <QFile>
#include <QFileInfo>
#include <QVector>
#include <sqlite3.h>

namespace store {

namespace {

// One row of sqlite_master: the object's type, its name, the table it belongs to and the SQL that
// created it, which is a null string for indexes SQLite makes on its own.
struct Object {
    QString type, name, table, sql;
};

// The file opened read-only, with nothing of its schema allowed to run.
class ReadOnlyDb {
public:
    // The settings are applied right after opening, so that reading the schema and running the
    // integrity check runs no trigger or view and does not treat schema functions as trusted. When
    // opening fails, they are skipped and ok() reports false.
    explicit ReadOnlyDb(const QString& path) {
        rc_ = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc_ != SQLITE_OK)
            return;
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    }
    ReadOnlyDb(const ReadOnlyDb&) = delete;
    ReadOnlyDb& operator=(const ReadOnlyDb&) = delete;
    // The handle is closed even when opening failed, because SQLite may still hand one back in
    // that case; closing a null handle does nothing.
    ~ReadOnlyDb() { sqlite3_close_v2(db_); }
    bool ok() const { return rc_ == SQLITE_OK; }
    // With a handle, SQLite's last message is shown; without one, only the result code of the open
    // can be described.
    QString error() const {
        return db_ ? QString::fromUtf8(sqlite3_errmsg(db_))
                   : QString::fromUtf8(sqlite3_errstr(rc_));
    }
    // The rows of `sql` as text; false (with error()) when it fails.
    bool rows(const char* sql, QVector<QStringList>* out) {
        // When preparing fails, nothing is appended. Rows read before a failing step stay in out.
        // Only an ending with SQLITE_DONE counts as success.
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &st, nullptr) != SQLITE_OK)
            return false;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            // A NULL column becomes a null QString, so callers can tell it apart from empty text
            // with isNull().
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                row << (sqlite3_column_type(st, i) == SQLITE_NULL
                            ? QString()
                            : QString::fromUtf8(
                                  reinterpret_cast<const char*>(sqlite3_column_text(st, i))));
            out->append(row);
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE;
    }

private:
    sqlite3* db_ = nullptr;
    int rc_ = SQLITE_OK;
};

// Gives the Italian article and noun for an object type, for messages such as «contiene il trigger
// X». An unknown type is written as it stands after «l'oggetto».
QString kindOf(const QString& type) {
    if (type == QLatin1String("table"))
        return QStringLiteral("la tabella");
    if (type == QLatin1String("index"))
        return QStringLiteral("l'indice");
    if (type == QLatin1String("view"))
        return QStringLiteral("la vista");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("il trigger");
    return QStringLiteral("l'oggetto ") + type;
}

// simplified() trims the ends and collapses runs of whitespace, so SQL that differs only in
// spacing or line breaks still matches; letter case and quoting still count.
bool sameSql(const QString& found, const QString& expected) {
    return found.simplified() == expected.simplified();
}

// Where the fields of the file part from the schema's, for the message.
QString fieldDifference(ReadOnlyDb& db, const QString& tableName, const TableDef& def) {
    QVector<QStringList> cols;
    const QByteArray sql = QStringLiteral("SELECT name, type FROM pragma_table_info(%1)")
                               .arg(QStringLiteral("'") +
                                    QString(tableName).replace('\'', QStringLiteral("''")) + '\'')
                               .toUtf8();
    if (!db.rows(sql.constData(), &cols))
        return {};
    // Fields are compared by position, and the first place where the name or declared type differs
    // is reported. A file column declared INT is accepted where the schema declares INTEGER.
    // Example: schema fields A, B against file columns A, C give «campo 2: «C» al posto di B».
    for (int i = 0; i < def.fields.size(); ++i) {
        const FieldDef& f = def.fields[i];
        const QString want = declaredType(f);
        if (i >= cols.size())
            return QStringLiteral("manca il campo %1 %2").arg(f.name, want);
        if (cols[i].value(0) != f.name)
            return QStringLiteral("campo %1: «%2» al posto di %3")
                .arg(i + 1)
                .arg(cols[i].value(0), f.name);
        const QString type = cols[i].value(1);
        if (type != want && !(type == QLatin1String("INT") && want == QLatin1String("INTEGER")))
            return QStringLiteral("campo %1: tipo %2 al posto di %3").arg(f.name, type, want);
    }
    if (cols.size() > def.fields.size())
        return QStringLiteral("campo in più: %1").arg(cols[def.fields.size()].value(0));
    return QStringLiteral("chiave o vincoli diversi");
}

} // namespace

// Each early check returns at once, because the later checks rely on what the earlier ones proved:
// a file that opens, a SQLite header, rollback mode and UTF-8.
QStringList tableFileProblems(const QString& path, const QString& table) {
    const TableDef& def = Schema::table(table);
    const QString file = QFileInfo(path).fileName();
    QStringList problems;
    auto problem = [&](const QString& text) { problems << file + QStringLiteral(": ") + text; };

    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        problem(QStringLiteral("il file non si apre (%1)").arg(f.errorString()));
        return problems;
    }
    // A file shorter than the 100-byte header cannot be a database. The magic string is compared
    // together with its terminating NUL, 16 bytes in all.
    const QByteArray head = f.read(100);
    f.close();
    if (head.size() < 100 || !head.startsWith(QByteArray("SQLite format 3", 16))) {
        problem(QStringLiteral("non è un file di tabella (manca l'intestazione di SQLite)"));
        return problems;
    }
    // bytes 18 and 19: 1 for the rollback journal the store's commits rely on, 2 for WAL
    if (head.at(18) != 1 || head.at(19) != 1) {
        problem(QStringLiteral("il file non è in modalità giornale di rollback, come le tabelle "
                               "della suite (modalità WAL o sconosciuta)"));
        return problems;
    }
    // bytes 56 to 59: the text encoding, 1 for UTF-8 (a connection attaches only its own)
    if (head.mid(56, 4) != QByteArray("\0\0\0\1", 4)) {
        problem(QStringLiteral("il testo del file non è in UTF-8"));
        return problems;
    }

    ReadOnlyDb db(path);
    QVector<QStringList> rows;
    if (!db.ok() || !db.rows("SELECT type, name, tbl_name, sql FROM sqlite_master", &rows)) {
        problem(QStringLiteral("il file è danneggiato o illeggibile (%1)").arg(db.error()));
        return problems;
    }
    QVector<Object> objects;
    for (const QStringList& r : rows)
        objects.append({r.value(0), r.value(1), r.value(2), r.value(3)});

    // the table itself, under its name in any spelling
    const Object* own = nullptr;
    QStringList others;
    // The first table whose name matches in any letter case is taken as the table, and every other
    // table name is collected. When nothing matches, the first collected name is shown as the
    // table found instead.
    for (const Object& o : objects)
        if (o.type == QLatin1String("table")) {
            if (!own && o.name.compare(def.name, Qt::CaseInsensitive) == 0)
                own = &o;
            else
                others << o.name;
        }
    if (!own) {
        problem(others.isEmpty() ? QStringLiteral("non contiene la tabella %1").arg(def.name)
                                 : QStringLiteral("contiene la tabella «%1» invece di %2")
                                       .arg(others.first(), def.name));
        return problems;
    }
    // The expected statements are generated under the name as the file spells it, so a difference
    // only in the letter case of the table name is not reported.
    TableDef named = def;
    named.name = own->name;
    const QStringList ddl = TableFiles::ddl(named);
    // files written before a sole integer key was declared INT declare it INTEGER, and
    // then SQLite keeps no separate index for the key
    QString olderDdl;
    // For a single Integer key, the key column's « INT, » declaration is swapped for « INTEGER, ».
    // That makes the column SQLite's rowid, which is why such files have no automatic key index.
    if (def.primaryKey.size() == 1) {
        const int k = def.indexOf(def.primaryKey.first());
        if (k >= 0 && def.fields[k].type == FieldType::Integer)
            olderDdl = QString(ddl.first())
                           .replace(quoteIdent(def.fields[k].name) + QStringLiteral(" INT, "),
                                    quoteIdent(def.fields[k].name) + QStringLiteral(" INTEGER, "));
    }
    // A structural mismatch adds one message but the checks go on, so index problems and stray
    // objects are reported alongside it.
    const bool older = !olderDdl.isEmpty() && sameSql(own->sql, olderDdl);
    if (!older && !sameSql(own->sql, ddl.first()))
        problem(QStringLiteral("la struttura della tabella non è quella di %1 nella suite (%2)")
                    .arg(def.name, fieldDifference(db, own->name, def)));

    // the indexes of the schema, and SQLite's own one for the primary key
    QVector<const Object*> expected{own};
    // Indexes are looked up by exact name. One counts as the schema's only if it belongs to the
    // table and its SQL matches the statement at the same position after CREATE TABLE. A wrong
    // index found this way still joins expected, so it is reported once and not again as a stray
    // object.
    for (int i = 0; i < def.indexes.size(); ++i) {
        const IndexDef& ix = def.indexes[i];
        const Object* found = nullptr;
        for (const Object& o : objects)
            if (o.type == QLatin1String("index") && o.name == ix.name)
                found = &o;
        if (!found)
            problem(QStringLiteral("manca l'indice %1 della tabella").arg(ix.name));
        else if (found->table != own->name || !sameSql(found->sql, ddl.value(i + 1)))
            problem(QStringLiteral("l'indice %1 non è quello della suite").arg(ix.name));
        if (found)
            expected << found;
    }
    // SQLite names the automatic index of a declared PRIMARY KEY sqlite_autoindex_<table>_1 and
    // stores no SQL for it, so a same-named index with SQL is not accepted. In the older form the
    // key is the rowid and no such index exists.
    if (!def.primaryKey.isEmpty() && !older) {
        const QString keyIndex = QStringLiteral("sqlite_autoindex_%1_1").arg(own->name);
        for (const Object& o : objects)
            if (o.type == QLatin1String("index") && o.name == keyIndex && o.sql.isNull())
                expected << &o;
    }
    // Expected objects are matched by their address within objects, so every sqlite_master row not
    // taken above, such as a trigger, a view or a second table, gets a message.
    for (const Object& o : objects)
        if (!expected.contains(&o))
            problem(QStringLiteral("contiene %1 «%2», che non fa parte della tabella (ammessi "
                                   "solo la tabella e i suoi indici)")
                        .arg(kindOf(o.type), o.name));
    // The integrity check reads the whole file, so it runs only once the structure is known to
    // match.
    if (!problems.isEmpty())
        return problems;

    QVector<QStringList> check;
    // integrity_check(10) stops after ten errors. A sound file gives exactly one row, «ok»;
    // otherwise the text of each row is joined into the message.
    if (!db.rows("PRAGMA integrity_check(10)", &check)) {
        problem(QStringLiteral("il file è danneggiato (%1)").arg(db.error()));
    } else if (check.size() != 1 || check.first().value(0) != QLatin1String("ok")) {
        QStringList what;
        for (const QStringList& r : check)
            what << r.value(0);
        problem(QStringLiteral("il file è danneggiato (%1)").arg(what.join(QStringLiteral("; "))));
    }
    return problems;
}

} // namespace store
