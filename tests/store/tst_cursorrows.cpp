// What a cursor promises about rows: a row keeps its identity when its key changes, a key
// holds one row (blank parts included), bookmarks return to their row, one cursor's post never
// undoes another's nor does a delete, integers are 64-bit, calculated fields are there for every
// row a grid shows, a large query result is walked a page at a time, and deleting while walking
// ends.
#include "StoreMessage.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <sqlite3.h>

using namespace store;

namespace {

// Field definitions by kind; only text fields take a width, the other kinds pass 0.
FieldDef I(const char* n) {
    return {QString::fromLatin1(n), FieldType::Integer, 0};
}
FieldDef S(const char* n, int w) {
    return {QString::fromLatin1(n), FieldType::String, w};
}
FieldDef F(const char* n) {
    return {QString::fromLatin1(n), FieldType::Float, 0};
}

// Writes with SQLite's own library, outside the store, as another tool would: for bulk rows, or
// for a file made without the store's own layout.
void sqlExec(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    QVERIFY(sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    // The message is copied before sqlite3_free releases it, and the database is closed before
    // QVERIFY2 can return from the function.
    const QString msg = err ? QString::fromUtf8(err) : QString();
    sqlite3_free(err);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(msg));
}

// A folder of table files for one test; connections dropped when it goes.
class Folder {
public:
    // Connections left open by an earlier test are dropped before this one starts.
    Folder() { Connection::closeAll(); }
    // The destructor body runs before dir_ is destroyed, so connections close before the temporary
    // folder and its files are removed.
    ~Folder() { Connection::closeAll(); }
    QString path() const { return dir_.path(); }
    QString file(const QString& table) const {
        // Each table is its own file, the table name with .db, inside the folder.
        return QDir(dir_.path()).absoluteFilePath(table + ".db");
    }
    void create(const QString& name, const QVector<FieldDef>& fields, const QStringList& key) {
        TableDef d;
        d.name = name;
        d.fields = fields;
        d.primaryKey = key;
        TableFiles::create(dir_.path(), d);
    }
    // Every call gives a new, separately owned cursor on the same file; the tests open two or
    // three to act on one row from different cursors.
    std::unique_ptr<Table> open(const QString& name) const {
        auto t = std::make_unique<Table>();
        t->setDirectory(dir_.path());
        t->setTableName(name);
        t->open();
        return t;
    }

private:
    QTemporaryDir dir_;
};

// QVariantMap iterates its keys in sorted order, so the fields are set alphabetically, whatever
// order the caller lists them in.
void addRow(Table& t, const QVariantMap& values) {
    t.append();
    for (auto it = values.begin(); it != values.end(); ++it)
        t[it.key()].setValue(it.value());
    t.post();
}

// Walks the whole cursor from first(), leaving it at eof. Values are read as text, so numbers
// compare as their decimal strings.
QStringList column(Table& t, const QString& field) {
    QStringList out;
    for (t.first(); !t.eof(); t.next())
        out << t[field].asString();
    return out;
}

} // namespace

class CursorRowsTest : public QObject {
    Q_OBJECT
private slots:
    void keyEditKeepsTheRow_data();
    void keyEditKeepsTheRow();
    void oneRowPerKey_data();
    void oneRowPerKey();
    void bookmarkReturnsToItsRow_data();
    void bookmarkReturnsToItsRow();
    void postNeverUndoesAnotherCursor_data();
    void postNeverUndoesAnotherCursor();
    void removeOnlyTheRowAsRead_data();
    void removeOnlyTheRowAsRead();
    void integersAre64Bit_data();
    void integersAre64Bit();
    void querySumsAre64Bit();
    void calculatedFieldsForEveryShownRow_data();
    void calculatedFieldsForEveryShownRow();
    void calculatedFieldsOnlyWhenRead();
    void largeQueryWalkedInPages_data();
    void largeQueryWalkedInPages();
    void largeQueryReadWhileWalkingForward_data();
    void largeQueryReadWhileWalkingForward();
    void deletingWhileWalkingEnds_data();
    void deletingWhileWalkingEnds();
};

// ---------------------------------------------------------------- a key edit

void CursorRowsTest::keyEditKeepsTheRow_data() {
    QTest::addColumn<bool>("olderFile"); // a file whose single INTEGER key is SQLite's rowid
    QTest::newRow("new file") << false;
    QTest::newRow("older file") << true;
}

