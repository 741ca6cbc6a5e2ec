/*
 * Gives a keyed cursor over one table, held either in a SQLite table file in a folder or in a
 * PostgreSQL schema. openCursor() binds the cursor to its Connection or ServerSession and reads
 * the table's layout, and later reads and writes go through that binding. Reads work by bounds:
 * the range, the anchor row and a searched key each become a Bound over the index columns plus
 * rowid. boxesFor() splits the rows between two bounds into index-seekable stretches, which read()
 * and count() then run. Writes keep each row as it was read, so an update or delete applies only
 * to an unchanged row. TableFiles creates, removes and copies one table's files in a folder.
 */
#include "Table.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "StoreError.h"
#include "WriteGuard.h"
#include "pg/PgLayout.h"
#include "pg/ServerSession.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <sqlite3.h>

namespace store {

Table::Table(QObject* parent) : Dataset(parent) {}

Table::Table(const QString& alias, const QString& tableName, QObject* parent)
    : Dataset(parent), alias_(alias), name_(tableName) {}

// Naming an alias forgets any folder set directly, and setDirectory() does the reverse.
// directory() and openCursor() use the folder whenever it is not empty.
void Table::setDatabaseName(const QString& alias) {
    alias_ = alias;
    dir_.clear();
}

void Table::setDirectory(const QString& dir) {
    dir_ = dir;
    alias_.clear();
}

void Table::setTableName(const QString& name) {
    if (active())
        throw StoreError(QStringLiteral("Impossibile cambiare tabella mentre è aperta."));
    name_ = name;
}

// A folder set directly wins over the alias; otherwise the registry gives the alias's folder.
QString Table::directory() const {
    return dir_.isEmpty() ? AliasRegistry::directory(alias_) : dir_;
}

// Before openCursor() binds the table, the folder's connection is looked up again on each call.
// Once bound, the table holds only a weak handle, so a connection the registry has closed is
// reported here rather than reopened under an open cursor.
Connection& Table::connection() const {
    if (!bound_)
        return Connection::forDirectory(directory());
    const std::shared_ptr<Connection> c = conn_.lock();
    if (!c)
        throw StoreError(QStringLiteral("La connessione alla cartella della tabella %1 è stata "
                                        "chiusa: la tabella va chiusa e riaperta.")
                             .arg(name_));
    return *c; // the registry still holds it
}

Session& Table::session() const {
    if (onServer())
        return server();
    return connection();
}

// Once bound, the place found at opening decides, whatever the registry says later. Before that
// the registry decides, and a table set by folder alone is never on a server.
bool Table::onServer() const {
    if (bound_)
        return serverPlace_;
    return !alias_.isEmpty() &&
           AliasRegistry::place(alias_).engine == AliasPlace::Engine::PostgreSql;
}

// Works like connection(): looked up through the registry while unbound, and held weakly once
// bound.
pg::ServerSession& Table::server() const {
    if (!bound_)
        return *pg::ServerSession::handleFor(AliasRegistry::place(alias_)).lock();
    const std::shared_ptr<pg::ServerSession> s = server_.lock();
    if (!s)
        throw StoreError(QStringLiteral("La connessione al server della tabella %1 è stata "
                                        "chiusa: la tabella va chiusa e riaperta.")
                             .arg(name_));
    return *s; // the registry still holds it
}

QString Table::column(const QString& field) const {
    // the server folds the names of statements to lower case, and its columns are named so
    return quoteIdent(serverPlace_ ? field.toLower() : field);
}

// On SQLite, IS matches a value and NULL alike. On the server, a NULL value gives "col IS NULL"
// and any other value gives "col = :param", so the same key part is written two ways.
QString Table::sameAs(const QString& col, const QVariant& v, const QString& param) const {
    if (!serverPlace_)
        return col + QStringLiteral(" IS ") + param;
    // an index serves "=" and "IS NULL", not "IS NOT DISTINCT FROM"
    return !v.isValid() || v.isNull() ? col + QStringLiteral(" IS NULL")
                                      : col + QStringLiteral(" = ") + param;
}

// The same name in another case changes nothing. On an open cursor the new index must exist, and
// refresh() then places the cursor on the same row in the new order.
void Table::setIndexName(const QString& name) {
    if (indexName_.compare(name, Qt::CaseInsensitive) == 0)
        return;
    if (active()) {
        checkBrowseMode();
        if (!name.isEmpty() && !def_.findIndex(name))
            throw StoreError(
                QStringLiteral("Indice '%1' inesistente nella tabella %2.").arg(name, name_));
    }
    indexName_ = name;
    if (active())
        refresh();
}

// Gives a named index's fields, or none if the layout lacks that index; with no index named it
// gives the primary key. Every bound and key is built over these fields.
QStringList Table::indexFields() const {
    if (!indexName_.isEmpty()) {
        if (const IndexDef* ix = def_.findIndex(indexName_))
            return ix->fields;
        return {};
    }
    return def_.primaryKey;
}

// rowid closes the order, so every position in it is unique even where the index repeats a key;
// keyOf() appends the rowid in the same place, which keeps bounds and columns aligned.
QStringList Table::keyColumns() const {
    QStringList cols;
    for (const QString& f : indexFields())
        cols << column(f);
    cols << QStringLiteral("rowid");
    return cols;
}

// Throws rather than giving -1, so callers can index fields by the result without checking it.
int Table::fieldPos(const QString& name) const {
    const int i = def_.indexOf(name);
    if (i < 0)
        throw StoreError(QStringLiteral("Campo '%1' non trovato.").arg(name));
    return i;
}

// Both parts are set by openCursor(): the schema the file is attached as, or the server's schema,
// and the table's SQL name.
QString Table::source() const {
    return quoteIdent(schema_) + '.' + quoteIdent(sqlName_);
}

// rowid comes first, then every field in layout order; readRow() and readValues() therefore read
// field i from column i+1.
QString Table::selectList() const {
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef& f : def_.fields)
        cols << column(f.name);
    return cols.join(',');
}

// Asks the server or the folder's connection directly, so it works without an open cursor.
bool Table::exists() const {
    if (onServer())
        return server().hasTable(name_);
    return !connection().resolveTable(name_).isEmpty();
}

