#include "PgSession.h"
#include "PgErrors.h"

#include "store/Connection.h"
#include "store/Conninfo.h"
#include "store/StoreError.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cmath>
#include <libpq-fe.h>
#include <limits>

namespace store::pg {

namespace {

// type oids of the server's built-in types (pg_type.dat)
constexpr Oid kBool = 16;
constexpr Oid kBytea = 17;
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kOid = 26;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kDate = 1082;
constexpr Oid kTime = 1083;
constexpr Oid kTimestamp = 1114;
constexpr Oid kTimestampTz = 1184;
constexpr Oid kNumeric = 1700;
constexpr Oid kText = 25;
constexpr Oid kBpchar = 1042;
constexpr Oid kVarchar = 1043;

const char* const kPasswordRefused =
    "La password non va scritta nei parametri di connessione: usare il file .pgpass "
    "(o PGPASSFILE).";

struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool isNameStart(QChar c) {
    return c.isLetter() || c == '_';
}

bool isNameChar(QChar c) {
    return c.isLetterOrNumber() || c == '_';
}

bool isIdentChar(QChar c) {
    return isNameChar(c) || c == '$';
}

// The text of a result value as the QVariant of its column's type.
QVariant valueOf(const PGresult* r, int row, int col) {
    if (PQgetisnull(r, row, col))
        return {};
    const char* s = PQgetvalue(r, row, col);
    const int len = PQgetlength(r, row, col);
    switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return qlonglong(std::strtoll(s, nullptr, 10));
    case kFloat4:
    case kFloat8:
    case kNumeric: {
        const QByteArray t(s, len);
        if (t == "NaN")
            return std::numeric_limits<double>::quiet_NaN();
        if (t == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (t == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        return t.toDouble();
    }
    case kBool:
        return s[0] == 't';
    case kDate:
        return QDate::fromString(QString::fromLatin1(s, len), Qt::ISODate);
    case kTime: {
        // "HH:MM:SS" with an optional fraction of up to six digits
        const QString t = QString::fromLatin1(s, len);
        QTime time(t.mid(0, 2).toInt(), t.mid(3, 2).toInt(), t.mid(6, 2).toInt());
        if (t.size() > 9 && t[8] == '.')
            time = time.addMSecs(t.mid(9, 3).leftJustified(3, '0').toInt());
        return time;
    }
    case kTimestamp:
    case kTimestampTz: {
        QString t = QString::fromLatin1(s, len);
        t.replace(' ', 'T');
        return QDateTime::fromString(t, Qt::ISODateWithMs);
    }
    case kBytea: {
        size_t n = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(s), &n);
        const QByteArray out(reinterpret_cast<const char*>(raw), qsizetype(n));
        PQfreemem(raw);
        return out;
    }
    default:
        return QString::fromUtf8(s, len);
    }
}

Column columnOf(const PGresult* r, int col) {
    Column c;
    c.name = QString::fromUtf8(PQfname(r, col));
    switch (PQftype(r, col)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        c.kind = Column::Kind::Integer;
        break;
    case kFloat4:
    case kFloat8:
    case kNumeric:
        c.kind = Column::Kind::Float;
        break;
    case kBool:
        c.kind = Column::Kind::Boolean;
        break;
    case kDate:
        c.kind = Column::Kind::Date;
        break;
    case kTime:
        c.kind = Column::Kind::Time;
        break;
    case kText:
    case kVarchar:
    case kBpchar:
        c.kind = Column::Kind::Text;
        // varchar(n) and char(n) carry n + 4
        c.width = PQfmod(r, col) > 4 ? PQfmod(r, col) - 4 : 0;
        break;
    default:
        break;
    }
    return c;
}

QVariantList rowOf(const PGresult* r, int row) {
    const int n = PQnfields(r);
    QVariantList out;
    out.reserve(n);
    for (int c = 0; c < n; ++c)
        out << valueOf(r, row, c);
    return out;
}

// Values bound to a statement's parameters, in the form libpq takes them.
struct Bound {
    QVector<QByteArray> text;
    QVector<const char*> values;
    QVector<Oid> types;
    QVector<int> lengths;
    QVector<int> formats;