void CursorRowsTest::keyEditKeepsTheRow() {
    QFETCH(bool, olderFile);
    Folder f;
    // The older file is made by raw SQL, where a single INTEGER column declared as PRIMARY KEY is
    // SQLite's rowid, so changing Flag there changes the rowid too. That is why the rowid is
    // compared only for the new file.
    if (olderFile)
        sqlExec(f.file("Gruppi"),
                QStringLiteral("CREATE TABLE \"Gruppi\" (\"Flag\" INTEGER, \"Descrizione\" "
                               "VARCHAR(30), PRIMARY KEY (\"Flag\"))"));
    else
        f.create("Gruppi", {I("Flag"), S("Descrizione", 30)}, {"Flag"});
    auto t = f.open("Gruppi");
    for (int flag : {1, 2, 3})
        addRow(*t, {{"Flag", flag}, {"Descrizione", QStringLiteral("G%1").arg(flag)}});

    // Flag 1 is the first of three rows; moved to 10, it becomes the last in key order.
    QVERIFY(t->findKey({1}));
    const qint64 rowid = t->bookmark().row.rowid;
    t->edit();
    (*t)["Flag"].setAsInteger(10);
    t->post();
    if (!olderFile)
        QCOMPARE(t->bookmark().row.rowid, rowid); // a key is no row identity
    QCOMPARE((*t)["Flag"].asInteger(), 10);
    // After the post the cursor stays on the edited row at its new place, so next() finds nothing
    // beyond it and the fields still read 10.
    t->next();
    QVERIFY(t->eof());
    QCOMPARE((*t)["Flag"].asInteger(), 10);
    // A second edit of the same row must update it, not add one: the final walk has three rows,
    // with DIECI only on 10.
    t->edit();
    (*t)["Descrizione"].setAsString(QStringLiteral("DIECI"));
    t->post();
    // prior() from the row at its new place reaches 3, the row before it in key order.
    t->prior();
    QCOMPARE((*t)["Flag"].asInteger(), 3);
    QCOMPARE(column(*t, "Flag"), QStringList({"2", "3", "10"}));
    QCOMPARE(column(*t, "Descrizione"), QStringList({"G2", "G3", "DIECI"}));
}

// ---------------------------------------------------------------- one row per key

void CursorRowsTest::oneRowPerKey_data() {
    QTest::addColumn<bool>("pair"); // key (A, B); otherwise the text key B alone
    QTest::addColumn<QVariantList>("first");
    QTest::addColumn<QVariantList>("second");
    QTest::addColumn<bool>("byEdit"); // the second row posted with key (9, "Z") first, then edited
    QTest::addColumn<bool>("refused");

    // An invalid QVariant is a blank field. The cases require a blank text to equal '' in a key,
    // and keys with blank parts to clash all the same, unlike SQL's UNIQUE, which lets NULLs
    // repeat.
    const QVariant blank;
    QTest::newRow("'' twice") << false << QVariantList{blank, ""} << QVariantList{blank, ""}
                              << false << true;
    QTest::newRow("blank text and ''")
        << false << QVariantList{blank, blank} << QVariantList{blank, ""} << false << true;
    QTest::newRow("'' and a code")
        << false << QVariantList{blank, ""} << QVariantList{blank, "X"} << false << false;
    QTest::newRow("code twice") << false << QVariantList{blank, "X"} << QVariantList{blank, "X"}
                                << false << true;
    QTest::newRow("(blank, blank) twice")
        << true << QVariantList{blank, blank} << QVariantList{blank, blank} << false << true;
    QTest::newRow("(1, '') twice")
        << true << QVariantList{1, ""} << QVariantList{1, ""} << false << true;
    QTest::newRow("(blank, A) and (blank, B)")
        << true << QVariantList{blank, "A"} << QVariantList{blank, "B"} << false << false;
    QTest::newRow("(blank, A) and (1, A)")
        << true << QVariantList{blank, "A"} << QVariantList{1, "A"} << false << false;
    QTest::newRow("edited into (1, '')")
        << true << QVariantList{1, ""} << QVariantList{1, ""} << true << true;
    QTest::newRow("edited into (blank, blank)")
        << true << QVariantList{blank, blank} << QVariantList{blank, blank} << true << true;
    // Moving the second row onto a key no other row holds must go through.
    QTest::newRow("edited into a free key")
        << true << QVariantList{1, ""} << QVariantList{2, ""} << true << false;
}

void CursorRowsTest::oneRowPerKey() {
    QFETCH(bool, pair);
    QFETCH(QVariantList, first);
    QFETCH(QVariantList, second);
    QFETCH(bool, byEdit);
    QFETCH(bool, refused);
    Folder f;
    f.create("Chiavi", {I("A"), S("B", 4), I("V")},
             pair ? QStringList{"A", "B"} : QStringList{"B"});
    auto t = f.open("Chiavi");
    // The first row always goes in; only the second can clash.
    addRow(*t, {{"A", first[0]}, {"B", first[1]}, {"V", 1}});
    QString error;
    // With byEdit the second row first goes in under (9, "Z"), a key no case uses, and then the
    // edit moves it onto the tested key.
    if (byEdit) {
        addRow(*t, {{"A", 9}, {"B", "Z"}, {"V", 2}});
        error = messageOf([&] {
            t->edit();
            (*t)["A"].setValue(second[0]);
            (*t)["B"].setValue(second[1]);
            t->post();
        });
    } else {
        error = messageOf([&] { addRow(*t, {{"A", second[0]}, {"B", second[1]}, {"V", 2}}); });
    }
    // An empty message counts as success; a refusal must begin with the key-violation text.
    QCOMPARE(!error.isEmpty(), refused);
    if (refused) {
        QVERIFY2(error.startsWith(QStringLiteral("Violazione di chiave")), qPrintable(error));
        // cancel() discards the refused append or edit before the count.
        t->cancel();
    }
    // A refused edit still leaves both rows, the second under (9, "Z"). A refused append leaves
    // only the first, and an accepted one leaves two.
    QCOMPARE(t->recordCount(), byEdit || !refused ? 2 : 1);
}

