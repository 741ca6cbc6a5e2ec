// The tables of the schema laid out on a PostgreSQL server: the column types the fields get,
// text ordered bytewise, a blank key part taken as a value by the key's unique index, and a
// second creation into the same schema refused without touching what is there.
#include "PgTestServer.h"
#include "StoreMessage.h"

#include "store/Connection.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/pg/PgLayout.h"
#include "store/pg/PgSession.h"

#include <QtTest>

using namespace store;
using namespace store::pg;

namespace {

// A small table of the store's kind: a two-part key, a secondary index.
TableDef prova() {
    TableDef t;
    t.name = QStringLiteral("Prova.DB");
    t.fields = {{QStringLiteral("Cassa"), FieldType::Integer, 0},
                {QStringLiteral("Codice"), FieldType::String, 5},
                {QStringLiteral("Nome"), FieldType::String, 20},
                {QStringLiteral("Importo"), FieldType::Float, 0}};
    t.primaryKey = {QStringLiteral("Cassa"), QStringLiteral("Codice")};
    t.indexes = {IndexDef{QStringLiteral("IdxNome"), {QStringLiteral("Nome")}, false}};
    return t;
}

} // namespace

class TestPgLayout : public QObject {
    Q_OBJECT
private slots:
    void statements();
    void schemaTablesOnServer();
    void bytewiseOrderBlanksFirst();
    void blankKeyPartIsAValue();
    void secondCreationRefused();
};

void TestPgLayout::statements() {
    const QStringList ddl = PgLayout::ddl(QStringLiteral("Ledora"), prova());
    QCOMPARE(ddl.size(), 3);
    QCOMPARE(ddl[0], QStringLiteral("CREATE TABLE \"ledora\".\"prova\" (\"cassa\" integer, "
                                    "\"codice\" varchar(5) COLLATE \"C\", \"nome\" varchar(20) "
                                    "COLLATE \"C\", \"importo\" double precision, rowid bigint "
                                    "GENERATED ALWAYS AS IDENTITY PRIMARY KEY)"));
    QCOMPARE(ddl[1], QStringLiteral("CREATE UNIQUE INDEX \"prova__key\" ON \"ledora\".\"prova\" "
                                    "(\"cassa\" NULLS FIRST, \"codice\" NULLS FIRST) NULLS NOT "
                                    "DISTINCT"));
    QCOMPARE(ddl[2], QStringLiteral("CREATE INDEX \"prova__idxnome\" ON \"ledora\".\"prova\" "
                                    "(\"nome\" NULLS FIRST, rowid)"));
    // a quote inside a name cannot end the quoted name
    QCOMPARE(store::quoteIdent(QStringLiteral("a\"; DROP")), QStringLiteral("\"a\"\"; DROP\""));
}

void TestPgLayout::schemaTablesOnServer() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("layout"));
    QVector<TableDef> tables;
    for (const QString& name : Schema::ledoraTables())
        tables << Schema::table(name);
    PgLayout::create(s.session, s.name, tables);

    // every table of the alias, with its fields in order plus the row identity
    for (const TableDef& def : tables) {
        const Rows cols = s.session.exec(
            QStringLiteral("SELECT column_name FROM information_schema.columns WHERE "
                           "table_schema = :S AND table_name = :T ORDER BY ordinal_position"),
            {{QStringLiteral("S"), s.name}, {QStringLiteral("T"), PgLayout::serverName(def.name)}});
        QStringList got, want;
        for (const QVariantList& r : cols.rows)
            got << r[0].toString();
        for (const FieldDef& f : def.fields)
            want << f.name.toLower();
        want << QStringLiteral("rowid");
        QCOMPARE(got, want);
    }

    struct Column {
        const char* name;
        const char* type;
        QVariant length;
        QVariant collation;
    };
    const Column movimenti[] = {
        {"cassa", "integer", {}, {}},
        {"dataregistrazione", "date", {}, {}},
        {"descrizioneoperazione", "character varying", qlonglong(30), QStringLiteral("C")},
        {"totaleoperazione", "double precision", {}, {}},
        {"oraoperazione", "time without time zone", {}, {}},
        {"storno", "boolean", {}, {}},
        {"rowid", "bigint", {}, {}},
    };
    for (const Column& c : movimenti) {
        const Rows r = s.session.exec(
            QStringLiteral("SELECT data_type, character_maximum_length, collation_name, "
                           "is_identity, identity_generation FROM information_schema.columns "
                           "WHERE table_schema = :S AND table_name = 'movimenti' AND "
                           "column_name = :C"),
            {{QStringLiteral("S"), s.name}, {QStringLiteral("C"), QString::fromLatin1(c.name)}});
        QCOMPARE(r.rows.size(), 1);
        QCOMPARE(r.rows[0][0].toString(), QString::fromLatin1(c.type));
        QCOMPARE(r.rows[0][1], c.length);
        QCOMPARE(r.rows[0][2], c.collation);
        const bool identity = qstrcmp(c.name, "rowid") == 0;
        QCOMPARE(r.rows[0][3].toString(), identity ? QStringLiteral("YES") : QStringLiteral("NO"));
        if (identity)
            QCOMPARE(r.rows[0][4].toString(), QStringLiteral("ALWAYS"));
    }

    // the key and the day's index of the registrations
    const Rows idx = s.session.exec(
        QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = :S AND "
                       "tablename = 'movimenti' ORDER BY indexname"),
        {{QStringLiteral("S"), s.name}});
    QStringList names;
    for (const QVariantList& r : idx.rows)
        names << r[0].toString();
    QCOMPARE(names, (QStringList{"movimenti__idxdata", "movimenti__key", "movimenti_pkey"}));
    QVERIFY2(idx.rows[1][1].toString().contains(QStringLiteral("NULLS NOT DISTINCT")),
             qPrintable(idx.rows[1][1].toString()));
    QVERIFY(idx.rows[1][1].toString().contains(QStringLiteral("UNIQUE")));
    QVERIFY(!idx.rows[0][1].toString().contains(QStringLiteral("UNIQUE")));
}