    void add(const QVariant& v) {
        QByteArray t;
        Oid type = 0; // the server infers it from where the parameter stands
        int format = 0;
        bool null = !v.isValid() || v.isNull();
        if (!null) {
            switch (v.typeId()) {
            case QMetaType::Bool:
                t = v.toBool() ? "t" : "f";
                type = kBool;
                break;
            // an int goes as integer, so that it fits functions taking one (a bigint does
            // not turn into an integer by itself, an integer into a bigint does)
            case QMetaType::Int:
            case QMetaType::Short:
            case QMetaType::UShort:
            case QMetaType::SChar:
            case QMetaType::UChar:
                t = QByteArray::number(v.toLongLong());
                type = kInt4;
                break;
            case QMetaType::UInt:
            case QMetaType::Long:
            case QMetaType::LongLong:
            case QMetaType::ULong:
                t = QByteArray::number(v.toLongLong());
                type = kInt8;
                break;
            case QMetaType::ULongLong:
                t = QByteArray::number(v.toULongLong());
                type = kNumeric;
                break;
            case QMetaType::Double:
            case QMetaType::Float: {
                const double d = v.toDouble();
                if (std::isnan(d))
                    t = "NaN";
                else if (std::isinf(d))
                    t = d > 0 ? "Infinity" : "-Infinity";
                else
                    t = QByteArray::number(d, 'g', 17);
                type = kFloat8;
                break;
            }
            case QMetaType::QDate:
                null = !v.toDate().isValid();
                t = v.toDate().toString(Qt::ISODate).toLatin1();
                type = kDate;
                break;
            case QMetaType::QTime:
                null = !v.toTime().isValid();
                t = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
                type = kTime;
                break;
            case QMetaType::QDateTime:
                null = !v.toDateTime().isValid();
                t = v.toDateTime().toString(Qt::ISODateWithMs).toLatin1();
                type = kTimestamp;
                break;
            case QMetaType::QByteArray:
                t = v.toByteArray();
                type = kBytea;
                format = 1;
                break;
            default:
                t = v.toString().toUtf8();
            }
        }
        text << (null ? QByteArray() : t);
        types << type;
        lengths << int(t.size());
        formats << format;
        values << nullptr;
        nulls << null;
    }
    // the pointers are taken once every value is in place, so that none moves afterwards
    void seal() {
        for (int i = 0; i < text.size(); ++i)
            values[i] = nulls[i] ? nullptr : text[i].constData();
    }
    QVector<bool> nulls;
};

QString firstLine(const char* text) {
    return QString::fromUtf8(text).trimmed().section('\n', 0, 0).trimmed();
}

const QString kFailedTransaction =
    QStringLiteral("La transazione è stata annullata per un errore precedente: nessuna "
                   "istruzione può proseguire in essa.");

} // namespace

struct PgSession::Private {
    enum class Txn { None, Write, Read };

    PGconn* conn = nullptr;
    QString conninfo;
    QString service;
    QString schema;
    Txn txn = Txn::None;
    bool failed = false;
    int cursorSeq = 0;
    int locksHeld = 0;                 // session-level locks whose holders still count on them
    std::function<void()> onReconnect; // what a connection opened again must take back
    bool retake = false;               // onReconnect still to be done
    // Statements prepared on this connection, by their text and their values' types: each is
    // parsed and planned once, then only executed.
    QHash<QByteArray, QByteArray> prepared;
    int preparedSeq = 0;
    // A statement sent whose answer nobody waits for (the end of a read, a lock let go): the
    // answer is read and dropped before the next statement goes out.
    bool unanswered = false;

    ~Private() {
        if (conn)
            PQfinish(conn);
    }