// ---------------------------------------------------------------- bookmarks

void CursorRowsTest::bookmarkReturnsToItsRow_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<QString>("lands"); // the code of the row landed on; empty: an error
    QTest::newRow("nothing") << "nothing"
                             << "C";
    QTest::newRow("its key changed") << "key"
                                     << "Z";
    QTest::newRow("the row before deleted") << "neighbour"
                                            << "C";
    QTest::newRow("the row deleted") << "delete"
                                     << "";
    QTest::newRow("out of the range") << "range"
                                      << "";
}

void CursorRowsTest::bookmarkReturnsToItsRow() {
    QFETCH(QString, meanwhile);
    QFETCH(QString, lands);
    Folder f;
    f.create("Segni", {S("Codice", 4), S("Nota", 10)}, {"Codice"});
    auto t = f.open("Segni");
    for (const char* c : {"A", "B", "C", "D", "E"})
        addRow(*t, {{"Codice", c}, {"Nota", c}});
    QVERIFY(t->findKey({"C"}));
    // The bookmark is taken on C, then the cursor moves away, so gotoBookmark has to travel back.
    const Bookmark b = t->bookmark();
    t->first();
    // Changes go through a second cursor, except the range, which is set on t itself and leaves C
    // outside D..E.
    auto other = f.open("Segni");
    if (meanwhile == QLatin1String("key")) {
        QVERIFY(other->findKey({"C"}));
        other->edit();
        (*other)["Codice"].setAsString(QStringLiteral("Z"));
        other->post();
    } else if (meanwhile == QLatin1String("neighbour")) {
        QVERIFY(other->findKey({"B"}));
        other->remove();
    } else if (meanwhile == QLatin1String("delete")) {
        QVERIFY(other->findKey({"C"}));
        other->remove();
    } else if (meanwhile == QLatin1String("range")) {
        t->setRange({"D"}, {"E"});
    }
    // An error from gotoBookmark is caught as its message; a deleted row, or one outside the
    // range, must give one.
    const QString error = messageOf([&] { t->gotoBookmark(b); });
    if (lands.isEmpty()) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // After Z replaced C the bookmark still finds the row, by its identity rather than its key.
    QCOMPARE((*t)["Codice"].asString(), lands);
    // Nota was set equal to the original code, so C here shows that the same row came back.
    QCOMPARE((*t)["Nota"].asString(), QStringLiteral("C"));
}

// ---------------------------------------------------------------- two cursors, one row

void CursorRowsTest::postNeverUndoesAnotherCursor_data() {
    QTest::addColumn<QString>("other");   // what cursor B does to the row after A read it
    QTest::addColumn<QString>("refusal"); // a word of A's error; empty: A's post goes through
    // The refusal comes even when B changed a field A does not touch: the whole row as A read it
    // is compared, not only A's edits.
    QTest::newRow("B changed another field") << "descrizione"
                                             << "modificato";
    QTest::newRow("B changed the same field") << "saldo"
                                              << "modificato";
    QTest::newRow("B deleted the row") << "delete"
                                       << "cancellato";
    QTest::newRow("B only read it") << "nothing"
                                    << "";
    // A post that rewrites the same value changes nothing A read, so A goes through.
    QTest::newRow("B posted no change") << "unchanged"
                                        << "";
}

void CursorRowsTest::postNeverUndoesAnotherCursor() {
    QFETCH(QString, other);
    QFETCH(QString, refusal);
    Folder f;
    f.create("Conti", {S("Codice", 4), S("Descrizione", 20), F("Saldo")}, {"Codice"});
    // A writes both rows and reads A1; B then reads A1 on its own cursor.
    auto a = f.open("Conti");
    addRow(*a, {{"Codice", "A1"}, {"Descrizione", "PRIMA"}, {"Saldo", 10.0}});
    addRow(*a, {{"Codice", "A2"}, {"Descrizione", "SECONDA"}, {"Saldo", 20.0}});
    QVERIFY(a->findKey({"A1"}));
    auto b = f.open("Conti");
    QVERIFY(b->findKey({"A1"}));
    if (other == QLatin1String("descrizione") || other == QLatin1String("saldo") ||
        other == QLatin1String("unchanged")) {
        b->edit();
        if (other == QLatin1String("descrizione"))
            (*b)["Descrizione"].setAsString(QStringLiteral("DA B"));
        else if (other == QLatin1String("saldo"))
            (*b)["Saldo"].setAsFloat(99.0);
        else
            (*b)["Saldo"].setAsFloat(10.0);
        b->post();
    } else if (other == QLatin1String("delete")) {
        b->remove();
    }
    // A's edit starts from the values it read before B acted.
    a->edit();
    (*a)["Saldo"].setAsFloat(15.5);
    const QString error = messageOf([&] { a->post(); });
    if (refusal.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
    } else {
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY(a->editing()); // the edit stays, to be cancelled or redone
        a->cancel();
    }
    // what the file holds: B's change always, A's only when it went through
    auto check = f.open("Conti");
    if (other == QLatin1String("delete")) {
        QVERIFY(!check->findKey({"A1"}));
        return;
    }
    QVERIFY(check->findKey({"A1"}));
    QCOMPARE(check->fieldByName("Descrizione").asString(), other == QLatin1String("descrizione")
                                                               ? QStringLiteral("DA B")
                                                               : QStringLiteral("PRIMA"));
    // Saldo is A's 15.5 when A went through; when refused, it is B's 99 or the original 10.
    QCOMPARE(check->fieldByName("Saldo").asFloat(),
             refusal.isEmpty() ? 15.5 : (other == QLatin1String("saldo") ? 99.0 : 10.0));
    if (!refusal.isEmpty()) {
        // read again, A's edit goes through
        QVERIFY(a->findKey({"A1"}));
        a->edit();
        (*a)["Saldo"].setAsFloat(15.5);
        a->post();
        // check reads the row from the file again and sees A's retried value.
        QVERIFY(check->findKey({"A1"}));
        QCOMPARE(check->fieldByName("Saldo").asFloat(), 15.5);
    }
}