namespace {

// What the table file attached as `schema` says of itself, read again only when the file's
// schema has changed since the connection last read it.
const Connection::FileLayout& fileLayout(Connection& c, const QString& schema,
                                         const QString& table) {
    int version = 0;
    {
        Statement st =
            c.prepare(QStringLiteral("PRAGMA %1.schema_version").arg(quoteIdent(schema)));
        if (st.step())
            version = int(st.columnInt(0));
    }
    if (const Connection::FileLayout* known = c.cachedLayout(schema, version))
        return *known;
    Connection::FileLayout out;
    out.version = version;
    TableDef& def = out.def;
    {
        // The first table created in the file, skipping SQLite's own tables, is taken as the
        // table; a file holding none is refused.
        Statement st =
            c.prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' "
                                     "AND name NOT LIKE 'sqlite_%' ORDER BY rowid LIMIT 1")
                          .arg(quoteIdent(schema)));
        if (!st.step())
            throw StoreError(QStringLiteral("La tabella %1 non contiene dati validi.").arg(table));
        def.name = st.column(0).toString();
    }
    QVector<QPair<int, QString>> pk;
    QStringList declared; // the declared type of each field
    {
        Statement st = c.prepare(QStringLiteral("PRAGMA %1.table_info(%2)")
                                     .arg(quoteIdent(schema), quoteIdent(def.name)));
        // In table_info, column 1 holds the field name, column 2 its declared type, and column 5
        // its position in the primary key, 0 for a field outside the key.
        while (st.step()) {
            const QString fname = st.column(1).toString();
            declared << st.column(2).toString();
            def.fields.append(fieldFromDeclaredType(fname, declared.last()));
            const int pkPos = int(st.columnInt(5));
            if (pkPos > 0)
                pk.append({pkPos, fname});
        }
    }
    // Sorting by that position keeps the key's declared order: a key declared (B, A) stays B then
    // A, whatever order the fields come in.
    std::sort(pk.begin(), pk.end());
    for (const auto& p : pk)
        def.primaryKey << p.second;
    QStringList named;
    {
        Statement st = c.prepare(QStringLiteral("PRAGMA %1.index_list(%2)")
                                     .arg(quoteIdent(schema), quoteIdent(def.name)));
        // In index_list, column 1 holds the name, column 2 the unique flag and column 3 the
        // origin. "c" marks an index made by CREATE INDEX, and each one is packed as "name|flag"
        // to be read back below. "pk" marks the index SQLite built for the primary key, which is
        // kept for reading pages.
        while (st.step()) {
            const QString origin = st.column(3).toString();
            if (origin == QLatin1String("c"))
                named << st.column(1).toString() + '|' + QString::number(st.columnInt(2));
            else if (origin == QLatin1String("pk"))
                out.pkIndex = st.column(1).toString();
        }
    }
    // In index_info, column 2 holds each indexed column's name, in key order.
    for (const QString& n : named) {
        IndexDef ix;
        ix.name = n.section('|', 0, 0);
        ix.unique = n.section('|', 1, 1) == QLatin1String("1");
        Statement st = c.prepare(QStringLiteral("PRAGMA %1.index_info(%2)")
                                     .arg(quoteIdent(schema), quoteIdent(ix.name)));
        while (st.step())
            ix.fields << st.column(2).toString();
        def.indexes.append(ix);
    }
    // Files written before single integer keys were declared INT let such a key be SQLite's
    // rowid: they are still read and written, the row's identity following its key.
    if (def.primaryKey.size() == 1) {
        // Only a single key declared exactly INTEGER qualifies; a key declared INT, as ddl()
        // writes it, stays an ordinary column.
        const int k = def.indexOf(def.primaryKey.first());
        if (k >= 0 && def.fields[k].type == FieldType::Integer &&
            declared[k].trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            out.rowidKey = k;
    }
    // The reference returned is the layout now held by the connection's cache, not the local
    // `out`.
    c.cacheLayout(schema, out);
    return *c.cachedLayout(schema, version);
}

} // namespace

// Reads the layout fresh from the server or the file, attaching the file first, without opening
// the cursor.
TableDef Table::layout() const {
    if (onServer())
        return server().layout(name_);
    Connection& c = connection();
    return fileLayout(c, c.attach(name_), name_).def;
}

// Every handle is dropped first, so a failure below leaves the table unbound and its later lookups
// go through the registry again.
void Table::openCursor() {
    if (name_.isEmpty())
        throw StoreError(QStringLiteral("Nome della tabella mancante."));
    bound_ = false;
    conn_.reset();
    server_.reset();
    // where the table is, asked of the registry once: what follows goes through the session
    AliasPlace place;
    if (dir_.isEmpty())
        place = AliasRegistry::place(alias_);
    else
        place.directory = dir_;
    serverPlace_ = place.engine == AliasPlace::Engine::PostgreSql;
    // On the server the session supplies the layout and the table's server name. There is no rowid
    // key and no primary key index to force with INDEXED BY.
    if (serverPlace_) {
        server_ = pg::ServerSession::handleFor(place);
        bound_ = true;
        def_ = layout();
        sqlName_ = pg::PgLayout::serverName(def_.name);
        schema_ = server().schema();
        rowidKey_ = -1;
        pkIndex_.clear();
        if (!indexName_.isEmpty() && !def_.findIndex(indexName_))
            throw StoreError(
                QStringLiteral("Indice '%1' inesistente nella tabella %2.").arg(indexName_, name_));
        defineFields(def_.fields);
        return;
    }
    conn_ = Connection::handleFor(place.directory);
    Connection& c = *conn_.lock();
    bound_ = true;
    // If attaching the file or reading its layout fails, bound_ is cleared again so that
    // connection() never relies on a half-made binding.
    try {
        schema_ = c.attach(name_);
        const Connection::FileLayout& file = fileLayout(c, schema_, name_);
        def_ = file.def;
        rowidKey_ = file.rowidKey;
        // Pages are read through the cursor's own index, whatever a filter would suggest to
        // the planner: a page then never costs a sort of the rows around it.
        pkIndex_ = file.pkIndex;
    } catch (...) {
        bound_ = false;
        throw;
    }
    sqlName_ = def_.name;
    if (!indexName_.isEmpty() && !def_.findIndex(indexName_))
        throw StoreError(
            QStringLiteral("Indice '%1' inesistente nella tabella %2.").arg(indexName_, name_));
    defineFields(def_.fields);
}

// Each page of a table is a statement of its own: a walk that goes on reads twice the rows of
// the page it walked through, from one page up to sixteen, so that a long walk costs few
// statements while a short look still reads one page.
int Table::walkRows(int walked) const {
    // Example with a page of 50: a walk of 10 rows asks for 50, a walk of 300 asks for 600, and a
    // walk of 1000 is capped at 800.
    return std::clamp(walked * 2, pageSize(), pageSize() * 16);
}

// Only the binding goes; layout, range, filter and index name stay for the next opening.
void Table::closeCursor() {
    bound_ = false;
    conn_.reset();
    server_.reset();
}

// ---------------------------------------------------------------- paging

