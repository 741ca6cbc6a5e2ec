#include "Table.h"

#include "AliasRegistry.h"
#include "Connection.h"
#include "StoreError.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>

namespace store {

Table::Table(QObject* parent) : Dataset(parent) {}

Table::Table(const QString& alias, const QString& tableName, QObject* parent)
    : Dataset(parent), alias_(alias), name_(tableName) {}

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

QString Table::directory() const { return dir_.isEmpty() ? AliasRegistry::directory(alias_) : dir_; }

Connection& Table::connection() const { return conn_ ? *conn_ : Connection::forDirectory(directory()); }

void Table::setIndexName(const QString& name) {
    if (indexName_.compare(name, Qt::CaseInsensitive) == 0)
        return;
    if (active()) {
        checkBrowseMode();
        if (!name.isEmpty() && !def_.findIndex(name))
            throw StoreError(QStringLiteral("Indice '%1' inesistente nella tabella %2.").arg(name, name_));
    }
    indexName_ = name;
    if (active())
        refresh();
}

QStringList Table::indexFields() const {
    if (!indexName_.isEmpty()) {
        if (const IndexDef* ix = def_.findIndex(indexName_))
            return ix->fields;
        return {};
    }
    return def_.primaryKey;
}

QStringList Table::keyColumns() const {
    QStringList cols;
    for (const QString& f : indexFields())
        cols << quoteIdent(f);
    cols << QStringLiteral("rowid");
    return cols;
}

int Table::fieldPos(const QString& name) const {
    const int i = def_.indexOf(name);
    if (i < 0)
        throw StoreError(QStringLiteral("Campo '%1' non trovato.").arg(name));
    return i;
}

QString Table::source() const { return quoteIdent(schema_) + '.' + quoteIdent(sqlName_); }

QString Table::selectList() const {
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef& f : def_.fields)
        cols << quoteIdent(f.name);
    return cols.join(',');
}

bool Table::exists() const { return !connection().resolveTable(name_).isEmpty(); }

TableDef Table::layout() const {
    Connection& c = connection();
    const QString schema = c.attach(name_);
    int version = 0;
    {
        Statement st = c.prepare(QStringLiteral("PRAGMA %1.schema_version").arg(quoteIdent(schema)));
        if (st.step())
            version = int(st.columnInt(0));
    }
    if (const TableDef* known = c.cachedLayout(schema, version))
        return *known;
    TableDef def;
    {
        Statement st = c.prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' "
                                                "AND name NOT LIKE 'sqlite_%' ORDER BY rowid LIMIT 1")
                                     .arg(quoteIdent(schema)));
        if (!st.step())
            throw StoreError(QStringLiteral("La tabella %1 non contiene dati validi.").arg(name_));
        def.name = st.column(0).toString();
    }
    QVector<QPair<int, QString>> pk;
    {
        Statement st = c.prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoteIdent(schema), quoteIdent(def.name)));
        while (st.step()) {
            const QString fname = st.column(1).toString();
            def.fields.append(fieldFromDeclaredType(fname, st.column(2).toString()));
            const int pkPos = int(st.columnInt(5));
            if (pkPos > 0)
                pk.append({pkPos, fname});
        }
    }
    std::sort(pk.begin(), pk.end());
    for (const auto& p : pk)
        def.primaryKey << p.second;
    QStringList named;
    {
        Statement st = c.prepare(QStringLiteral("PRAGMA %1.index_list(%2)").arg(quoteIdent(schema), quoteIdent(def.name)));
        while (st.step())
            if (st.column(3).toString() == QLatin1String("c"))
                named << st.column(1).toString() + '|' + QString::number(st.columnInt(2));
    }
    for (const QString& n : named) {
        IndexDef ix;
        ix.name = n.section('|', 0, 0);
        ix.unique = n.section('|', 1, 1) == QLatin1String("1");
        Statement st = c.prepare(QStringLiteral("PRAGMA %1.index_info(%2)").arg(quoteIdent(schema), quoteIdent(ix.name)));
        while (st.step())
            ix.fields << st.column(2).toString();
        def.indexes.append(ix);
    }
    c.cacheLayout(schema, version, def);
    return def;
}