// A delete, like a post, finds the row only as cursor A read it: every field as the file held
// it, a float that has no exact decimal and an empty number included.
void CursorRowsTest::removeOnlyTheRowAsRead_data() {
    QTest::addColumn<QString>("other");   // what cursor B does after A read row A1
    QTest::addColumn<bool>("aEditing");   // A has an edit of its own pending when it deletes
    QTest::addColumn<QString>("refusal"); // a word of A's error; empty: A's delete goes through
    // Fido is never written for A1, so "fido" turns an empty number into a value, and the delete
    // must see a change from null.
    QTest::newRow("B changed another field") << "descrizione" << false << "modificato";
    QTest::newRow("B changed the same field A edits") << "saldo" << true << "modificato";
    QTest::newRow("B filled an empty field") << "fido" << false << "modificato";
    QTest::newRow("B deleted the row") << "delete" << false << "cancellato";
    QTest::newRow("B only read it") << "nothing" << false << "";
    QTest::newRow("B posted no change") << "unchanged" << false << "";
    QTest::newRow("B changed the next row") << "next" << false << "";
    // A's own pending edit is not someone else's change, so the delete still goes through.
    QTest::newRow("A's own pending edit") << "nothing" << true << "";
}

void CursorRowsTest::removeOnlyTheRowAsRead() {
    QFETCH(QString, other);
    QFETCH(bool, aEditing);
    QFETCH(QString, refusal);
    Folder f;
    f.create("Conti", {S("Codice", 4), S("Descrizione", 20), F("Saldo"), F("Fido")}, {"Codice"});
    auto a = f.open("Conti");
    // 0.1 + 0.2 has no exact decimal; the delete must still match A1 read back from the file when
    // nothing changed.
    addRow(*a, {{"Codice", "A1"}, {"Descrizione", "PRIMA"}, {"Saldo", 0.1 + 0.2}});
    addRow(*a, {{"Codice", "A2"}, {"Descrizione", "SECONDA"}, {"Saldo", 20.0}});
    QVERIFY(a->findKey({"A1"}));
    auto b = f.open("Conti");
    // In "next" B works on A2, so A1 stays as A read it.
    QVERIFY(b->findKey({other == QLatin1String("next") ? "A2" : "A1"}));
    if (other == QLatin1String("delete")) {
        b->remove();
    } else if (other != QLatin1String("nothing")) {
        // "unchanged" rewrites the same 0.1 + 0.2, which A must not take for a change.
        b->edit();
        if (other == QLatin1String("descrizione") || other == QLatin1String("next"))
            (*b)["Descrizione"].setAsString(QStringLiteral("DA B"));
        else if (other == QLatin1String("saldo"))
            (*b)["Saldo"].setAsFloat(99.0);
        else if (other == QLatin1String("fido"))
            (*b)["Fido"].setAsFloat(1000.0);
        else
            (*b)["Saldo"].setAsFloat(0.1 + 0.2);
        b->post();
    }
    // With A's own edit pending, the delete is compared with the row as read, not with A's edited
    // 15.5.
    if (aEditing) {
        a->edit();
        (*a)["Saldo"].setAsFloat(15.5);
    }
    const QString error = messageOf([&] { a->remove(); });
    auto check = f.open("Conti");
    // On success A1 is gone, and A2 holds B's change only in "next".
    if (refusal.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!check->findKey({"A1"}));
        QVERIFY(check->findKey({"A2"}));
        QCOMPARE(check->fieldByName("Descrizione").asString(), other == QLatin1String("next")
                                                                   ? QStringLiteral("DA B")
                                                                   : QStringLiteral("SECONDA"));
        return;
    }
    // the message of a post refused for the same reason, word for word
    QVERIFY2(error.startsWith(refusal == QLatin1String("modificato")
                                  ? QStringLiteral("Il record è stato modificato da un altro "
                                                   "utente dopo la lettura: le modifiche non "
                                                   "sono state salvate.\nTabella: Conti")
                                  : QStringLiteral("Il record è stato cancellato da un altro "
                                                   "utente.\nTabella: Conti")),
             qPrintable(error));
    // A refused delete removes nothing: two rows stay, or one when B already deleted A1.
    QCOMPARE(check->recordCount(), other == QLatin1String("delete") ? 1 : 2);
    if (other == QLatin1String("delete"))
        return;
    // B's row stays as B left it; read again, A's delete goes through
    QVERIFY(check->findKey({"A1"}));
    // Saldo is B's 99 in "saldo" and otherwise the value first written.
    QCOMPARE(check->fieldByName("Saldo").asFloat(),
             other == QLatin1String("saldo") ? 99.0 : 0.1 + 0.2);
    // Read again, A holds the current row and its delete goes through.
    QVERIFY(a->findKey({"A1"}));
    a->remove();
    QVERIFY(!check->findKey({"A1"}));
}