void TestPgLayout::bytewiseOrderBlanksFirst() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("order"));
    PgLayout::create(s.session, s.name, {prova()});
    const QStringList names{"a", "B", "b", "A", "", "Z", "à", "_"};
    int n = 0;
    for (const QString& name : names)
        s.session.exec(QStringLiteral("INSERT INTO %1 (Cassa, Codice, Nome) VALUES (1, :C, :N)")
                           .arg(s("Prova")),
                       {{QStringLiteral("C"), QString::number(++n)}, {QStringLiteral("N"), name}});
    s.session.exec(
        QStringLiteral("INSERT INTO %1 (Cassa, Codice) VALUES (1, 'x')").arg(s("prova")));

    const Rows r = s.session.exec(
        QStringLiteral("SELECT nome FROM %1 ORDER BY nome NULLS FIRST, rowid").arg(s("prova")));
    QStringList got;
    for (const QVariantList& row : r.rows)
        got << (row[0].isNull() ? QStringLiteral("<null>") : row[0].toString());
    QCOMPARE(got, (QStringList{"<null>", "", "A", "B", "Z", "_", "a", "b", "à"}));
    // compared bytewise too, not only sorted so
    QCOMPARE(
        s.session.exec(QStringLiteral("SELECT count(*) FROM %1 WHERE nome < 'a'").arg(s("prova")))
            .rows[0][0],
        QVariant(qlonglong(5)));
}

void TestPgLayout::blankKeyPartIsAValue() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("blank"));
    PgLayout::create(s.session, s.name, {prova()});
    const QString insert =
        QStringLiteral("INSERT INTO %1 (Cassa, Codice, Nome) VALUES (:K1, :K2, :N)")
            .arg(s("prova"));
    struct Case {
        const char* label;
        QVariant k1, k2;
    };
    const Case cases[] = {{"blank second part", 1, QVariant()},
                          {"blank first part", QVariant(), QStringLiteral("A")},
                          {"both blank", QVariant(), QVariant()},
                          {"no blank", 2, QStringLiteral("A")}};
    for (const Case& c : cases) {
        const Params p{{QStringLiteral("K1"), c.k1},
                       {QStringLiteral("K2"), c.k2},
                       {QStringLiteral("N"), QStringLiteral("primo")}};
        s.session.exec(insert, p);
        const QString msg = messageOf([&] { s.session.exec(insert, p); });
        QVERIFY2(msg.startsWith(QStringLiteral(
                     "Violazione di chiave: esiste già un record con la stessa chiave.")),
                 qPrintable(QString::fromLatin1(c.label) + ": " + msg));
    }
    QCOMPARE(s.session.exec(QStringLiteral("SELECT count(*) FROM %1").arg(s("prova"))).rows[0][0],
             QVariant(qlonglong(4)));
    // the row identity is the server's alone
    const QString msg = messageOf([&] {
        s.session.exec(QStringLiteral("INSERT INTO %1 (Cassa, Codice, rowid) VALUES (9, 'z', 1)")
                           .arg(s("prova")));
    });
    QVERIFY2(!msg.isEmpty(), "a row identity given by hand was taken");
}

void TestPgLayout::secondCreationRefused() {
    PG_REQUIRE_SERVER();
    pgtest::ScratchSchema s(QStringLiteral("again"));
    PgLayout::create(s.session, s.name, {prova()});
    s.session.exec(
        QStringLiteral("INSERT INTO %1 (Cassa, Codice) VALUES (1, 'tiene')").arg(s("prova")));

    TableDef other = prova();
    other.name = QStringLiteral("Altra");
    const QString msg = messageOf([&] { PgLayout::create(s.session, s.name, {other, prova()}); });
    QVERIFY2(msg.contains(QStringLiteral("prova")) && msg.contains(QStringLiteral("esiste già")),
             qPrintable(msg));
    QVERIFY(!s.session.inTransaction());
    // nothing created, nothing emptied (beside the suite's marker and lock tables)
    QCOMPARE(s.session
                 .exec(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = :S AND "
                                      "NOT starts_with(tablename, 'velmora_')"),
                       {{QStringLiteral("S"), s.name}})
                 .rows[0][0],
             QVariant(qlonglong(1)));
    QCOMPARE(s.session.exec(QStringLiteral("SELECT codice FROM %1").arg(s("prova"))).rows,
             (QVector<QVariantList>{{QStringLiteral("tiene")}}));
}

QTEST_GUILESS_MAIN(TestPgLayout)
#include "tst_pglayout.moc"