void Table::openCursor() {
    if (name_.isEmpty())
        throw StoreError(QStringLiteral("Nome della tabella mancante."));
    conn_ = nullptr;
    Connection& c = connection();
    def_ = layout();
    conn_ = &c;
    sqlName_ = def_.name;
    schema_ = connection().attach(name_);
    if (!indexName_.isEmpty() && !def_.findIndex(indexName_))
        throw StoreError(QStringLiteral("Indice '%1' inesistente nella tabella %2.").arg(indexName_, name_));
    defineFields(def_.fields);
}

void Table::closeCursor() { conn_ = nullptr; }

void Table::addBaseConditions(Where& w) const {
    if (ranged_) {
        const QStringList keys = indexFields();
        const int n = int(std::min<qsizetype>(keys.size(), std::max(rangeStart_.size(), rangeEnd_.size())));
        for (int i = 0; i < n; ++i) {
            const QString col = quoteIdent(keys[i]);
            const int fp = fieldPos(keys[i]);
            const Field& f = const_cast<Table*>(this)->fields(fp);
            const QVariant lo = i < rangeStart_.size() ? f.convert(rangeStart_[i]) : QVariant();
            const QVariant hi = i < rangeEnd_.size() ? f.convert(rangeEnd_[i]) : QVariant();
            const QString pl = QStringLiteral(":_rl%1").arg(i), ph = QStringLiteral(":_rh%1").arg(i);
            if (i < rangeStart_.size() && i < rangeEnd_.size() && lo == hi) {
                if (lo.isNull()) {
                    w.terms << col + QStringLiteral(" IS NULL");
                } else {
                    w.terms << col + " = " + pl;
                    w.params[pl] = lo;
                }
                continue;
            }
            // a range on a leading field ends the equality prefix
            if (!lo.isNull()) {
                w.terms << col + " >= " + pl;
                w.params[pl] = lo;
            }
            if (!hi.isNull()) {
                w.terms << col + " <= " + ph;
                w.params[ph] = hi;
            }
            break;
        }
    }
    if (filtered_ && !filter_.trimmed().isEmpty()) {
        w.terms << '(' + filter_ + ')';
        for (auto it = filterParams_.begin(); it != filterParams_.end(); ++it)
            w.params[it.key().startsWith(':') ? it.key() : ':' + it.key()] = it.value();
    }
}

void Table::addKeyset(Where& w, Dir dir, const Row& anchor, bool inclusive) const {
    const QStringList keys = indexFields();
    QStringList cols;
    QVariantList vals;
    for (const QString& k : keys) {
        cols << quoteIdent(k);
        vals << anchor.values.value(fieldPos(k));
    }
    cols << QStringLiteral("rowid");
    vals << QVariant(anchor.rowid);
    const bool forward = dir == Dir::Forward;
    bool anyNull = false;
    for (const QVariant& v : vals)
        anyNull = anyNull || !v.isValid() || v.isNull();
    if (!anyNull) {
        QStringList ph;
        for (int i = 0; i < vals.size(); ++i) {
            const QString p = QStringLiteral(":_k%1").arg(i);
            ph << p;
            w.params[p] = vals[i];
        }
        const QString op = forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
        if (cols.size() == 1)
            w.terms << cols[0] + ' ' + op + ' ' + ph[0];
        else
            w.terms << '(' + cols.join(',') + ") " + op + " (" + ph.join(',') + ')';
        return;
    }
    // NULLs sort first; spell the lexicographic comparison out
    QStringList alternatives;
    QStringList prefix;
    for (int i = 0; i < vals.size(); ++i) {
        const QString p = QStringLiteral(":_k%1").arg(i);
        const bool isNull = !vals[i].isValid() || vals[i].isNull();
        if (!isNull)
            w.params[p] = vals[i];
        QString step;
        if (forward)
            step = isNull ? cols[i] + " IS NOT NULL" : cols[i] + " > " + p;
        else
            step = isNull ? QStringLiteral("0") : '(' + cols[i] + " < " + p + " OR " + cols[i] + " IS NULL)";
        alternatives << '(' + QStringList(prefix + QStringList{step}).join(QStringLiteral(" AND ")) + ')';
        prefix << (isNull ? cols[i] + " IS NULL" : cols[i] + " = " + p);
    }
    if (inclusive)
        alternatives << '(' + prefix.join(QStringLiteral(" AND ")) + ')';
    w.terms << '(' + alternatives.join(QStringLiteral(" OR ")) + ')';
}