// ---------------------------------------------------------------- 64-bit integers

void CursorRowsTest::integersAre64Bit_data() {
    // Values outside 32 bits, up to both ends of the 64-bit range.
    QTest::addColumn<qlonglong>("value");
    QTest::newRow("three billion") << qlonglong(3000000000LL);
    QTest::newRow("minus five billion") << qlonglong(-5000000000LL);
    QTest::newRow("2^62") << (qlonglong(1) << 62);
    QTest::newRow("largest") << std::numeric_limits<qlonglong>::max();
    QTest::newRow("smallest") << std::numeric_limits<qlonglong>::min();
}

void CursorRowsTest::integersAre64Bit() {
    QFETCH(qlonglong, value);
    Folder f;
    f.create("Grandi", {I("Id"), I("N")}, {"Id"});
    {
        auto t = f.open("Grandi");
        // Id goes in as a number and N as its decimal text, so both the number and the text path
        // must hold 64 bits, the smallest value's minus sign included.
        t->append();
        (*t)["Id"].setValue(value);
        (*t)["N"].setAsString(QString::number(value));
        t->post();
        // Read back in the same cursor right after the post.
        QCOMPARE((*t)["N"].value().toLongLong(), value);
    }
    // A new cursor reads the values from the file and finds the row by the 64-bit key.
    auto t = f.open("Grandi");
    QVERIFY(t->findKey({value}));
    QCOMPARE((*t)["Id"].asLargeInt(), value);
    QCOMPARE((*t)["N"].asLargeInt(), value);
    QCOMPARE((*t)["N"].asString(), QString::number(value));
}

void CursorRowsTest::querySumsAre64Bit() {
    Folder f;
    f.create("Grandi", {I("Id"), I("N")}, {"Id"});
    auto t = f.open("Grandi");
    // Three rows of 2000000000 each give a Sum of 6000000000 and a Max * 2 of 4000000000, both
    // past 2147483647.
    for (int i = 1; i <= 3; ++i)
        addRow(*t, {{"Id", i}, {"N", 2000000000}});
    // The table cursor is closed before the query reads the same file.
    t->close();
    Query q;
    q.setDirectory(f.path());
    q.setSQL(QStringLiteral("Select Sum(N) as Totale, Max(N) * 2 as Doppio From Grandi"));
    q.open();
    // The sum must come out as an integer field, not a float.
    QCOMPARE(q.fieldByName("Totale").type(), FieldType::Integer);
    QCOMPARE(q.fieldByName("Totale").asLargeInt(), 6000000000LL);
    QCOMPARE(q.fieldByName("Doppio").value().toLongLong(), 4000000000LL);
}

// ---------------------------------------------------------------- calculated fields

namespace {
// 150 rows with Entrata = 2 * Id and Uscita = Id, and the calculated field Diff = Entrata -
// Uscita (so Diff equals Id); runs counts the handler's calls.
void openCalcTable(Folder& f, Table& t, int& runs) {
    f.create("Calc", {I("Id"), F("Entrata"), F("Uscita")}, {"Id"});
    // The rows go in with raw SQL, so no cursor runs the handler while they are written.
    sqlExec(f.file("Calc"),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                           "i < 150) INSERT INTO Calc SELECT i, i * 2.0, i FROM n"));
    t.setDirectory(f.path());
    t.setTableName(QStringLiteral("Calc"));
    // The calculated field and its handler are set before open().
    t.addCalcField(QStringLiteral("Diff"), FieldType::Float);
    // runs is captured by reference, so the caller's counter must outlive every call the table
    // makes to the handler.
    t.OnCalcFields = [&runs](Dataset& ds) {
        ++runs;
        ds["Diff"].setAsFloat(ds["Entrata"].asFloat() - ds["Uscita"].asFloat());
    };
    t.open();
}
} // namespace

void CursorRowsTest::calculatedFieldsForEveryShownRow_data() {
    // at is the Id of the current row; before and after ask peek for that many rows on each side
    // of it.
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // At the ends the counts are cut: at 1 there is nothing before, so 0 + 1 + 5 rows; at 150, 6 +
    // 1 + 0; at 70, 10 + 1 + 10.
    QTest::newRow("first row") << 1 << 3 << 5;
    QTest::newRow("middle, across pages") << 70 << 10 << 10;
    QTest::newRow("last row") << 150 << 6 << 3;
}

