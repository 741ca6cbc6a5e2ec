/*
 * Computes, stores and checks day seals. For one desk (Cassa) and one registration date, compute
 * hashes the rows of each sealed table with SHA-256, chains the result to the seal of the desk's
 * previous sealed day, and records per-table and per-registration fingerprints, row counts and
 * totals. write stores the current seal in Sigilli, one row per desk and day. verify walks each
 * desk's stored seals in date order, checking the chain and recomputing every seal not marked
 * exported, while verifyHistory compares fingerprints against a history archive. verifyExport and
 * adopt check, then copy, the seals of an export archive into a target one; verify and
 * verifyHistory name at most one difference per desk, verifyExport stops at the first.
 */
#include "DaySeal.h"

#include "AliasOps.h"
#include "Query.h"
#include "Schema.h"
#include "StoreError.h"
#include "Table.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSysInfo>
#include <algorithm>

namespace store {
namespace DaySeal {

const QString kTable = QStringLiteral("Sigilli");

// The order is part of the seal: a table's position indexes the fingerprints in Impronte,
// Seal::righe and the summed amounts in compute, so moving or adding a table changes every new
// seal and misreads the stored ones.
const QStringList& sealedTables() {
    static const QStringList t{QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                               QStringLiteral("Finanziario"), QStringLiteral("Assegni")};
    return t;
}

namespace {

// Riga is left out of the hashed text and used only to order the rows of a registration.
const QString kRiga = QStringLiteral("Riga");

// One value in the text form of the seal, by the type the schema gives the field: the same on
// both engines and after any copy.
void appendValue(QByteArray& out, FieldType type, const QVariant& v) {
    // Strings never write the null marker, so a null text and an empty one give the same bytes;
    // escaping tab and newline keeps each value in its own column and each row on one line.
    if (type == FieldType::String) {
        // an empty text and a missing one are alike; tab, newline and backslash escaped
        const QByteArray s = v.toString().toUtf8();
        for (char c : s) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else
                out += c;
        }
        return;
    }
    // Other types write \N for null, so a null number differs from zero.
    if (v.isNull()) {
        out += "\\N";
        return;
    }
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        out += QByteArray::number(v.toLongLong());
        break;
    case FieldType::Date:
        // A date may come as ISO text or as a QDate; both become ISO text, so the two forms hash
        // alike.
        out += (v.typeId() == QMetaType::QString ? QDate::fromString(v.toString(), Qt::ISODate)
                                                 : v.toDate())
                   .toString(Qt::ISODate)
                   .toLatin1();
        break;
    case FieldType::Time:
        // Times keep whole seconds only: milliseconds never reach the hash.
        out += (v.typeId() == QMetaType::QString ? QTime::fromString(v.toString(), Qt::ISODate)
                                                 : v.toTime())
                   .toString(QStringLiteral("HH:mm:ss"))
                   .toLatin1();
        break;
    case FieldType::Float: {
        const double d = v.toDouble();
        // Negative zero is written as 0, and 17 significant digits tell every double apart, e.g.
        // 0.1 is written 0.10000000000000001.
        out += QByteArray::number(d == 0 ? 0.0 : d, 'g', 17);
        break;
    }
    case FieldType::Boolean:
        out += v.toBool() ? '1' : '0';
        break;
    case FieldType::String:
        break;
    }
}

// The first 16 hex digits, i.e. the first 8 bytes of the digest.
QString hex16(const QByteArray& digest) {
    return QString::fromLatin1(digest.toHex().left(16));
}

QString dateText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// A seal as the table holds it.
struct Stored {
    Seal seal;
    bool esportato = false;
};

Stored readStored(Dataset& q) {
    Stored s;
    s.seal.cassa = q[QStringLiteral("Cassa")].asInteger();
    s.seal.data = q[QStringLiteral("DataRegistrazione")].asDate();
    s.seal.sigillo = q[QStringLiteral("Sigillo")].asString();
    s.seal.precedente = q[QStringLiteral("Precedente")].asString();
    s.seal.impronte = q[QStringLiteral("Impronte")].asString();
    s.seal.registrazioni = q[QStringLiteral("Registrazioni")].asString();
    s.esportato = q[QStringLiteral("Esportato")].asBoolean();
    return s;
}

// cassa 0 selects every desk and an invalid date leaves that end of the range open; rows with
// Cassa 0 or below are never returned. verify and verifyHistory rely on the order by desk, then
// date, to meet each desk's seals together and in chain order.
QVector<Stored> readSeals(const QString& alias, int cassa, const QDate& dal, const QDate& al) {
    // fixed conditions, the values bound as parameters
    QString sql = QStringLiteral("Select * From Sigilli Where Cassa > 0");
    if (cassa != 0)
        sql += QStringLiteral(" And Cassa = :Cassa");
    if (dal.isValid())
        sql += QStringLiteral(" And DataRegistrazione >= :Dal");
    if (al.isValid())
        sql += QStringLiteral(" And DataRegistrazione <= :Al");
    sql += QStringLiteral(" Order By Cassa, DataRegistrazione");
    Query q(alias, sql);
    if (cassa != 0)
        q.setParam(QStringLiteral("Cassa"), cassa);
    if (dal.isValid())
        q.setParam(QStringLiteral("Dal"), dal);
    if (al.isValid())
        q.setParam(QStringLiteral("Al"), al);
    q.open();
    QVector<Stored> out;
    for (q.first(); !q.eof(); q.next())
        out << readStored(q);
    q.close();
    return out;
}

// "number:digest" per registration
QMap<int, QString> registrations(const QString& text) {
    QMap<int, QString> out;
    for (const QString& item : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.insert(item.section(QLatin1Char(':'), 0, 0).toInt(), item.section(QLatin1Char(':'), 1));
    return out;
}

// Where the rows differ from the seal: the table and the registration, when the seal's
// fingerprints tell.
QString where(const Seal& stored, const Seal& now) {
    // Fingerprints are compared by position; value() gives an empty text for a position one list
    // lacks.
    const QStringList a = stored.impronte.split(QLatin1Char(' '));
    const QStringList b = now.impronte.split(QLatin1Char(' '));
    QStringList tables;
    for (int i = 0; i < sealedTables().size(); ++i)
        if (a.value(i) != b.value(i))
            tables << sealedTables().at(i);
    if (tables.isEmpty())
        return {};
    QString text = QStringLiteral(" (tabella %1").arg(tables.join(QStringLiteral(", ")));
    const QMap<int, QString> ra = registrations(stored.registrazioni);
    const QMap<int, QString> rb = registrations(now.registrazioni);
    // A number found in both maps appears twice; harmless, as the loop stops at the first
    // difference.
    QList<int> numbers = ra.keys() + rb.keys();
    std::sort(numbers.begin(), numbers.end());
    // Only the lowest differing registration is named: stored "3:aa 5:bb" against "3:aa 5:cc 6:dd"
    // gives ", registrazione n. 5".
    for (int n : numbers)
        if (ra.value(n) != rb.value(n)) {
            text += QStringLiteral(", registrazione n. %1").arg(n);
            if (!ra.contains(n))
                text += QStringLiteral(" aggiunta");
            else if (!rb.contains(n))
                text += QStringLiteral(" mancante");
            break;
        }
    return text + QLatin1Char(')');
}

QString rowsDiffer(const Seal& stored, const Seal& now) {
    return QStringLiteral("le righe non corrispondono al sigillo%1").arg(where(stored, now));
}

} // namespace

// An empty tables list hashes all four tables; otherwise an unlisted table gets "-" as fingerprint
// and adds nothing. The overall hash starts from precedente and a newline, so the same rows under
// another previous seal give another Sigillo.
Seal compute(const QString& alias, int cassa, const QDate& data, const QString& precedente,
             const QStringList& tables) {
    Seal s;
    s.cassa = cassa;
    s.data = data;
    s.precedente = precedente;
    QCryptographicHash all(QCryptographicHash::Sha256);
    all.addData(precedente.toLatin1());
    all.addData(QByteArrayView("\n"));
    QMap<int, QByteArray> perRegistration;
    QStringList fingerprints;
    QByteArray line;
    for (int t = 0; t < sealedTables().size(); ++t) {
        const QString& table = sealedTables().at(t);
        if (!tables.isEmpty() && !tables.contains(table)) {
            fingerprints << QStringLiteral("-");
            continue;
        }
        const TableDef& def = Schema::table(table);
        // the day's rows through the index on date and desk, put in key order here: asked
        // sorted, an engine may walk the desk's whole year along its key instead
        Query q(alias, QStringLiteral("Select * From %1 Where Cassa = :Cassa And "
                                      "DataRegistrazione = :Data")
                           .arg(table));
        q.setParam(QStringLiteral("Cassa"), cassa);
        q.setParam(QStringLiteral("Data"), data);
        q.open();
        QCryptographicHash one(QCryptographicHash::Sha256);
        // the schema's fields in its order, whatever else the engine's result holds
        QVector<QPair<Field*, FieldType>> used;
        for (const FieldDef& f : def.fields)
            if (f.name.compare(kRiga, Qt::CaseInsensitive) != 0)
                used.append({q.findField(f.name), f.type});
        Field* numero = q.findField(QStringLiteral("NumeroRegistrazione"));
        Field* riga = q.findField(kRiga);
        // the amounts the seal's row sums, per sealed table
        const char* const kSummed[4][2] = {{"TotaleOperazione", nullptr},
                                           {"ColonnaEntrata", "ColonnaUscita"},
                                           {"ContanteEuro", nullptr},
                                           {"ImportoEuro", nullptr}};
        double* const into[4][2] = {{&s.totaleOperazioni, nullptr},
                                    {&s.entrate, &s.uscite},
                                    {&s.contanti, nullptr},
                                    {&s.assegni, nullptr}};
        QVector<QPair<Field*, double*>> sums;
        for (int i = 0; i < 2; ++i)
            if (kSummed[t][i])
                if (Field* f = q.findField(QString::fromLatin1(kSummed[t][i])))
                    sums.append({f, into[t][i]});
        struct Line {
            qint64 numero, riga;
            QByteArray text;
        };
        QVector<Line> rows;
        for (q.first(); !q.eof(); q.next()) {
            // Each line starts with the table name, so identical values in two tables hash
            // differently.
            line = table.toLatin1();
            for (const auto& [field, type] : std::as_const(used)) {
                line += '\t';
                appendValue(line, type, field ? field->value() : QVariant());
            }
            line += '\n';
            // Rows without NumeroRegistrazione or Riga sort as 0.
            rows.append({numero ? numero->asLargeInt() : 0, riga ? riga->asLargeInt() : 0, line});
            ++s.righe[t];
            for (const auto& [field, total] : std::as_const(sums))
                *total += field->asFloat();
        }
        q.close();
        // The query has no Order By, so sorting here by registration, then Riga, makes the hashes
        // independent of the order the engine returns rows in.
        std::sort(rows.begin(), rows.end(), [](const Line& a, const Line& b) {
            return a.numero != b.numero ? a.numero < b.numero : a.riga < b.riga;
        });
        for (const Line& l : std::as_const(rows)) {
            all.addData(l.text);
            one.addData(l.text);
            // A registration's text gathers its rows from all hashed tables, so a change in any of
            // them changes its digest.
            perRegistration[int(l.numero)] += l.text;
        }
        fingerprints << hex16(one.result());
    }
    // Sigillo keeps the full 64 hex digits of the chained hash.
    s.sigillo = QString::fromLatin1(all.result().toHex());
    s.impronte = fingerprints.join(QLatin1Char(' '));
    QStringList regs;
    for (auto it = perRegistration.cbegin(); it != perRegistration.cend(); ++it)
        regs << QStringLiteral("%1:%2").arg(it.key()).arg(QString::fromLatin1(
            QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex().left(8)));
    s.registrazioni = regs.join(QLatin1Char(' '));
    return s;
}

// The newest seal of the desk strictly before data; empty when the Sigilli table or such a seal is
// missing, and an empty text starts a new chain.
QString previous(const QString& alias, int cassa, const QDate& data) {
    if (!AliasOps::hasTable(alias, kTable))
        return {};
    Query q(alias, QStringLiteral("Select Sigillo From Sigilli Where Cassa = :Cassa And "
                                  "DataRegistrazione < :Data Order By DataRegistrazione Desc"));
    q.setParam(QStringLiteral("Cassa"), cassa);
    q.setParam(QStringLiteral("Data"), data);
    q.open();
    q.first();
    const QString out = q.eof() ? QString() : q[QStringLiteral("Sigillo")].asString();
    q.close();
    return out;
}

Seal current(const QString& alias, int cassa, const QDate& data) {
    return compute(alias, cassa, data, previous(alias, cassa, data));
}

void ensureTable(const QString& alias) {
    if (!AliasOps::hasTable(alias, kTable))
        AliasOps::createTable(alias, Schema::table(kTable));
}

namespace {
// righe[0..3] follow the order of sealedTables.
void put(Table& t, const Seal& s) {
    t[QStringLiteral("Sigillo")].setAsString(s.sigillo);
    t[QStringLiteral("Precedente")].setAsString(s.precedente);
    t[QStringLiteral("Impronte")].setAsString(s.impronte);
    t[QStringLiteral("Registrazioni")].setAsString(s.registrazioni);
    t[QStringLiteral("NumMovimenti")].setAsInteger(s.righe[0]);
    t[QStringLiteral("NumColonne")].setAsInteger(s.righe[1]);
    t[QStringLiteral("NumFinanziario")].setAsInteger(s.righe[2]);
    t[QStringLiteral("NumAssegni")].setAsInteger(s.righe[3]);
    t[QStringLiteral("TotaleOperazioni")].setAsFloat(s.totaleOperazioni);
    t[QStringLiteral("Entrate")].setAsFloat(s.entrate);
    t[QStringLiteral("Uscite")].setAsFloat(s.uscite);
    t[QStringLiteral("Contante")].setAsFloat(s.contanti);
    t[QStringLiteral("ImportoAssegni")].setAsFloat(s.assegni);
}
} // namespace

// The seal is computed first, chained to the stored seal before this day; then the row keyed on
// desk and date is edited if present, so resealing a day replaces its seal, or appended with its
// key fields. The workstation's host name and the current date and time go with it.
Seal write(const QString& alias, int cassa, const QDate& data, bool esportato) {
    const Seal s = current(alias, cassa, data);
    Table t(alias, kTable);
    t.open();
    if (t.findKey({cassa, data})) {
        t.edit();
    } else {
        t.append();
        t[QStringLiteral("Cassa")].setAsInteger(cassa);
        t[QStringLiteral("DataRegistrazione")].setAsDate(data);
    }
    put(t, s);
    t[QStringLiteral("Esportato")].setAsBoolean(esportato);
    t[QStringLiteral("Postazione")].setAsString(QSysInfo::machineHostName());
    const QDateTime now = QDateTime::currentDateTime();
    t[QStringLiteral("DataOperazione")].setAsDate(now.date());
    t[QStringLiteral("OraOperazione")].setAsTime(now.time());
    t.post();
    t.close();
    return s;
}

QVector<Difference> verify(const QString& alias, int cassa, const QDate& dal, const QDate& al) {
    QVector<Difference> out;
    if (!AliasOps::hasTable(alias, kTable))
        return out;
    const QVector<Stored> seals = readSeals(alias, cassa, dal, al);
    // -1 matches no desk, so the first seal always starts a desk's chain.
    int desk = -1;
    QString chain; // the seal before, of the same desk
    bool found = false;
    for (const Stored& st : seals) {
        const Seal& s = st.seal;
        if (s.cassa != desk) {
            desk = s.cassa;
            found = false;
            // the seal before the range; without a start, the first seal kept starts the chain
            chain = dal.isValid() ? previous(alias, desk, dal) : s.precedente;
        }
        // After a desk's first difference its remaining seals are skipped.
        if (found)
            continue;
        auto differ = [&](const QString& what) {
            out << Difference{s.cassa, s.data, what};
            found = true;
        };
        if (s.precedente != chain) {
            differ(QStringLiteral("la catena dei sigilli è interrotta: il sigillo precedente "
                                  "registrato non è quello della giornata chiusa prima"));
            continue;
        }
        // The chain advances before the export check, so an exported day still links the days
        // around it.
        chain = s.sigillo;
        if (st.esportato)
            continue; // its rows have left with the export
        const Seal now = compute(alias, s.cassa, s.data, s.precedente);
        // Equal fingerprints mean each table's rows hash as they did, so a different Sigillo
        // points at the stored seal text itself; otherwise where names the table and registration.
        if (now.sigillo != s.sigillo)
            differ(now.impronte == s.impronte ? QStringLiteral("il sigillo registrato è stato "
                                                               "modificato")
                                              : rowsDiffer(s, now));
    }
    return out;
}

QVector<Difference> verifyHistory(const QString& alias, const QString& historyAlias, int cassa,
                                  const QDate& dal, const QDate& al) {
    QVector<Difference> out;
    if (!AliasOps::hasTable(alias, kTable))
        return out;
    const QStringList kept = Schema::historyTables();
    // Seals come grouped by desk, so holding only the last desk with a difference is enough to
    // skip the rest of that desk.
    int found = -1; // the desk whose first difference is already named
    for (const Stored& st : readSeals(alias, cassa, dal, al)) {
        const Seal& s = st.seal;
        if (s.cassa == found)
            continue;
        // Only the tables the history archive keeps are hashed there; the others get "-" and are
        // never compared.
        const Seal there = compute(historyAlias, s.cassa, s.data, s.precedente, kept);
        // A day with no Movimenti and no Colonne rows in the history archive is taken as not moved
        // there.
        if (there.righe[0] == 0 && there.righe[1] == 0)
            continue; // not moved there
        const QStringList a = s.impronte.split(QLatin1Char(' '));
        const QStringList b = there.impronte.split(QLatin1Char(' '));
        QStringList tables;
        // Only fingerprints are compared: the history's Sigillo cannot match, since unkept tables
        // are left out of it.
        for (int i = 0; i < sealedTables().size(); ++i)
            if (kept.contains(sealedTables().at(i)) && a.value(i) != b.value(i))
                tables << sealedTables().at(i);
        if (tables.isEmpty())
            continue;
        out << Difference{s.cassa, s.data,
                          QStringLiteral("le righe dell'archivio storico non corrispondono al "
                                         "sigillo (tabella %1)")
                              .arg(tables.join(QStringLiteral(", ")))};
        found = s.cassa;
    }
    return out;
}

QString describe(const Difference& d) {
    return QStringLiteral("cassa %1, giornata del %2: %3")
        .arg(d.cassa)
        .arg(dateText(d.data), d.testo);
}

namespace {
QHash<QString, QString> sealsOf(const QString& alias) {
    QHash<QString, QString> out;
    if (!AliasOps::hasTable(alias, kTable))
        return out;
    for (const Stored& st : readSeals(alias, 0, {}, {}))
        out.insert(QStringLiteral("%1/%2").arg(st.seal.cassa).arg(st.seal.data.toJulianDay()),
                   st.seal.sigillo);
    return out;
}

QString keyOf(const Seal& s) {
    return QStringLiteral("%1/%2").arg(s.cassa).arg(s.data.toJulianDay());
}
} // namespace

// Returns the first problem as message text, or empty when every seal passes or the export has no
// Sigilli table. A seal the target already holds must equal it exactly; any other is recomputed
// from the export's own rows.
QString verifyExport(const QString& exportAlias, const QString& targetAlias) {
    if (!AliasOps::hasTable(exportAlias, kTable))
        return {};
    const QHash<QString, QString> held = sealsOf(targetAlias);
    for (const Stored& st : readSeals(exportAlias, 0, {}, {})) {
        const Seal& s = st.seal;
        auto it = held.find(keyOf(s));
        if (it != held.end()) {
            if (it.value() != s.sigillo)
                return QStringLiteral("Il sigillo della giornata del %1 della cassa %2 è diverso "
                                      "da quello già fuso.")
                    .arg(dateText(s.data))
                    .arg(s.cassa);
            continue;
        }
        const Seal now = compute(exportAlias, s.cassa, s.data, s.precedente);
        if (now.sigillo != s.sigillo)
            return QStringLiteral("Archivi modificati dopo la chiusura: la giornata del %1 della "
                                  "cassa %2 non corrisponde al suo sigillo%3.")
                .arg(dateText(s.data))
                .arg(s.cassa)
                .arg(where(s, now));
    }
    return {};
}

// Appends each export seal whose desk and day the target lacks, copying fields by name, and
// returns how many were appended. Esportato is reset to false, so verify on the target recomputes
// these days from its rows.
int adopt(const QString& exportAlias, const QString& targetAlias) {
    if (!AliasOps::hasTable(exportAlias, kTable))
        return 0;
    const QHash<QString, QString> held = sealsOf(targetAlias);
    Table from(exportAlias, kTable);
    Table to(targetAlias, kTable);
    from.open();
    to.open();
    int n = 0;
    for (from.first(); !from.eof(); from.next()) {
        const Stored st = readStored(from);
        // held is read before the loop, so it covers only seals the target had before this call.
        if (held.contains(keyOf(st.seal)))
            continue;
        to.append();
        for (int i = 0; i < from.fieldCount(); ++i)
            if (Field* f = to.findField(from.fields(i).name()))
                f->setValue(from.fields(i).value());
        to[QStringLiteral("Esportato")].setAsBoolean(false);
        to.post();
        ++n;
    }
    to.close();
    from.close();
    return n;
}

} // namespace DaySeal
} // namespace store