    QString display() const {
        if (!conn || PQstatus(conn) != CONNECTION_OK)
            return Conninfo::forDisplay(conninfo);
        QStringList parts;
        const auto add = [&parts](const char* key, const char* value) {
            if (value && *value)
                parts << QString::fromLatin1(key) + '=' +
                             Conninfo::quoted(QString::fromUtf8(value));
        };
        add("host", PQhost(conn));
        add("port", PQport(conn));
        add("dbname", PQdb(conn));
        add("user", PQuser(conn));
        if (!service.isEmpty())
            parts << QStringLiteral("service=") + Conninfo::quoted(service);
        return parts.join(' ');
    }

    QString lostMessage(const QString& detail) const {
        logServerText(QStringLiteral("Connessione al server %1 perduta").arg(display()), detail);
        return lostConnectionMessage(display());
    }

    void connect() {
        const QByteArray ci = conninfo.toUtf8();
        // the connection string first, then what this code relies on, which overrides it
        const char* keys[] = {"dbname", "client_encoding", nullptr};
        const char* values[] = {ci.constData(), "UTF8", nullptr};
        conn = PQconnectdbParams(keys, values, 1);
        if (!conn)
            throw StoreError(QStringLiteral("Memoria insufficiente per collegarsi al server."));
        if (PQstatus(conn) != CONNECTION_OK) {
            const QString detail = firstLine(PQerrorMessage(conn));
            const QString where = Conninfo::forDisplay(conninfo);
            PQfinish(conn);
            conn = nullptr;
            logServerText(QStringLiteral("Collegamento al server %1").arg(where), detail);
            throw StoreError(connectFailedMessage(where, detail));
        }
        prepareConnection();
    }

    // What every connection (and every reconnection) sets before its first statement.
    void prepareConnection() {
        // notices ("... does not exist, skipping") are no concern of the user's
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        Result r(PQexec(conn, "SET DateStyle TO ISO, YMD"));
        if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
            throw StoreError(lostMessage(firstLine(PQerrorMessage(conn))));
        if (schema.isEmpty())
            return;
        const QByteArray path = quoteIdent(schema).toUtf8();
        const char* values[] = {path.constData()};
        Result s(PQexecParams(conn, "SELECT set_config('search_path', $1, false)", 1, nullptr,
                              values, nullptr, nullptr, 0));
        if (PQresultStatus(s.get()) != PGRES_TUPLES_OK)
            throw StoreError(lostMessage(firstLine(PQerrorMessage(conn))));
    }

    // Before a statement: refused in a failed transaction; a connection lost outside a
    // transaction is opened again.
    void checkUsable() {
        settle();
        if (failed)
            throw StoreError(kFailedTransaction);
        if (PQstatus(conn) == CONNECTION_OK && !retake)
            return;
        if (txn != Txn::None) {
            failed = true;
            throw StoreError(lostMessage({}));
        }
        // the server let the session's locks go with it: a new connection would go on as if
        // their holders still had them
        if (locksHeld > 0)
            throw StoreError(lostMessage({}));
        if (PQstatus(conn) != CONNECTION_OK) {
            PQreset(conn);
            prepared.clear(); // a new connection has none
            if (PQstatus(conn) != CONNECTION_OK)
                throw StoreError(lostMessage(firstLine(PQerrorMessage(conn))));
            prepareConnection();
            retake = bool(onReconnect);
        }
        if (retake) {
            retake = false; // its own statements find the connection ready
            try {
                onReconnect();
            } catch (...) {
                retake = true; // tried again by the next statement
                throw;
            }
        }
    }