void CursorRowsTest::calculatedFieldsForEveryShownRow() {
    QFETCH(int, at);
    QFETCH(int, before);
    QFETCH(int, after);
    Folder f;
    Table t;
    int runs = 0;
    openCalcTable(f, t, runs);
    // The reference to Diff is taken once; its index() is Diff's column in each Row's values.
    Field& diff = t["Diff"];
    QVERIFY(t.findKey({at}));
    int current = -1;
    // current receives the position of the current row within the returned rows.
    const QVector<Row> rows = t.peek(before, after, &current);
    QCOMPARE(rows.size(), std::min(before, at - 1) + 1 + std::min(after, 150 - at));
    // values[0] is Id and Diff = 2 * Id - Id, so every peeked row must hold a Diff equal to its
    // Id.
    for (const Row& r : rows)
        QCOMPARE(r.values.value(diff.index()).toDouble(), r.values[0].toDouble());
    QCOMPARE(rows[current].values[0].toLongLong(), qlonglong(at));
    // peekLast gives the final rows of the table, which must carry Diff as well.
    for (const Row& r : t.peekLast(before))
        QCOMPARE(r.values.value(diff.index()).toDouble(), r.values[0].toDouble());
    // the current row's own fields stay as they were
    QCOMPARE(t["Id"].asInteger(), at);
    QCOMPARE(diff.asFloat(), double(at));
}

// A walk that reads only stored fields runs no handler; a calculated field read runs it once
// for its row, and the row being edited carries its calculated values.
void CursorRowsTest::calculatedFieldsOnlyWhenRead() {
    Folder f;
    Table t;
    int runs = 0;
    openCalcTable(f, t, runs);
    double sum = 0;
    for (t.first(); !t.eof(); t.next())
        sum += t["Entrata"].asFloat() - t["Uscita"].asFloat();
    // The sum of Entrata - Uscita over Ids 1..150 is 150 * 151 / 2 = 11325.
    QCOMPARE(sum, 150.0 * 151 / 2);
    // Only stored fields were read in the walk, so the handler has not run.
    QCOMPARE(runs, 0);
    QVERIFY(t.findKey({42}));
    QCOMPARE(t["Diff"].asFloat(), 42.0);
    // The second read reuses the value, so runs stays at 1.
    QCOMPARE(t["Diff"].asFloat(), 42.0);
    QCOMPARE(runs, 1);
    // rows shown around the current one leave it as it was
    int current = -1;
    t.peek(2, 2, &current);
    QCOMPARE(t["Diff"].asFloat(), 42.0);
    t.next();
    // After next(), currentValues holds the calculated value of the new row, 43.
    QCOMPARE(t.currentValues().value(t["Diff"].index()).toDouble(), 43.0);
    t.next();
    t.edit();
    const int afterEdit = runs;
    // Changing Uscita during the edit must not call the handler.
    t["Uscita"].setAsFloat(0);
    QCOMPARE(t["Diff"].asFloat(), 44.0); // as it was when the edit began
    QCOMPARE(runs, afterEdit);
    // After the post Diff is calculated again: 88 - 0 = 88.
    t.post();
    QCOMPARE(t["Diff"].asFloat(), 88.0);
}

// ---------------------------------------------------------------- large query results

void CursorRowsTest::largeQueryWalkedInPages_data() {
    // 2048 and 2049 sit on either side of what the row names call the size held in memory; 6000
    // rows in pages of 7 take about 860 pages.
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("page");
    QTest::newRow("none") << 0 << 64;
    QTest::newRow("one") << 1 << 64;
    QTest::newRow("just held in memory") << 2048 << 64;
    QTest::newRow("just past") << 2049 << 64;
    QTest::newRow("many, small pages") << 6000 << 7;
}

void CursorRowsTest::largeQueryWalkedInPages() {
    QFETCH(int, rows);
    QFETCH(int, page);
    Folder f;
    f.create("Righe", {I("Id"), S("Testo", 10), F("Importo")}, {"Id"});
    // With zero rows no insert is run, so the query must open on an empty table.
    if (rows > 0)
        sqlExec(f.file("Righe"),
                QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                               "WHERE i < %1) INSERT INTO Righe SELECT i, 'R' || i, i / 4.0 FROM n")
                    .arg(rows));
    Query q;
    q.setDirectory(f.path());
    // Grande passes 32 bits for Id 716 and above, since 716 * 3000000 = 2148000000.
    q.setSQL(QStringLiteral(
        "Select Id, Testo, Importo, Id * 3000000 as Grande From Righe Where Id > :Min "
        "Order by Id desc"));
    q.setParam(QStringLiteral("Min"), 0);
    q.setPageSize(page);
    q.open();
    QCOMPARE(q.recordCount(), rows);
    QCOMPARE(q.fieldByName("Testo").type(), FieldType::String);
    // Ids come in descending order, so expect counts down from rows and the first row has recNo 1.
    int expect = rows;
    for (q.first(); !q.eof(); q.next(), --expect) {
        QCOMPARE(q.fieldByName("Id").asInteger(), expect);
        // Every 97th row, the other columns and recNo = rows - expect + 1 are checked: with 2049
        // rows, Id 1940 is record 110.
        if (expect % 97 == 0) {
            QCOMPARE(q.fieldByName("Testo").asString(), QStringLiteral("R%1").arg(expect));
            QCOMPARE(q.fieldByName("Importo").asFloat(), expect / 4.0);
            QCOMPARE(q.fieldByName("Grande").asLargeInt(), qlonglong(expect) * 3000000);
            QCOMPARE(q.recNo(), rows - expect + 1);
        }
    }
    // expect reaches 0 only when every row was seen once, none skipped or repeated.
    QCOMPARE(expect, 0);
    expect = 1;
    // Backward the Ids rise from 1 to rows; with no rows the loop body never runs and expect stays
    // 1.
    for (q.last(); !q.bof(); q.prior(), ++expect)
        QCOMPARE(q.fieldByName("Id").asInteger(), expect);
    QCOMPARE(expect, rows + 1);
    if (rows > 10) {
        q.first();
        // Example with 2049 rows: moveBy(1024) lands on record 1025, Id 1025, whose bookmark must
        // bring the cursor back from the last row.
        QCOMPARE(q.moveBy(rows / 2), rows / 2);
        QCOMPARE(q.recNo(), rows / 2 + 1);
        const Bookmark b = q.bookmark();
        q.last();
        q.gotoBookmark(b);
        QCOMPARE(q.fieldByName("Id").asInteger(), rows - rows / 2);
    }
    q.close();
    q.open(); // opened again, the same rows
    QCOMPARE(q.recordCount(), rows);
}