QVector<Row> Table::run(const QString& sql, const QVariantMap& params, int limit) const {
    Connection& c = connection();
    c.attach(name_);
    Statement st = c.prepare(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        st.bind(it.key(), it.value());
    QVector<Row> rows;
    const int n = int(def_.fields.size());
    auto* self = const_cast<Table*>(this);
    while ((limit <= 0 || rows.size() < limit) && st.step()) {
        Row r;
        r.rowid = st.columnInt(0);
        r.values.resize(self->fieldCount());
        for (int i = 0; i < n; ++i) {
            const QVariant raw = st.column(i + 1);
            try {
                r.values[i] = self->fields(i).convert(raw);
            } catch (const StoreError&) {
                throw StoreError(QStringLiteral("Valore illeggibile nella tabella %1, campo %2: \"%3\".")
                                     .arg(name_, def_.fields[i].name, raw.toString()));
            }
        }
        rows.append(r);
    }
    return rows;
}

QVector<Row> Table::fetch(Dir dir, const Row* anchor, bool inclusive, int limit) {
    Where w;
    addBaseConditions(w);
    if (anchor)
        addKeyset(w, dir, *anchor, inclusive);
    QStringList order = keyColumns();
    if (dir == Dir::Backward)
        for (QString& o : order)
            o += QStringLiteral(" DESC");
    QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + source();
    if (!w.terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + w.terms.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + order.join(',');
    if (limit > 0 && limit < (1 << 30))
        sql += QStringLiteral(" LIMIT %1").arg(limit);
    return run(sql, w.params, limit);
}

void Table::refresh() {
    const Bookmark b = bookmark();
    resync(b.valid ? &b.row : nullptr, true);
    if (!b.valid)
        loadFirst();
    notify();
}

bool Table::findKey(const QVariantList& values) {
    checkBrowseMode();
    const QStringList keys = indexFields();
    if (values.size() > keys.size() || values.isEmpty())
        throw StoreError(QStringLiteral("Numero di valori di chiave non valido per la tabella %1.").arg(name_));
    Where w;
    addBaseConditions(w);
    for (int i = 0; i < values.size(); ++i) {
        const QVariant v = fields(fieldPos(keys[i])).convert(values[i]);
        const QString p = QStringLiteral(":_f%1").arg(i);
        if (v.isNull()) {
            w.terms << quoteIdent(keys[i]) + QStringLiteral(" IS NULL");
        } else {
            w.terms << quoteIdent(keys[i]) + " = " + p;
            w.params[p] = v;
        }
    }
    const QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + source() +
                        QStringLiteral(" WHERE ") + w.terms.join(QStringLiteral(" AND ")) +
                        QStringLiteral(" ORDER BY ") + keyColumns().join(',') + QStringLiteral(" LIMIT 1");
    const QVector<Row> found = run(sql, w.params, 1);
    if (found.isEmpty())
        return false;
    if (BeforeScroll)
        BeforeScroll(*this);
    resync(&found.first(), true);
    if (AfterScroll)
        AfterScroll(*this);
    notify();
    return true;
}

void Table::findNearest(const QVariantList& values) {
    checkBrowseMode();
    const QStringList keys = indexFields();
    Where w;
    addBaseConditions(w);
    QStringList cols, ph;
    for (int i = 0; i < values.size() && i < keys.size(); ++i) {
        const QString p = QStringLiteral(":_f%1").arg(i);
        cols << quoteIdent(keys[i]);
        ph << p;
        w.params[p] = fields(fieldPos(keys[i])).convert(values[i]);
    }
    if (!cols.isEmpty())
        w.terms << '(' + cols.join(',') + ") >= (" + ph.join(',') + ')';
    QString sql = QStringLiteral("SELECT ") + selectList() + QStringLiteral(" FROM ") + source();
    if (!w.terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + w.terms.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + keyColumns().join(',') + QStringLiteral(" LIMIT 1");
    const QVector<Row> found = run(sql, w.params, 1);
    resync(found.isEmpty() ? nullptr : &found.first(), true);
    notify();
}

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

int Table::recNo() {
    if (!active() || isEmpty())
        return -1;
    const Bookmark b = bookmark();
    Where w;
    addBaseConditions(w);
    addKeyset(w, Dir::Backward, b.row, false);
    Connection& c = connection();
    c.attach(name_);
    Statement st = c.prepare(QStringLiteral("SELECT count(*) FROM ") + source() + QStringLiteral(" WHERE ") +
                             w.terms.join(QStringLiteral(" AND ")));
    for (auto it = w.params.begin(); it != w.params.end(); ++it)
        st.bind(it.key(), it.value());
    st.step();
    return int(st.columnInt(0)) + 1;
}

int Table::recordCount() {
    if (!active())
        throw StoreError(QStringLiteral("Operazione non possibile: la tabella è chiusa."));
    Where w;
    addBaseConditions(w);
    Connection& c = connection();
    c.attach(name_);
    QString sql = QStringLiteral("SELECT count(*) FROM ") + source();
    if (!w.terms.isEmpty())
        sql += QStringLiteral(" WHERE ") + w.terms.join(QStringLiteral(" AND "));
    Statement st = c.prepare(sql);
    for (auto it = w.params.begin(); it != w.params.end(); ++it)
        st.bind(it.key(), it.value());
    st.step();
    return int(st.columnInt(0));
}

void Table::insertRow(Row& row) {
    Connection& c = connection();
    c.attach(name_);
    for (int i = 0; i < def_.fields.size(); ++i) {
        if (def_.fields[i].type != FieldType::AutoInc || !row.values[i].isNull())
            continue;
        // numbered within the rest of the primary key when it is part of it (line numbers of
        // one registration), over the whole table otherwise
        QStringList terms;
        QVariantMap params;
        if (def_.primaryKey.contains(def_.fields[i].name, Qt::CaseInsensitive)) {
            for (const QString& k : def_.primaryKey) {
                if (k.compare(def_.fields[i].name, Qt::CaseInsensitive) == 0)
                    continue;
                const QVariant v = row.values[fieldPos(k)];
                const QString p = QStringLiteral(":_p%1").arg(terms.size());
                if (v.isNull()) {
                    terms << quoteIdent(k) + QStringLiteral(" IS NULL");
                } else {
                    terms << quoteIdent(k) + " = " + p;
                    params[p] = v;
                }
            }
        }
        QString sql = QStringLiteral("SELECT coalesce(max(%1),0)+1 FROM %2").arg(quoteIdent(def_.fields[i].name), source());
        if (!terms.isEmpty())
            sql += QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
        Statement st = c.prepare(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            st.bind(it.key(), it.value());
        st.step();
        row.values[i] = int(st.columnInt(0));
    }
    QStringList cols, ph;
    for (int i = 0; i < def_.fields.size(); ++i) {
        cols << quoteIdent(def_.fields[i].name);
        ph << QStringLiteral("?%1").arg(i + 1);
    }
    Statement st = c.prepare(QStringLiteral("INSERT INTO ") + source() + " (" + cols.join(',') +
                             ") VALUES (" + ph.join(',') + ')');
    for (int i = 0; i < def_.fields.size(); ++i)
        st.bind(i + 1, row.values[i]);
    try {
        st.step();
    } catch (const StoreError& e) {
        throw StoreError(e.message() + QStringLiteral("\nTabella: ") + name_);
    }
    row.rowid = sqlite3_last_insert_rowid(c.db());
}

void Table::updateRow(const Row& old, Row& row) {
    Connection& c = connection();
    c.attach(name_);
    QStringList sets;
    for (int i = 0; i < def_.fields.size(); ++i)
        sets << quoteIdent(def_.fields[i].name) + QStringLiteral(" = ?%1").arg(i + 1);
    const int rid = int(def_.fields.size()) + 1;
    Statement st = c.prepare(QStringLiteral("UPDATE ") + source() + QStringLiteral(" SET ") + sets.join(',') +
                             QStringLiteral(" WHERE rowid = ?%1").arg(rid));
    for (int i = 0; i < def_.fields.size(); ++i)
        st.bind(i + 1, row.values[i]);
    st.bind(rid, QVariant(old.rowid));
    try {
        st.step();
    } catch (const StoreError& e) {
        throw StoreError(e.message() + QStringLiteral("\nTabella: ") + name_);
    }
    if (c.changes() == 0)
        throw StoreError(QStringLiteral("Il record è stato cancellato da un altro utente.\nTabella: ") + name_);
    row.rowid = old.rowid;
}

void Table::deleteRow(const Row& row) {
    Connection& c = connection();
    c.attach(name_);
    Statement st = c.prepare(QStringLiteral("DELETE FROM ") + source() + QStringLiteral(" WHERE rowid = ?1"));
    st.bind(1, QVariant(row.rowid));
    st.step();
}

void Table::emptyTable() {
    if (active())
        checkBrowseMode();
    Connection& c = connection();
    const QString schema = c.attach(name_);
    QString sqlName = sqlName_;
    if (!active()) {
        Statement st = c.prepare(QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type='table' "
                                                "AND name NOT LIKE 'sqlite_%' ORDER BY rowid LIMIT 1")
                                     .arg(quoteIdent(schema)));
        if (st.step())
            sqlName = st.column(0).toString();
    }
    c.exec(QStringLiteral("DELETE FROM ") + quoteIdent(schema) + '.' + quoteIdent(sqlName));
    if (active()) {
        loadFirst();
        notify();
    }
}

void Table::createTable(const TableDef& def) {
    if (active())
        close();
    TableDef d = def;
    d.name = Connection::baseName(name_.isEmpty() ? def.name : name_);
    TableFiles::create(directory(), d);
}

void Table::deleteTable() {
    if (active())
        close();
    TableFiles::remove(directory(), name_);
}

// ---------------------------------------------------------------- TableFiles

namespace TableFiles {

bool exists(const QString& dir, const QString& name) {
    return !Connection::forDirectory(dir).resolveTable(name).isEmpty();
}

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
        if (ext == QLatin1String("db") || ext == QLatin1String("px") || ext == QLatin1String("db-journal"))
            if (!d.remove(f))
                throw StoreError(QStringLiteral("Impossibile cancellare il file %1.").arg(d.absoluteFilePath(f)));
    }
}

void create(const QString& dir, const TableDef& def) {
    remove(dir, def.name);
    const QString path = QDir(dir).absoluteFilePath(Connection::baseName(def.name) + QStringLiteral(".db"));
    QStringList cols;
    for (const FieldDef& f : def.fields)
        cols << quoteIdent(f.name) + ' ' + declaredType(f);
    if (!def.primaryKey.isEmpty()) {
        QStringList pk;
        for (const QString& k : def.primaryKey)
            pk << quoteIdent(k);
        cols << QStringLiteral("PRIMARY KEY (") + pk.join(',') + ')';
    }
    QStringList ddl{QStringLiteral("CREATE TABLE ") + quoteIdent(Connection::baseName(def.name)) + " (" +
                    cols.join(QStringLiteral(", ")) + ')'};
    for (const IndexDef& ix : def.indexes) {
        QStringList f;
        for (const QString& k : ix.fields)
            f << quoteIdent(k);
        ddl << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(), quoteIdent(ix.name),
                        quoteIdent(Connection::baseName(def.name)), f.join(','));
    }
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString err;
    if (rc == SQLITE_OK) {
        const QString script = QStringLiteral("BEGIN;") + ddl.join(';') + QStringLiteral(";COMMIT;");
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
        throw StoreError(QStringLiteral("Impossibile creare la tabella %1 (%2).").arg(def.name, err));
    }
}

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