    // A failed statement: the transaction it was in is rolled back at once and stays failed
    // until the caller ends it; the error is thrown in the store's words.
    [[noreturn]] void fail(PGresult* res) {
        const QString state =
            res ? QString::fromLatin1(PQresultErrorField(res, PG_DIAG_SQLSTATE)) : QString();
        QString detail =
            res ? QString::fromUtf8(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY)) : QString();
        if (detail.isEmpty())
            detail = firstLine(PQerrorMessage(conn));
        PQclear(res);
        // no answer of the server's (nothing sent or read, or an error libpq made itself, which
        // has no SQLSTATE): the connection failed
        const bool lost = state.isEmpty() || PQstatus(conn) != CONNECTION_OK ||
                          state.startsWith(QLatin1String("08")) ||
                          state.startsWith(QLatin1String("57P0"));
        const bool inError = PQtransactionStatus(conn) == PQTRANS_INERROR;
        if (txn != Txn::None || inError) {
            if (!lost)
                Result(PQexec(conn, "ROLLBACK"));
            if (txn != Txn::None)
                failed = true;
        }
        if (lost)
            throw StoreError(lostMessage(detail));
        logServerText(QStringLiteral("Errore del server %1 (SQLSTATE %2)").arg(display(), state),
                      detail);
        throw StoreError(messageForState(state, detail));
    }

    // The statement prepared on this connection (once) with its values bound in `b`.
    QByteArray prepare(const QString& sql, const Params& params, Bound& b) {
        checkUsable();
        const Rewritten rw = rewrite(sql);
        for (const QString& name : rw.names) {
            auto it = params.constFind(name);
            if (it == params.constEnd()) {
                for (it = params.constBegin(); it != params.constEnd(); ++it)
                    if (it.key().compare(name, Qt::CaseInsensitive) == 0)
                        break;
            }
            if (it == params.constEnd())
                throw StoreError(QStringLiteral("Manca il valore del parametro :%1.").arg(name));
            b.add(it.value());
        }
        b.seal();
        const QByteArray text = rw.sql.toUtf8();
        QByteArray key = text;
        for (Oid t : std::as_const(b.types))
            key += ',' + QByteArray::number(t);
        QByteArray name = prepared.value(key);
        if (name.isEmpty()) {
            name = "velmora_" + QByteArray::number(++preparedSeq);
            PGresult* made = PQprepare(conn, name.constData(), text.constData(),
                                       int(b.types.size()), b.types.data());
            if (PQresultStatus(made) != PGRES_COMMAND_OK)
                fail(made);
            PQclear(made);
            prepared.insert(key, name);
        }
        return name;
    }

    Result run(const QString& sql, const Params& params) {
        Bound b;
        const QByteArray name = prepare(sql, params, b);
        PGresult* res = PQexecPrepared(conn, name.constData(), int(b.values.size()),
                                       b.values.data(), b.lengths.data(), b.formats.data(), 0);
        const ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(res);
        return Result(res);
    }

    // A statement of this code's own, without parameters.
    Result runPlain(const QByteArray& sql) {
        checkUsable();
        PGresult* res = PQexec(conn, sql.constData());
        const ExecStatusType st = PQresultStatus(res);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
            fail(res);
        return Result(res);
    }

    void settle() {
        if (!unanswered)
            return;
        unanswered = false;
        while (PGresult* r = PQgetResult(conn))
            PQclear(r);
    }

    // Sends a statement of this code's own without waiting for its answer; a connection that
    // cannot take it is left for the next statement to find lost.
    void sendOnly(const QByteArray& sql) {
        settle();
        unanswered = PQstatus(conn) == CONNECTION_OK && PQsendQuery(conn, sql.constData()) == 1;
        if (unanswered)
            PQflush(conn); // on its way now, not with the next statement
    }

    void endTransaction() {
        txn = Txn::None;
        failed = false;
    }
};

PgSession::PgSession(const QString& conninfo, const QString& schema)
    : d(std::make_unique<Private>()) {
    d->schema = schema;
    Conninfo::Entries entries;
    QString unreadable;
    if (!Conninfo::parse(conninfo, &entries, &unreadable))
        throw StoreError(QStringLiteral("Parametri di connessione al server non validi."));
    if (Conninfo::holdsSecret(conninfo))
        throw StoreError(QString::fromUtf8(kPasswordRefused));
    for (const auto& e : entries)
        if (e.first == QLatin1String("service"))
            d->service = e.second;
    d->conninfo = conninfo;
    d->connect();
}