// The rows of a large result held in memory and those copied to the result's file (while the
// walk goes forward, or all at once for a count, a walk back or a pause) read alike: the same
// values, texts cut to their width, empty texts and missing numbers null, dates read; codes
// that come again, more of them than are remembered, each read as itself.
void CursorRowsTest::largeQueryReadWhileWalkingForward_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("how");
    // 2049 rows for the plain forward walk; 5000 for the cases that act in the middle of it.
    QTest::newRow("forward, twice") << 2049 << "forward";
    QTest::newRow("counted first") << 5000 << "counted";
    QTest::newRow("back past the held rows") << 5000 << "back";
    QTest::newRow("waiting for the user") << 5000 << "wait";
    QTest::newRow("a slow walk without an event loop") << 5000 << "slow";
}

void CursorRowsTest::largeQueryReadWhileWalkingForward() {
    QFETCH(int, rows);
    QFETCH(QString, how);
    Folder f;
    f.create("Righe",
             {I("Id"),
              S("Testo", 10),
              {QStringLiteral("Data"), FieldType::Date, 0},
              F("Importo"),
              S("Codice", 4)},
             {"Id"});
    // Testo is '' every third row, 'UGUALE' on the next, and on the third 'LUNGHISSIMO' with the
    // Id, eleven letters or more in a 10-wide field. Data moves a day every 100 rows and Importo
    // is NULL every fifth row. Codice repeats a few codes, from i % 3 in the first half of each
    // hundred and from i % 11 in the second.
    sqlExec(f.file("Righe"),
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO Righe SELECT i, CASE i % 3 WHEN 0 THEN '' WHEN 1 THEN 'UGUALE' "
                "ELSE 'LUNGHISSIMO' || i END, date('2001-01-01', '+' || (i / 100) || ' days'), "
                "CASE i % 5 WHEN 0 THEN NULL ELSE i / 4.0 END, "
                "printf('C%03d', CASE WHEN i % 100 < 50 THEN i % 3 ELSE i % 11 END) FROM n")
                .arg(rows));
    // check compares one row with the values the insert gave its Id: '' reads as null, the long
    // text as its first ten characters.
    const auto check = [](Query& q, int id) {
        QCOMPARE(q.fieldByName("Id").asInteger(), id);
        Field& testo = q.fieldByName("Testo");
        if (id % 3 == 0)
            QVERIFY(testo.isNull());
        else
            QCOMPARE(testo.asString(), id % 3 == 1
                                           ? QStringLiteral("UGUALE")
                                           : QStringLiteral("LUNGHISSIMO%1").arg(id).left(10));
        QCOMPARE(q.fieldByName("Data").value(), QVariant(QDate(2001, 1, 1).addDays(id / 100)));
        Field& importo = q.fieldByName("Importo");
        QCOMPARE(importo.isNull(), id % 5 == 0);
        if (id % 5 != 0)
            QCOMPARE(importo.value(), QVariant(id / 4.0));
        QCOMPARE(q.fieldByName("Codice").asString(),
                 QString::asprintf("C%03d", id % 100 < 50 ? id % 3 : id % 11));
    };
    Query q;
    q.setDirectory(f.path());
    q.setSQL(QStringLiteral("Select * From Righe Where Id > :Min Order by Id desc"));
    q.setParam(QStringLiteral("Min"), 0);
    // The call returns the previous limit, which the guard restores on every way out of the test,
    // early returns included. The slow case uses 100 ms so that its 150 ms pause passes the limit.
    const qint64 limit = Query::setStreamLimitMs(how == QLatin1String("slow") ? 100 : 5000);
    auto restoreLimit = qScopeGuard([limit] { Query::setStreamLimitMs(limit); });
    q.open();
    // The counted case asks for the count before the walk begins.
    if (how == QLatin1String("counted"))
        QCOMPARE(q.recordCount(), rows);
    int expect = rows;
    for (q.first(); !q.eof(); q.next(), --expect) {
        check(q, expect);
        // QCOMPARE inside check returns only from the lambda, so the walk stops here at the first
        // failure instead of repeating it for thousands of rows.
        if (QTest::currentTestFailed())
            return;
        // 3000 rows in, five steps back must read the five higher Ids already passed, and
        // moveBy(5) returns to the same row.
        if (expect == rows - 3000 && how == QLatin1String("back")) {
            for (int i = 1; i <= 5; ++i) {
                q.prior();
                QCOMPARE(q.fieldByName("Id").asInteger(), expect + i);
            }
            QCOMPARE(q.moveBy(5), 5);
            check(q, expect);
        }
        if (expect == rows - 2500 && how == QLatin1String("wait")) {
            // back in the event loop the statement stops: another workstation can write
            QCoreApplication::processEvents();
            // A separate SQLite connection writes to the same file, and the write must succeed
            // while the walk is open.
            sqlite3* db = nullptr;
            QVERIFY(sqlite3_open(f.file("Righe").toUtf8().constData(), &db) == SQLITE_OK);
            const int rc = sqlite3_exec(db, "UPDATE Righe SET Importo = Importo WHERE Id = 1",
                                        nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QCOMPARE(rc, SQLITE_OK);
        }
        if (how == QLatin1String("slow")) {
            // a batch job working on each row: past the limit the statement stops, with no
            // event loop, so another workstation can write while the walk goes on
            if (expect == rows - 2100)
                QTest::qSleep(150);
            // 3000 rows in, well after the pause, another connection writes.
            if (expect == rows - 3000) {
                sqlite3* db = nullptr;
                QVERIFY(sqlite3_open(f.file("Righe").toUtf8().constData(), &db) == SQLITE_OK);
                const int rc = sqlite3_exec(db, "UPDATE Righe SET Importo = Importo WHERE Id = 1",
                                            nullptr, nullptr, nullptr);
                sqlite3_close(db);
                QCOMPARE(rc, SQLITE_OK);
            }
        }
    }
    // Every row came once and in order, whichever way the walk was interrupted.
    QCOMPARE(expect, 0);
    // at the end: counted, and the walk starts over from the first row
    QCOMPARE(q.recordCount(), rows);
    expect = rows;
    for (q.first(); !q.eof(); q.next(), --expect)
        QCOMPARE(q.fieldByName("Id").asInteger(), expect);
    QCOMPARE(expect, 0);
}