namespace {

bool isNullValue(const QVariant& v) {
    return !v.isValid() || v.isNull();
}

// SQLite's order of stored values: NULL, then numbers, then texts, then blobs.
int storageClass(const QVariant& v) {
    // For example, 3, true and 2.5 are class 1, "abc" and a date are class 2, and a QByteArray is
    // class 3.
    if (isNullValue(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return 1;
    case QMetaType::QByteArray:
        return 3;
    default:
        return 2;
    }
}

bool isReal(const QVariant& v) {
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Two stored values compared as SQLite compares them (texts byte by byte, as BINARY does).
int compareStored(const QVariant& a, const QVariant& b) {
    // Example: 3 and 3.5 are compared as doubles, giving -1. 10 and "9" differ in class, so the
    // number comes first and the result is -1.
    const int ca = storageClass(a), cb = storageClass(b);
    if (ca != cb)
        return ca < cb ? -1 : 1;
    if (ca == 0)
        return 0;
    if (ca == 1) {
        if (!isReal(a) && !isReal(b)) {
            const qlonglong x = a.toLongLong(), y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QByteArray x = ca == 3 ? a.toByteArray() : a.toString().toUtf8();
    const QByteArray y = cb == 3 ? b.toByteArray() : b.toString().toUtf8();
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Compares only the first n values; callers pass the shorter length, so a bound acts as a prefix
// of a key.
int comparePrefix(const QVariantList& a, const QVariantList& b, int n) {
    for (int i = 0; i < n; ++i)
        if (const int c = compareStored(a[i], b[i]))
            return c;
    return 0;
}

} // namespace

// Gives the form a value has in the table and in bound parameters: a date becomes yyyy-MM-dd text
// and a time HH:mm:ss. A boolean becomes 1 or 0 on SQLite and stays a bool on the server. A null
// is a null, except for a String field, where it is "".
QVariant Table::stored(int field, const QVariant& v) const {
    const FieldType type = def_.fields[field].type;
    // an empty text is the empty string, so that a search for "" finds what was posted as ""
    if (isNullValue(v))
        return type == FieldType::String ? QVariant(QString(QLatin1String(""))) : QVariant();
    switch (type) {
    case FieldType::String:
        return v.toString();
    case FieldType::Integer:
    case FieldType::AutoInc:
        return qlonglong(v.toLongLong());
    case FieldType::Float:
        return v.toDouble();
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case FieldType::Time:
        return v.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Boolean:
        if (serverPlace_)
            return v.toBool();
        return qlonglong(v.toBool() ? 1 : 0);
    }
    return v;
}

// Takes the raw value when the row carries one for the field, otherwise the stored form of its
// value, so a row never read still gives a key comparable with the table's.
QVariantList Table::keyOf(const Row& row) const {
    QVariantList key;
    for (const QString& k : indexFields()) {
        const int fp = fieldPos(k);
        key << (fp < row.raw.size() ? row.raw[fp] : stored(fp, row.values.value(fp)));
    }
    key << QVariant(qlonglong(row.rowid));
    return key;
}

// Each value goes through its field's conversion, then stored(), so 5 and "5" give the same bound
// for an integer field. Fewer values than index fields make a prefix bound, and values beyond the
// index's fields are ignored.
Table::Bound Table::rangeBound(const QVariantList& values) const {
    Bound b;
    const QStringList keys = indexFields();
    auto* self = const_cast<Table*>(this);
    for (int i = 0; i < values.size() && i < keys.size(); ++i) {
        const int fp = fieldPos(keys[i]);
        b.values << stored(fp, self->fields(fp).convert(values[i]));
    }
    return b;
}

// Equal on their common columns, a shorter exclusive bound shuts out every row of that
// prefix and a shorter inclusive one lets them all in, so the longer one decides then.
Table::Bound Table::tighterLower(const Bound& a, const Bound& b) {
    // The higher lower bound is tighter. For example, with a = [4] and b = [5], the prefix
    // compares -1, so b is taken. With a = [5] exclusive and b = [5, 100], a is taken because it
    // shuts out every row whose first key part is 5.
    if (!a.set())
        return b;
    if (!b.set())
        return a;
    const int na = int(a.values.size()), nb = int(b.values.size());
    if (const int c = comparePrefix(a.values, b.values, std::min(na, nb)))
        return c > 0 ? a : b;
    if (na != nb) {
        const Bound& shorter = na < nb ? a : b;
        return shorter.inclusive ? (na < nb ? b : a) : shorter;
    }
    return a.inclusive ? b : a;
}

// The lower upper bound is tighter. With equal values and equal lengths, the exclusive one is
// kept, because an inclusive a gives way to b.
Table::Bound Table::tighterUpper(const Bound& a, const Bound& b) {
    if (!a.set())
        return b;
    if (!b.set())
        return a;
    const int na = int(a.values.size()), nb = int(b.values.size());
    if (const int c = comparePrefix(a.values, b.values, std::min(na, nb)))
        return c < 0 ? a : b;
    if (na != nb) {
        const Bound& shorter = na < nb ? a : b;
        return shorter.inclusive ? (na < nb ? b : a) : shorter;
    }
    return a.inclusive ? b : a;
}

// The rows between two bounds, as stretches in the cursor's order: at column p (the columns
// before it fixed), the rows equal to the lower bound's value (deeper bounds apply), those
// strictly between the two values, and those equal to the upper bound's value. NULL comes
// first, as SQLite orders it; every stretch is an index seek.
void Table::boxes(QVector<Box>& out, QVariantList& fixed, const Bound& lo, int loAt,
                  const Bound& hi, int hiAt, bool forward) const {
    // A bound whose values are used up at this depth either shuts out the whole fixed prefix, if
    // exclusive (no box here), or no longer restricts anything, if inclusive.
    bool hasLo = lo.set(), hasHi = hi.set();
    if (hasLo && loAt >= lo.values.size()) {
        if (!lo.inclusive)
            return;
        hasLo = false;
    }
    if (hasHi && hiAt >= hi.values.size()) {
        if (!hi.inclusive)
            return;
        hasHi = false;
    }
    const QStringList cols = keyColumns();
    // `fixed` holds the values chosen for the leading key columns; each becomes an equality term
    // of every box made at this depth.
    const int p = int(fixed.size());
    Box base;
    for (int i = 0; i < p; ++i) {
        base.terms << sameAs(cols[i], fixed[i], QStringLiteral(":_b%1").arg(base.params.size()));
        base.params << fixed[i];
    }
    // With no bound left, or every key column already fixed, the prefix alone makes one box.
    if ((!hasLo && !hasHi) || p >= cols.size()) {
        out << base;
        return;
    }
    const QString& col = cols[p];
    auto with = [&](Box b, const QString& op, const QVariant& v) {
        b.terms << col + ' ' + op + QStringLiteral(" :_b%1").arg(b.params.size());
        b.params << v;
        return b;
    };
    auto withText = [&](Box b, const QString& term) {
        b.terms << col + ' ' + term;
        return b;
    };
    const QVariant l = hasLo ? lo.values[loAt] : QVariant();
    const QVariant h = hasHi ? hi.values[hiAt] : QVariant();
    // Without both bounds, c is taken as -1 so that the strictly-between piece is built. A lower
    // value above the upper value leaves no rows.
    const int c = hasLo && hasHi ? compareStored(l, h) : -1;
    if (c > 0)
        return;
    // pieces in ascending order: 0 equal to the lower value, 1 a box, 2 equal to the upper value
    QVector<QPair<int, Box>> pieces;
    // Example: key columns (A, rowid), with lo = [5] and hi = [9] both inclusive. This gives three
    // boxes: A IS 5 (the recursion finds both bounds used up), then A > 5 AND A < 9, then A IS 9.
    if (hasLo)
        pieces.append({0, Box()});
    // When c == 0 both bounds share this value, so only the piece equal to it is made, and both
    // bounds go one column deeper.
    if (c != 0) {
        // With no lower bound, NULL sorts lowest, so the rows below h are the NULL ones plus those
        // < h. A NULL upper value has nothing strictly below it.
        if (!hasLo) {
            if (!isNullValue(h)) {
                pieces.append({1, withText(base, QStringLiteral("IS NULL"))});
                pieces.append({1, with(base, QStringLiteral("<"), h)});
            }
        } else {
            // Everything above a NULL lower value is simply IS NOT NULL.
            Box b = isNullValue(l) ? withText(base, QStringLiteral("IS NOT NULL"))
                                   : with(base, QStringLiteral(">"), l);
            if (hasHi)
                b = with(b, QStringLiteral("<"), h);
            pieces.append({1, b});
        }
        if (hasHi)
            pieces.append({2, Box()});
    }
    // A backward walk takes the same stretches in reverse order; each stretch's own rows are
    // ordered by boxSql().
    if (!forward)
        std::reverse(pieces.begin(), pieces.end());
    for (const auto& piece : pieces) {
        if (piece.first == 1) {
            out << piece.second;
        } else if (piece.first == 0) {
            // The rows equal to the lower value carry only the lower bound deeper, unless c == 0,
            // when the upper bound goes deeper too. The rows equal to the upper value carry only
            // the upper bound.
            fixed << l;
            boxes(out, fixed, lo, loAt + 1, c == 0 ? hi : Bound(), c == 0 ? hiAt + 1 : 0, forward);
            fixed.removeLast();
        } else {
            fixed << h;
            boxes(out, fixed, Bound(), 0, hi, hiAt + 1, forward);
            fixed.removeLast();
        }
    }
}

QVector<Table::Box> Table::boxesFor(Dir dir, Bound lo, Bound hi) const {
    QVector<Box> out;
    QVariantList fixed;
    boxes(out, fixed, lo, 0, hi, 0, dir == Dir::Forward);
    return out;
}

// `limited` marks a page read. Only then are INDEXED BY, ORDER BY and the :_lim parameter added;
// counts and single-row rereads go without them.
QString Table::boxSql(const QString& what, const Box& b, Dir dir, bool limited) const {
    QStringList terms = b.terms;
    if (filtered_ && !filter_.trimmed().isEmpty())
        terms << '(' + filter_ + ')';
    QString sql = QStringLiteral("SELECT ") + what + QStringLiteral(" FROM ") + source();
    if (limited && !serverPlace_) {
        // On SQLite, the cursor's named index is forced if there is one, else the primary key's
        // index; a table with neither is left to the planner.
        const IndexDef* ix = indexName_.isEmpty() ? nullptr : def_.findIndex(indexName_);
        const QString index = ix ? ix->name : pkIndex_;
        if (!index.isEmpty())
            sql += QStringLiteral(" INDEXED BY ") + quoteIdent(index);
    }
    if (!terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    if (limited) {
        // blanks first, as SQLite orders them
        QStringList order = keyColumns();
        // SQLite puts NULLs first when ascending and last when descending; the server is told the
        // same explicitly, so both engines walk rows in one order.
        const QString suffix =
            dir == Dir::Backward
                ? (serverPlace_ ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" DESC"))
                : (serverPlace_ ? QStringLiteral(" NULLS FIRST") : QString());
        if (!suffix.isEmpty())
            for (QString& o : order)
                o += suffix;
        sql += QStringLiteral(" ORDER BY ") + order.join(',') + QStringLiteral(" LIMIT :_lim");
    }
    return sql;
}

// Box values are named :_b0, :_b1 and so on in list order; filter parameters may be given with or
// without their leading colon.
void Table::bindBox(Statement& st, const Box& b) const {
    for (int i = 0; i < b.params.size(); ++i)
        st.bind(QStringLiteral(":_b%1").arg(i), b.params[i]);
    if (filtered_ && !filter_.trimmed().isEmpty())
        for (auto it = filterParams_.begin(); it != filterParams_.end(); ++it)
            st.bind(it.key().startsWith(':') ? it.key() : ':' + it.key(), it.value());
}

// Gives the same parameters as bindBox(), named without the colon, for the server session.
QHash<QString, QVariant> Table::paramsOf(const Box& b) const {
    QHash<QString, QVariant> p;
    for (int i = 0; i < b.params.size(); ++i)
        p.insert(QStringLiteral("_b%1").arg(i), b.params[i]);
    if (filtered_ && !filter_.trimmed().isEmpty())
        for (auto it = filterParams_.begin(); it != filterParams_.end(); ++it)
            p.insert(it.key().startsWith(':') ? it.key().mid(1) : it.key(), it.value());
    return p;
}

// `reading` chooses the session's read call over its write call, and `affected` receives the count
// of rows changed when it is given. A StoreError from the server gains the table's name.
QVector<QVariantList> Table::onServerRun(const QString& sql, const QHash<QString, QVariant>& params,
                                         qint64* affected, bool reading) const {
    try {
        // every statement of a table's own names that table alone
        const QString table = pg::PgLayout::serverName(name_);
        pg::Rows r =
            reading ? server().read(sql, params, table) : server().write(sql, params, table);
        if (affected)
            *affected = r.affected;
        return std::move(r.rows);
    } catch (const StoreError& e) {
        throw StoreError(e.message() + QStringLiteral("\nTabella: ") + name_);
    }
}

// values[0] is the rowid, then one value per field in selectList() order. Each value is turned
// into its stored form, so the server's dates and times become text as SQLite holds them.
Row Table::readValues(const QVariantList& values) const {
    auto* self = const_cast<Table*>(this);
    const int n = int(def_.fields.size());
    Row r;
    r.rowid = values.value(0).toLongLong();
    r.values.resize(self->fieldCount());
    r.raw.resize(n);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values[i + 1];
        // as the cursor compares and binds values: dates and times as text
        r.raw[i] = isNullValue(v) ? QVariant() : stored(i, v);
        r.values[i] = self->fields(i).convert(r.raw[i]);
    }
    return r;
}

// raw keeps exactly what SQLite returned, for later comparison. A value its field cannot convert
// is reported with the table, the field and the value.
Row Table::readRow(const Statement& st) const {
    auto* self = const_cast<Table*>(this);
    const int n = int(def_.fields.size());
    Row r;
    r.rowid = st.columnInt(0);
    r.values.resize(self->fieldCount());
    r.raw.resize(n);
    for (int i = 0; i < n; ++i) {
        r.raw[i] = st.column(i + 1);
        try {
            r.values[i] = self->fields(i).convert(r.raw[i]);
        } catch (const StoreError&) {
            throw StoreError(
                QStringLiteral("Valore illeggibile nella tabella %1, campo %2: \"%3\".")
                    .arg(name_, def_.fields[i].name, r.raw[i].toString()));
        }
    }
    return r;
}

QVector<Row> Table::read(const QVector<Box>& boxes, Dir dir, int limit) const {
    // A limit of 0 or less, or of 2^30 or more, reads without limit.
    const bool limited = limit > 0 && limit < (1 << 30);
    if (serverPlace_) {
        // One round trip: the stretches as the parts of one statement, each read by its index
        // up to the limit, then put in the cursor's order (stretch by stretch).
        if (boxes.isEmpty())
            return {};
        QHash<QString, QVariant> p = paramsOf(Box()); // the filter's
        // _box carries each stretch's number, so the union can be put back in stretch order, then
        // in key order within each stretch.
        const QString select = QStringLiteral("%1 AS _box, ") + selectList();
        QStringList parts;
        for (int k = 0; k < boxes.size(); ++k) {
            // each stretch's values named apart: ":_b0" of the third is ":_b2_0"
            QString part = boxSql(select.arg(k), boxes[k], dir, true);
            part.replace(QLatin1String(":_b"), QStringLiteral(":_b%1_").arg(k));
            parts << '(' + part + ')';
            for (int i = 0; i < boxes[k].params.size(); ++i)
                p.insert(QStringLiteral("_b%1_%2").arg(k).arg(i), boxes[k].params[i]);
        }
        // A NULL LIMIT means no limit to the server.
        p.insert(QStringLiteral("_lim"), limited ? QVariant(qlonglong(limit)) : QVariant());
        QStringList order{QStringLiteral("_box")};
        for (const QString& c : keyColumns())
            order << c + (dir == Dir::Backward ? QStringLiteral(" DESC NULLS LAST")
                                               : QStringLiteral(" NULLS FIRST"));
        // A single stretch needs no union and no outer ordering.
        const QString sql = boxes.size() == 1
                                ? parts.first()
                                : QStringLiteral("SELECT * FROM (") +
                                      parts.join(QStringLiteral(" UNION ALL ")) +
                                      QStringLiteral(") AS u ORDER BY ") + order.join(',') +
                                      QStringLiteral(" LIMIT :_lim");
        QVector<Row> rows;
        for (const QVariantList& r : onServerRun(sql, p, nullptr, true))
            rows.append(readValues(r.mid(1)));
        return rows;
    }
    // Runs one statement per stretch, in order, each limited to what the page still lacks; -1
    // leaves SQLite's LIMIT unbounded. For example, with a limit of 50, if the first stretch gives
    // 30, the second is asked for 20.
    Connection& c = connection();
    c.attach(name_);
    QVector<Row> rows;
    const QString list = selectList();
    for (const Box& b : boxes) {
        if (limited && rows.size() >= limit)
            break;
        Statement st = c.prepare(boxSql(list, b, dir, true));
        bindBox(st, b);
        st.bind(QStringLiteral(":_lim"), QVariant(qlonglong(limited ? limit - rows.size() : -1)));
        while (st.step())
            rows.append(readRow(st));
    }
    return rows;
}

// The stretches never overlap, so the sum of their counts is the number of rows between the
// bounds. Each count runs without order or limit.
qint64 Table::count(const QVector<Box>& boxes) const {
    if (serverPlace_) {
        qint64 n = 0;
        for (const Box& b : boxes)
            n += onServerRun(boxSql(QStringLiteral("count(*)"), b, Dir::Forward, false),
                             paramsOf(b), nullptr, true)
                     .value(0)
                     .value(0)
                     .toLongLong();
        return n;
    }
    Connection& c = connection();
    c.attach(name_);
    qint64 n = 0;
    for (const Box& b : boxes) {
        Statement st = c.prepare(boxSql(QStringLiteral("count(*)"), b, Dir::Forward, false));
        bindBox(st, b);
        if (st.step())
            n += st.columnInt(0);
    }
    return n;
}

QVector<Row> Table::fetch(Dir dir, const Row* anchor, bool inclusive, int limit) {
    // Inside a read transaction a forward page that came back short is where the cursor ends:
    // the walk does not ask again for the rows past its last one.
    const unsigned long long view = session().readView();
    if (view && view == endView_ && dir == Dir::Forward && anchor && !inclusive &&
        anchor->rowid == endRowid_)
        return {};
    QVector<Row> rows = readFrom(dir, anchor, inclusive, limit);
    endView_ = 0;
    // endView_ remembers the read view and the last rowid of a short forward page; any other fetch
    // clears it.
    if (view && dir == Dir::Forward && !rows.isEmpty() && rows.size() < limit) {
        endView_ = view;
        endRowid_ = rows.last().rowid;
    }
    return rows;
}

// The anchor is the row the page starts from: a forward page narrows the lower bound to it, a
// backward page the upper bound. `inclusive` decides whether the anchor row itself comes back.
QVector<Row> Table::readFrom(Dir dir, const Row* anchor, bool inclusive, int limit) const {
    Bound lo, hi;
    if (ranged_) {
        lo = rangeBound(rangeStart_);
        hi = rangeBound(rangeEnd_);
    }
    if (anchor) {
        Bound a;
        a.values = keyOf(*anchor);
        a.inclusive = inclusive;
        if (dir == Dir::Forward)
            lo = tighterLower(lo, a);
        else
            hi = tighterUpper(hi, a);
    }
    return read(boxesFor(dir, lo, hi), dir, limit);
}

// Compares the row's key with both range bounds as prefixes, both ends counted inside.
bool Table::inRange(const Row& row) const {
    if (!ranged_)
        return true;
    const QVariantList key = keyOf(row);
    const Bound lo = rangeBound(rangeStart_), hi = rangeBound(rangeEnd_);
    return comparePrefix(key, lo.values, int(lo.values.size())) >= 0 &&
           comparePrefix(key, hi.values, int(hi.values.size())) <= 0;
}

// Reads the row again by rowid. It gives false, leaving `row` as it was, when the row is gone or
// now lies outside the range.
bool Table::reread(Row& row) {
    Box b;
    b.terms << QStringLiteral("rowid = :_b0");
    b.params << QVariant(qlonglong(row.rowid));
    if (serverPlace_) {
        const QVector<QVariantList> found =
            onServerRun(boxSql(selectList(), b, Dir::Forward, false), paramsOf(b), nullptr, true);
        if (found.isEmpty())
            return false;
        const Row now = readValues(found.first());
        if (!inRange(now))
            return false;
        row = now;
        return true;
    }
    Connection& c = connection();
    c.attach(name_);
    Statement st = c.prepare(boxSql(selectList(), b, Dir::Forward, false));
    bindBox(st, b);
    if (!st.step())
        return false;
    const Row now = readRow(st);
    if (!inRange(now))
        return false;
    row = now;
    return true;
}

// Stands on the bookmarked row again if it is still there and in range, otherwise on the first
// row.
void Table::refresh() {
    const Bookmark b = bookmark();
    Row r = b.row;
    if (b.valid && reread(r))
        standOn(r);
    else
        loadFirst();
    notify();
}

// Takes between one value and as many values as the index has fields. Inside the range, the key
// serves as both the lower and the upper bound, and the first row between them is the one found.
// The scroll handlers run only when a row is found.
bool Table::findKey(const QVariantList& values) {
    checkBrowseMode();
    const QStringList keys = indexFields();
    if (values.size() > keys.size() || values.isEmpty())
        throw StoreError(
            QStringLiteral("Numero di valori di chiave non valido per la tabella %1.").arg(name_));
    Bound lo, hi;
    if (ranged_) {
        lo = rangeBound(rangeStart_);
        hi = rangeBound(rangeEnd_);
    }
    const Bound key = rangeBound(values);
    const QVector<Row> found =
        read(boxesFor(Dir::Forward, tighterLower(lo, key), tighterUpper(hi, key)), Dir::Forward, 1);
    if (found.isEmpty())
        return false;
    if (BeforeScroll)
        BeforeScroll(*this);
    standOn(found.first());
    if (AfterScroll)
        AfterScroll(*this);
    notify();
    return true;
}

// The values narrow only the lower bound, so the first row from them onward is taken; when there
// is none, the cursor stands on the last row.
void Table::findNearest(const QVariantList& values) {
    checkBrowseMode();
    Bound lo, hi;
    if (ranged_) {
        lo = rangeBound(rangeStart_);
        hi = rangeBound(rangeEnd_);
    }
    const QVector<Row> found =
        read(boxesFor(Dir::Forward, tighterLower(lo, rangeBound(values)), hi), Dir::Forward, 1);
    if (found.isEmpty())
        standOnLast();
    else
        standOn(found.first());
    notify();
}

// The values are kept as given and converted by rangeBound() at each read, so they apply to
// whichever index is current.
void Table::setRange(const QVariantList& start, const QVariantList& end) {
    if (active())
        checkBrowseMode();
    rangeStart_ = start;
    rangeEnd_ = end;
    ranged_ = true;
    if (active()) {
        loadFirst();
        notify();
    }
}

void Table::cancelRange() {
    ranged_ = false;
    rangeStart_.clear();
    rangeEnd_.clear();
    if (active()) {
        checkBrowseMode();
        loadFirst();
        notify();
    }
}

// The condition is SQL, added in brackets to every box's WHERE. Setting it reloads the cursor only
// while filtering is on.
void Table::setFilter(const QString& condition, const QVariantMap& params) {
    filter_ = condition;
    filterParams_ = params;
    if (active() && filtered_) {
        checkBrowseMode();
        loadFirst();
        notify();
    }
}

void Table::setFiltered(bool on) {
    if (filtered_ == on)
        return;
    filtered_ = on;
    if (active()) {
        checkBrowseMode();
        loadFirst();
        notify();
    }
}

// Counts the rows before the current one, within the range, and adds 1: the upper bound is the
// current key, exclusive. Three rows before it give 4.
int Table::recNo() {
    if (!active() || isEmpty())
        return -1;
    const Bookmark b = bookmark();
    Bound lo, hi;
    if (ranged_) {
        lo = rangeBound(rangeStart_);
        hi = rangeBound(rangeEnd_);
    }
    Bound here;
    here.values = keyOf(b.row);
    here.inclusive = false;
    return int(count(boxesFor(Dir::Backward, lo, tighterUpper(hi, here)))) + 1;
}

int Table::recordCount() {
    if (!active())
        throw StoreError(QStringLiteral("Operazione non possibile: la tabella è chiusa."));
    Bound lo, hi;
    if (ranged_) {
        lo = rangeBound(rangeStart_);
        hi = rangeBound(rangeEnd_);
    }
    return int(count(boxesFor(Dir::Forward, lo, hi)));
}

// SQLite lets rows whose key holds a NULL repeat that key; the key promises one row per key,
// blank parts included, so those are looked for before writing.
void Table::checkKeyUnique(const Row& row, qint64 exceptRowid) const {
    if (serverPlace_)
        return; // the server's keys take a blank part as a value: they refuse the row themselves
    QVector<QStringList> keys;
    if (!def_.primaryKey.isEmpty())
        keys << def_.primaryKey;
    for (const IndexDef& ix : def_.indexes)
        if (ix.unique)
            keys << ix.fields;
    Connection& c = connection();
    for (const QStringList& key : keys) {
        bool anyNull = false;
        QStringList terms;
        QVariantList params;
        for (const QString& k : key) {
            const QVariant v = row.raw.value(fieldPos(k));
            anyNull = anyNull || isNullValue(v);
            terms << quoteIdent(k) + QStringLiteral(" IS :_u%1").arg(params.size());
            params << v;
        }
        if (!anyNull)
            continue; // the file's own key refuses a repeated key without blanks
        if (exceptRowid)
            terms << QStringLiteral("rowid <> :_x");
        Statement st =
            c.prepare(QStringLiteral("SELECT 1 FROM ") + source() + QStringLiteral(" WHERE ") +
                      terms.join(QStringLiteral(" AND ")) + QStringLiteral(" LIMIT 1"));
        for (int i = 0; i < params.size(); ++i)
            st.bind(QStringLiteral(":_u%1").arg(i), params[i]);
        if (exceptRowid)
            st.bind(QStringLiteral(":_x"), QVariant(qlonglong(exceptRowid)));
        if (st.step())
            throw StoreError(
                QStringLiteral(
                    "Violazione di chiave: esiste già un record con la stessa chiave.\nTabella: ") +
                name_);
    }
}

// Fills automatic fields left empty, converts every value to its stored form, checks blank key
// parts, then inserts with positional parameters. Afterwards row carries the stored values and its
// new rowid.
void Table::insertRow(Row& row) {
    if (serverPlace_) {
        WriteGuard::check(server(), name_);
        insertOnServer(row);
        return;
    }
    Connection& c = connection();
    WriteGuard::check(c, name_);
    c.attach(name_);
    const int nf = int(def_.fields.size());
    for (int i = 0; i < nf; ++i) {
        if (def_.fields[i].type != FieldType::AutoInc || !row.values[i].isNull())
            continue;
        QVariantList params;
        Statement st = c.prepare(nextNumberSql(i, row, params));
        for (int p = 0; p < params.size(); ++p)
            st.bind(QStringLiteral(":_p%1").arg(p), params[p]);
        st.step();
        row.values[i] = qlonglong(st.columnInt(0));
    }
    QVector<QVariant> raw(nf);
    for (int i = 0; i < nf; ++i)
        raw[i] = stored(i, row.values[i]);
    Row written = row;
    written.raw = raw;
    // The check runs on the stored forms, as the file holds them.
    checkKeyUnique(written, 0);
    QStringList cols, ph;
    for (int i = 0; i < nf; ++i) {
        cols << quoteIdent(def_.fields[i].name);
        ph << QStringLiteral("?%1").arg(i + 1);
    }
    Statement st = c.prepare(QStringLiteral("INSERT INTO ") + source() + " (" + cols.join(',') +
                             ") VALUES (" + ph.join(',') + ')');
    for (int i = 0; i < nf; ++i)
        st.bind(i + 1, raw[i]);
    try {
        st.step();
    } catch (const StoreError& e) {
        throw StoreError(e.message() + QStringLiteral("\nTabella: ") + name_);
    }
    row.raw = raw;
    row.rowid = sqlite3_last_insert_rowid(c.db());
}

// The next number of an automatic field: within the rest of the primary key when it is part of
// it (line numbers of one registration), over the whole table otherwise.
QString Table::nextNumberSql(int field, const Row& row, QVariantList& params) const {
    QStringList terms;
    if (def_.primaryKey.contains(def_.fields[field].name, Qt::CaseInsensitive)) {
        for (const QString& k : def_.primaryKey) {
            if (k.compare(def_.fields[field].name, Qt::CaseInsensitive) == 0)
                continue;
            const int fp = fieldPos(k);
            const QVariant v = stored(fp, row.values[fp]);
            terms << sameAs(column(k), v, QStringLiteral(":_p%1").arg(params.size()));
            params << v;
        }
    }
    QString sql = QStringLiteral("SELECT coalesce(max(%1),0)+1 FROM %2")
                      .arg(column(def_.fields[field].name), source());
    if (!terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
    return sql;
}

// One round trip: an automatic number is taken inside the INSERT, which gives it back.
void Table::insertOnServer(Row& row) {
    const int nf = int(def_.fields.size());
    QVector<QVariant> raw(nf);
    QStringList cols, values, numbered{QStringLiteral("rowid")};
    QVector<int> numberedFields;
    QVariantList numberParams;
    QHash<QString, QVariant> p;
    for (int i = 0; i < nf; ++i) {
        cols << column(def_.fields[i].name);
        if (def_.fields[i].type == FieldType::AutoInc && row.values[i].isNull()) {
            // The subqueries share numberParams, so their :_p names keep counting across fields.
            values << '(' + nextNumberSql(i, row, numberParams) + ')';
            numbered << cols.last();
            numberedFields << i;
            continue;
        }
        raw[i] = stored(i, row.values[i]);
        values << QStringLiteral(":_v%1").arg(i);
        p.insert(QStringLiteral("_v%1").arg(i), raw[i]);
    }
    for (int k = 0; k < numberParams.size(); ++k)
        p.insert(QStringLiteral("_p%1").arg(k), numberParams[k]);
    const QVariantList r = onServerRun(QStringLiteral("INSERT INTO ") + source() + " (" +
                                           cols.join(',') + ") VALUES (" + values.join(',') +
                                           QStringLiteral(") RETURNING ") + numbered.join(','),
                                       p)
                               .value(0);
    for (int k = 0; k < numberedFields.size(); ++k) {
        const int i = numberedFields[k];
        row.values[i] = r.value(k + 1).toLongLong();
        raw[i] = stored(i, row.values[i]);
    }
    row.raw = raw;
    row.rowid = r.value(0).toLongLong();
}

// Only the fields changed since the row was read are written, and only if the row still holds
// what was read: another cursor's post in between is never overwritten.
void Table::updateRow(const Row& old, Row& row) {
    if (serverPlace_)
        WriteGuard::check(server(), name_);
    else
        WriteGuard::check(connection(), name_);
    const int nf = int(def_.fields.size());
    const QVector<QVariant> before = asRead(old);
    QVector<QVariant> raw = before;
    QVector<int> changed;
    for (int i = 0; i < nf; ++i) {
        const QVariant& a = old.values.value(i);
        const QVariant& b = row.values[i];
        if (isNullValue(a) != isNullValue(b) || (!isNullValue(a) && a != b)) {
            changed << i;
            raw[i] = stored(i, b);
        }
    }
    row.rowid = old.rowid;
    if (changed.isEmpty()) {
        row.raw = before;
        return;
    }
    bool keyChanged = false;
    for (int i : changed) {
        const QString& name = def_.fields[i].name;
        keyChanged = keyChanged || def_.primaryKey.contains(name, Qt::CaseInsensitive);
        for (const IndexDef& ix : def_.indexes)
            keyChanged = keyChanged || (ix.unique && ix.fields.contains(name, Qt::CaseInsensitive));
    }
    // Blank key parts are checked only when a primary key or unique index field changed.
    if (keyChanged) {
        Row written = row;
        written.raw = raw;
        checkKeyUnique(written, old.rowid);
    }
    QStringList sets;
    for (int i : changed)
        sets << column(def_.fields[i].name) + QStringLiteral(" = :_v%1").arg(i);
    if (serverPlace_) {
        QHash<QString, QVariant> p = asReadParams(old.rowid, before);
        for (int i : changed)
            p.insert(QStringLiteral("_v%1").arg(i), raw[i]);
        qint64 affected = 0;
        onServerRun(QStringLiteral("UPDATE ") + source() + QStringLiteral(" SET ") +
                        sets.join(',') + QStringLiteral(" WHERE ") + asReadCondition(),
                    p, &affected);
        // No row matched rowid and every field as read, so the row was changed or deleted
        // meanwhile.
        if (affected == 0)
            refuseChangedSinceRead(old.rowid);
        row.raw = raw;
        return;
    }
    Connection& c = connection();
    c.attach(name_);
    Statement st = c.prepare(QStringLiteral("UPDATE ") + source() + QStringLiteral(" SET ") +
                             sets.join(',') + QStringLiteral(" WHERE ") + asReadCondition());
    for (int i : changed)
        st.bind(QStringLiteral(":_v%1").arg(i), raw[i]);
    bindAsRead(st, old.rowid, before);
    try {
        st.step();
    } catch (const StoreError& e) {
        throw StoreError(e.message() + QStringLiteral("\nTabella: ") + name_);
    }
    if (c.changes() == 0)
        refuseChangedSinceRead(old.rowid);
    row.raw = raw;
    // Where the key is SQLite's rowid, changing the key changes the row's identity, so row follows
    // it.
    if (rowidKey_ >= 0 && changed.contains(rowidKey_))
        row.rowid = raw[rowidKey_].toLongLong();
}

// Deletes the row only as it was read: a row another cursor or workstation changed or deleted
// meanwhile is refused as a post of it would be.
void Table::deleteRow(const Row& row) {
    if (serverPlace_) {
        WriteGuard::check(server(), name_);
        qint64 affected = 0;
        onServerRun(QStringLiteral("DELETE FROM ") + source() + QStringLiteral(" WHERE ") +
                        asReadCondition(),
                    asReadParams(row.rowid, asRead(row)), &affected);
        if (affected == 0)
            refuseChangedSinceRead(row.rowid);
        return;
    }
    Connection& c = connection();
    WriteGuard::check(c, name_);
    c.attach(name_);
    Statement st = c.prepare(QStringLiteral("DELETE FROM ") + source() + QStringLiteral(" WHERE ") +
                             asReadCondition());
    bindAsRead(st, row.rowid, asRead(row));
    try {
        st.step();
    } catch (const StoreError& e) {
        throw StoreError(e.message() + QStringLiteral("\nTabella: ") + name_);
    }
    if (c.changes() == 0)
        refuseChangedSinceRead(row.rowid);
}

// Gives the row's raw values when it has one per field; otherwise builds the stored forms from its
// values.
QVector<QVariant> Table::asRead(const Row& row) const {
    const int nf = int(def_.fields.size());
    if (row.raw.size() == nf)
        return row.raw;
    QVector<QVariant> raw(nf);
    for (int i = 0; i < nf; ++i)
        raw[i] = stored(i, row.values.value(i));
    return raw;
}

// Every field is compared, not only the key. IS and IS NOT DISTINCT FROM match NULL to NULL, so a
// field that was blank when read still matches.
QString Table::asReadCondition() const {
    const QString same =
        serverPlace_ ? QStringLiteral(" IS NOT DISTINCT FROM :_o%1") : QStringLiteral(" IS :_o%1");
    QStringList terms{QStringLiteral("rowid = :_r")};
    for (int i = 0; i < def_.fields.size(); ++i)
        terms << column(def_.fields[i].name) + same.arg(i);
    return terms.join(QStringLiteral(" AND "));
}

QHash<QString, QVariant> Table::asReadParams(qint64 rowid, const QVector<QVariant>& raw) const {
    QHash<QString, QVariant> p;
    for (int i = 0; i < raw.size(); ++i)
        p.insert(QStringLiteral("_o%1").arg(i), raw[i]);
    p.insert(QStringLiteral("_r"), qlonglong(rowid));
    return p;
}

void Table::bindAsRead(Statement& st, qint64 rowid, const QVector<QVariant>& raw) const {
    for (int i = 0; i < raw.size(); ++i)
        st.bind(QStringLiteral(":_o%1").arg(i), raw[i]);
    st.bind(QStringLiteral(":_r"), QVariant(qlonglong(rowid)));
}

// Always throws. A row still present under its rowid was changed; a row that is absent was
// deleted.
void Table::refuseChangedSinceRead(qint64 rowid) const {
    bool there = false;
    if (serverPlace_) {
        there = !onServerRun(QStringLiteral("SELECT 1 FROM ") + source() +
                                 QStringLiteral(" WHERE rowid = :_r"),
                             {{QStringLiteral("_r"), qlonglong(rowid)}})
                     .isEmpty();
    } else {
        Statement st = connection().prepare(QStringLiteral("SELECT 1 FROM ") + source() +
                                            QStringLiteral(" WHERE rowid = ?1"));
        st.bind(1, QVariant(qlonglong(rowid)));
        there = st.step();
    }
    if (there)
        throw StoreError(
            QStringLiteral("Il record è stato modificato da un altro utente dopo la lettura: "
                           "le modifiche non sono state salvate.\nTabella: ") +
            name_);
    throw StoreError(QStringLiteral("Il record è stato cancellato da un altro utente.\nTabella: ") +
                     name_);
}

void Table::emptyTable() {
    if (active())
        checkBrowseMode();
    if (onServer()) {
        pg::ServerSession& s = server();
        WriteGuard::check(s, name_);
        onServerRun(QStringLiteral("DELETE FROM ") + s.qualified(name_), {});
        if (active()) {
            loadFirst();
            notify();
        }
        return;
    }
    Connection& c = connection();
    WriteGuard::check(c, name_);
    const QString schema = c.attach(name_);
    // The SQL name in the file may differ in spelling from name_; without an open cursor it is
    // read from the file.
    const QString sqlName = active() ? sqlName_ : fileLayout(c, schema, name_).def.name;
    c.exec(QStringLiteral("DELETE FROM ") + quoteIdent(schema) + '.' + quoteIdent(sqlName));
    if (active()) {
        loadFirst();
        notify();
    }
}

// An open cursor is closed first. The table is named after name_, or after the definition when
// name_ is empty, reduced to its base name.
void Table::createTable(const TableDef& def) {
    if (active())
        close();
    TableDef d = def;
    d.name = Connection::baseName(name_.isEmpty() ? def.name : name_);
    if (onServer())
        server().createTable(d);
    else
        TableFiles::create(directory(), d);
}

void Table::deleteTable() {
    if (active())
        close();
    if (onServer())
        server().dropTable(name_);
    else
        TableFiles::remove(directory(), name_);
}

void Table::appendRow(const QVariantMap& values) {
    append();
    for (auto it = values.begin(); it != values.end(); ++it)
        fieldByName(it.key()).setValue(it.value());
    post();
}

// ---------------------------------------------------------------- TableFiles

namespace TableFiles {

bool exists(const QString& dir, const QString& name) {
    return !Connection::forDirectory(dir).resolveTable(name).isEmpty();
}

// The connection lets go of the table first so that its files can be removed. Every file whose
// stem matches in any case and whose extension is db, px or db-journal is deleted.
void remove(const QString& dir, const QString& name) {
    Connection& c = Connection::forDirectory(dir);
    c.release(name);
    const QString base = Connection::baseName(name);
    QDir d(dir);
    for (const QString& f : d.entryList(QDir::Files)) {
        const int dot = int(f.indexOf('.'));
        const QString stem = dot >= 0 ? f.left(dot) : f;
        if (stem.compare(base, Qt::CaseInsensitive) != 0)
            continue;
        const QString ext = f.mid(dot + 1).toLower();
        if (ext == QLatin1String("db") || ext == QLatin1String("px") ||
            ext == QLatin1String("db-journal"))
            if (!d.remove(f))
                throw StoreError(QStringLiteral("Impossibile cancellare il file %1.")
                                     .arg(d.absoluteFilePath(f)));
    }
}

// Example: a single Integer key Id is written "Id" INT, so it does not become SQLite's rowid. The
// table and its indexes are named by the definition's base name.
QStringList ddl(const TableDef& def) {
    QStringList cols;
    for (const FieldDef& f : def.fields) {
        // a single key declared INTEGER would be SQLite's rowid, and a row's identity would
        // change with its key: INT has the same meaning without that
        const bool soleIntegerKey =
            def.primaryKey.size() == 1 && f.type == FieldType::Integer &&
            def.primaryKey.first().compare(f.name, Qt::CaseInsensitive) == 0;
        cols << quoteIdent(f.name) + ' ' +
                    (soleIntegerKey ? QStringLiteral("INT") : declaredType(f));
    }
    if (!def.primaryKey.isEmpty()) {
        QStringList pk;
        for (const QString& k : def.primaryKey)
            pk << quoteIdent(k);
        cols << QStringLiteral("PRIMARY KEY (") + pk.join(',') + ')';
    }
    QStringList ddl{QStringLiteral("CREATE TABLE ") + quoteIdent(Connection::baseName(def.name)) +
                    " (" + cols.join(QStringLiteral(", ")) + ')'};
    for (const IndexDef& ix : def.indexes) {
        QStringList f;
        for (const QString& k : ix.fields)
            f << quoteIdent(k);
        ddl << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdent(ix.name),
                        quoteIdent(Connection::baseName(def.name)), f.join(','));
    }
    return ddl;
}

// Any earlier files of the table are removed first. The table and its indexes are made in one
// transaction, and on failure the new file is removed.
void create(const QString& dir, const TableDef& def) {
    remove(dir, def.name);
    const QString path =
        QDir(dir).absoluteFilePath(Connection::baseName(def.name) + QStringLiteral(".db"));
    const QStringList ddl = TableFiles::ddl(def);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString err;
    if (rc == SQLITE_OK) {
        const QString script =
            QStringLiteral("BEGIN;") + ddl.join(';') + QStringLiteral(";COMMIT;");
        char* msg = nullptr;
        rc = sqlite3_exec(db, script.toUtf8().constData(), nullptr, nullptr, &msg);
        if (msg)
            err = QString::fromUtf8(msg);
        sqlite3_free(msg);
    } else if (db) {
        err = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        QFile::remove(path);
        throw StoreError(
            QStringLiteral("Impossibile creare la tabella %1 (%2).").arg(def.name, err));
    }
}

// The connection lets go of the table so its files can be read whole. Every file of the stem
// except journals is copied, replacing a file of the same name in toDir.
QStringList copyAll(const QString& fromDir, const QString& baseName, const QString& toDir) {
    QStringList copied;
    const QString base = Connection::baseName(baseName);
    Connection::forDirectory(fromDir).release(base);
    QDir from(fromDir), to(toDir);
    for (const QString& f : from.entryList(QDir::Files)) {
        const int dot = int(f.indexOf('.'));
        const QString stem = dot >= 0 ? f.left(dot) : f;
        if (stem.compare(base, Qt::CaseInsensitive) != 0 || f.endsWith(QLatin1String("-journal")))
            continue;
        const QString target = to.absoluteFilePath(f);
        QFile::remove(target);
        if (!QFile::copy(from.absoluteFilePath(f), target))
            throw StoreError(QStringLiteral("Impossibile copiare il file %1 in %2.").arg(f, toDir));
        copied << f;
    }
    return copied;
}

} // namespace TableFiles

} // namespace store