PgSession::~PgSession() {
    if (d->conn && d->txn != Private::Txn::None && !d->failed && PQstatus(d->conn) == CONNECTION_OK)
        Result(PQexec(d->conn, "ROLLBACK"));
}

QString PgSession::displayInfo() const {
    return d->display();
}

Rewritten PgSession::rewrite(const QString& sql) {
    Rewritten r;
    QString& out = r.sql;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    const auto at = [&sql, n](qsizetype i) { return i < n ? sql[i] : QChar(); };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == '\'') {
            // a string literal; E'...' takes backslash escapes, '' is a quote in both
            const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') &&
                                 (i < 2 || !isIdentChar(sql[i - 2]));
            qsizetype j = i + 1;
            while (j < n) {
                if (escapes && sql[j] == '\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == '\'') {
                    if (at(j + 1) == '\'') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            j = std::min(j, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == '"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == '"') {
                    if (at(j + 1) == '"') {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            j = std::min(j, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == '-' && at(i + 1) == '-') {
            qsizetype j = sql.indexOf('\n', i);
            j = j < 0 ? n : j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == '/' && at(i + 1) == '*') {
            // comments nest on PostgreSQL
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql[j] == '/' && at(j + 1) == '*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == '*' && at(j + 1) == '/') {
                    j += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            j = std::min(j, n);
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else if (c == '$' && (i == 0 || !isIdentChar(sql[i - 1])) &&
                   (at(i + 1) == '$' || isNameStart(at(i + 1)))) {
            // a dollar-quoted string: $$...$$ or $tag$...$tag$
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            if (at(j) != '$') {
                out += c;
                ++i;
                continue;
            }
            const QString tag = sql.mid(i, j - i + 1);
            const qsizetype close = sql.indexOf(tag, j + 1);
            const qsizetype end = close < 0 ? n : close + tag.size();
            out += QStringView(sql).mid(i, end - i);
            i = end;
        } else if (c == ':' && at(i + 1) == ':') {
            out += QStringLiteral("::"); // a cast
            i += 2;
        } else if (c == ':' && isNameStart(at(i + 1))) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            qsizetype index = r.names.indexOf(name);
            if (index < 0) {
                r.names << name;
                index = r.names.size() - 1;
            }
            out += '$' + QString::number(index + 1);
            i = j;
        } else if (isIdentChar(c)) {
            // a whole word at once, so that a '$' inside a name starts nothing
            qsizetype j = i;
            while (j < n && isIdentChar(sql[j]))
                ++j;
            out += QStringView(sql).mid(i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return r;
}

Rows PgSession::exec(const QString& sql, const Params& params) {
    const Result res = d->run(sql, params);
    Rows out;
    const int cols = PQnfields(res.get());
    for (int c = 0; c < cols; ++c)
        out.columns << QString::fromUtf8(PQfname(res.get(), c));
    const int rows = PQntuples(res.get());
    out.rows.reserve(rows);
    for (int r = 0; r < rows; ++r)
        out.rows << rowOf(res.get(), r);
    out.affected = QByteArray(PQcmdTuples(res.get())).toLongLong();
    return out;
}

// One run of the statement, its rows taken one at a time as the server sends them (libpq's
// single-row mode): one round trip, one snapshot, and memory for one row however many there are.
void PgSession::walk(const QString& sql, const Params& params,
                     const std::function<bool(const QVariantList& row)>& row,
                     QVector<Column>* columns) {
    Bound b;
    const QByteArray name = d->prepare(sql, params, b);
    PGconn* conn = d->conn;
    if (!PQsendQueryPrepared(conn, name.constData(), int(b.values.size()), b.values.data(),
                             b.lengths.data(), b.formats.data(), 0))
        d->fail(nullptr);
    PQsetSingleRowMode(conn);
    // every result is read, also after an error or when the caller stops: the connection is
    // free for the next statement only then
    const auto drain = [conn] {
        while (PGresult* r = PQgetResult(conn))
            PQclear(r);
    };
    bool more = true;
    try {
        while (PGresult* r = PQgetResult(conn)) {
            const ExecStatusType st = PQresultStatus(r);
            if (st != PGRES_SINGLE_TUPLE && st != PGRES_TUPLES_OK) {
                drain();
                d->fail(r); // throws, and frees the result
            }
            const Result res(r);
            if (columns) {
                columns->clear();
                for (int c = 0; c < PQnfields(r); ++c)
                    columns->append(columnOf(r, c));
                columns = nullptr;
            }
            if (st == PGRES_SINGLE_TUPLE && more)
                more = row(rowOf(r, 0));
        }
    } catch (...) {
        drain();
        throw;
    }
}

void PgSession::beginWrite(const QStringList& tables) {
    if (inTransaction())
        throw StoreError(QStringLiteral("Una transazione è già aperta su questa connessione."));
    // names as PostgreSQL takes them unquoted (folded to lower case), each once, in one order
    static const QRegularExpression valid(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)?$"));
    QStringList names;
    for (const QString& t : tables) {
        if (!valid.match(t).hasMatch())
            throw StoreError(QStringLiteral("Nome di tabella non valido: «%1».").arg(t));
        const QString folded = t.toLower();
        if (!names.contains(folded))
            names << folded;
    }
    std::sort(names.begin(), names.end());

    // One round trip: the transaction, its lock time-out (PostgreSQL waits for ever with 0;
    // the store's 0 means "do not wait") and the tables' locks, which LOCK takes one after the
    // other in the order listed.
    QByteArray sql = "BEGIN; SET LOCAL lock_timeout = " +
                     QByteArray::number(std::max(1, Connection::lockTimeout()));
    if (!names.isEmpty()) {
        QStringList quoted;
        for (const QString& name : std::as_const(names)) {
            QStringList parts = name.split('.');
            for (QString& p : parts)
                p = quoteIdent(p);
            quoted << parts.join('.');
        }
        sql += "; LOCK TABLE " + quoted.join(QStringLiteral(", ")).toUtf8() +
               " IN SHARE ROW EXCLUSIVE MODE";
    }
    d->txn = Private::Txn::Write;
    try {
        d->runPlain(sql);
    } catch (...) {
        rollback();
        throw;
    }
}

void PgSession::beginRead() {
    if (inTransaction())
        throw StoreError(QStringLiteral("Una transazione è già aperta su questa connessione."));
    d->txn = Private::Txn::Read;
    try {
        // the snapshot is taken by the first statement: now, not at the first read; both go
        // in one round trip
        d->runPlain("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; SELECT 1");
    } catch (...) {
        rollback();
        throw;
    }
}

void PgSession::commit(const QString& notifyChannel) {
    if (!inTransaction())
        throw StoreError(QStringLiteral("Nessuna transazione aperta da confermare."));
    if (d->failed) {
        d->endTransaction();
        throw StoreError(QStringLiteral("La transazione è stata annullata per un errore: nessuna "
                                        "modifica è stata salvata."));
    }
    try {
        // the notification goes out with the commit, in its round trip
        d->runPlain(notifyChannel.isEmpty()
                        ? QByteArray("COMMIT")
                        : QByteArray("NOTIFY ") + quoteIdent(notifyChannel).toUtf8() + "; COMMIT");
    } catch (...) {
        d->endTransaction();
        throw;
    }
    d->endTransaction();
}

void PgSession::listen(const QString& channel) {
    d->runPlain(QByteArray("LISTEN ") + quoteIdent(channel).toUtf8());
}

bool PgSession::notified() {
    if (!d->conn || PQstatus(d->conn) != CONNECTION_OK || !PQconsumeInput(d->conn))
        return false;
    bool any = false;
    const int self = PQbackendPID(d->conn);
    while (PGnotify* n = PQnotifies(d->conn)) {
        any = any || n->be_pid != self;
        PQfreemem(n);
    }
    return any;
}

void PgSession::rollback() {
    if (inTransaction() && !d->failed && PQstatus(d->conn) == CONNECTION_OK) {
        // a read has nothing to undo: its end goes out now, its answer is not waited for
        if (d->txn == Private::Txn::Read)
            d->sendOnly("ROLLBACK");
        else
            Result(PQexec(d->conn, "ROLLBACK"));
    }
    d->endTransaction();
}

void PgSession::execUnanswered(const QString& sql, const Params& params) {
    Bound b;
    const QByteArray name = d->prepare(sql, params, b);
    d->unanswered =
        PQsendQueryPrepared(d->conn, name.constData(), int(b.values.size()), b.values.data(),
                            b.lengths.data(), b.formats.data(), 0) == 1;
    if (d->unanswered)
        PQflush(d->conn);
}

bool PgSession::inTransaction() const {
    return d->txn != Private::Txn::None;
}

bool PgSession::transactionFailed() const {
    return d->failed;
}

qint64 PgSession::copyIn(const QString& sql, const std::function<bool(QByteArray&)>& next) {
    d->checkUsable();
    PGresult* start = PQexec(d->conn, sql.toUtf8().constData());
    if (PQresultStatus(start) != PGRES_COPY_IN)
        d->fail(start);
    PQclear(start);
    QByteArray chunk;
    const char* refusal = nullptr;
    try {
        while (next(chunk)) {
            if (!chunk.isEmpty() &&
                PQputCopyData(d->conn, chunk.constData(), int(chunk.size())) != 1)
                break;
            chunk.clear();
        }
    } catch (...) {
        // the server drops what it was given, and the error of the rows goes on
        PQputCopyEnd(d->conn, "interrotta");
        Result(PQgetResult(d->conn));
        while (PGresult* r = PQgetResult(d->conn))
            PQclear(r);
        throw;
    }
    if (PQputCopyEnd(d->conn, refusal) != 1)
        d->fail(nullptr);
    PGresult* res = PQgetResult(d->conn);
    if (PQresultStatus(res) != PGRES_COMMAND_OK)
        d->fail(res);
    const qint64 rows = QByteArray(PQcmdTuples(res)).toLongLong();
    PQclear(res);
    while (PGresult* r = PQgetResult(d->conn))
        PQclear(r);
    return rows;
}

void PgSession::appendCopyValue(QByteArray& line, const QVariant& v) {
    if (!v.isValid() || v.isNull()) {
        line += "\\N";
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool:
        line += v.toBool() ? 't' : 'f';
        return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        line += QByteArray::number(v.toLongLong());
        return;
    case QMetaType::Double:
        line += QByteArray::number(v.toDouble(), 'g', 17);
        return;
    case QMetaType::QDate:
        line += v.toDate().toString(Qt::ISODate).toLatin1();
        return;
    case QMetaType::QTime:
        line += v.toTime().toString(QStringLiteral("HH:mm:ss")).toLatin1();
        return;
    default:
        break;
    }
    for (const char c : v.toString().toUtf8()) {
        switch (c) {
        case '\\':
            line += "\\\\";
            break;
        case '\t':
            line += "\\t";
            break;
        case '\n':
            line += "\\n";
            break;
        case '\r':
            line += "\\r";
            break;
        default:
            line += c;
        }
    }
}

void PgSession::forgetStatements() {
    if (d->prepared.isEmpty())
        return;
    d->runPlain("DEALLOCATE ALL");
    d->prepared.clear();
}

void PgSession::setOnReconnect(std::function<void()> take) {
    d->onReconnect = std::move(take);
}

void PgSession::holdLocks(bool held) {
    d->locksHeld = std::max(0, d->locksHeld + (held ? 1 : -1));
}

bool PgSession::connected() const {
    return d->conn && PQstatus(d->conn) == CONNECTION_OK;
}

int PgSession::backendPid() const {
    return d->conn && PQstatus(d->conn) == CONNECTION_OK ? PQbackendPID(d->conn) : 0;
}

} // namespace store::pg