// ---------------------------------------------------------------- deleting while walking

void CursorRowsTest::deletingWhileWalkingEnds_data() {
    // leftInTable counts the rows of the whole table after cancelRange, leftInCursor the rows the
    // cursor still sees.
    QTest::addColumn<int>("start");
    QTest::addColumn<QVariantList>("range");
    QTest::addColumn<int>("leftInTable");
    QTest::addColumn<int>("leftInCursor");
    // From 40 the walk deletes 40 to 100, 61 rows, leaving 39.
    QTest::newRow("from the middle") << 40 << QVariantList{} << 39 << 39;
    QTest::newRow("from the first") << 1 << QVariantList{} << 0 << 0;
    QTest::newRow("from the last") << 100 << QVariantList{} << 99 << 99;
    // Within the range 20..80, starting at 40 deletes 40 to 80, leaving 20..39 in the cursor and
    // 59 rows in the table. Starting at 20 deletes the range's 61 rows, leaving the cursor empty
    // and 39 rows in the table.
    QTest::newRow("within a range") << 40 << QVariantList{20, 80} << 59 << 20;
    QTest::newRow("the whole range") << 20 << QVariantList{20, 80} << 39 << 0;
}

void CursorRowsTest::deletingWhileWalkingEnds() {
    QFETCH(int, start);
    QFETCH(QVariantList, range);
    QFETCH(int, leftInTable);
    QFETCH(int, leftInCursor);
    Folder f;
    f.create("Cancella", {I("Id"), S("Nota", 4)}, {"Id"});
    sqlExec(f.file("Cancella"),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 100) INSERT INTO Cancella SELECT i, '' FROM n"));
    auto t = f.open("Cancella");
    // Pages of 8 rows make the deletes cross many page ends.
    t->setPageSize(8);
    if (!range.isEmpty())
        t->setRange({range[0]}, {range[1]});
    QVERIFY(t->findKey({start}));
    int deleted = 0;
    // The loop relies on remove() moving to the following row and reaching eof after the last one;
    // deleted <= 100 caps a walk that never ends.
    while (!t->eof() && deleted <= 100) {
        t->remove();
        ++deleted;
    }
    QVERIFY(t->eof());
    QCOMPARE(t->recordCount(), leftInCursor);
    if (leftInCursor > 0)
        QCOMPARE((*t)["Id"].asInteger(), start - 1); // on the row before the deleted ones
    else
        QVERIFY(t->isEmpty());
    // Removing the range shows the whole table again.
    t->cancelRange();
    QCOMPARE(t->recordCount(), leftInTable);
}

QTEST_GUILESS_MAIN(CursorRowsTest)
#include "tst_cursorrows.moc"
