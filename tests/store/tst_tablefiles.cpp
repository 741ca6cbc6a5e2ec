// Table files on disk: names without regard to case, rebuilding work tables, fixed widths,
// fields by position.
#include "Fixture.h"

#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <functional>

using namespace store;

class TableFilesTest : public QObject {
    Q_OBJECT
private slots:
    void namesMatchWithoutRegardToCase();
    void rebuildWorkTableWithMissingFiles();
    void deleteTakesEveryFileOfTheTable();
    void longStringIsCutToFieldWidth_data();
    void longStringIsCutToFieldWidth();
    void fieldsByPositionAndUntypedCopy();
    void textConversionsOnNumericFields();
    void tableOutlivesItsConnection();
};

// The write happens inside a block, so its Transaction and Table are gone before the loop below
// reopens the file under other spellings.
void TableFilesTest::namesMatchWithoutRegardToCase() {
    Fixture fx;
    {
        // The transaction names the table with no extension, but the Table opens it as
        // "Titoli.DB". Both must resolve to the same file for the commit to cover the row.
        Transaction tx(QStringLiteral("Ledora"), {QStringLiteral("Titoli")});
        Table w(QStringLiteral("Ledora"), QStringLiteral("Titoli.DB"));
        w.open();
        w.append();
        w[QStringLiteral("Cassa")].setAsInteger(1);
        w[QStringLiteral("NumeroRegistrazione")].setAsInteger(7);
        w[QStringLiteral("DataRegistrazione")].setAsDate(QDate(2001, 12, 11));
        w[QStringLiteral("Polizza")].setAsString(QStringLiteral("12345678"));
        w.post();
        w.close();
        tx.commit();
    }
    // Each spelling differs from the created one in case, in extension, or in both. Each must
    // reach the single committed row, recognised by its Polizza value.
    for (const char* name : {"Titoli.db", "titoli", "TITOLI.DB", "Titoli"}) {
        Table r(QStringLiteral("Ledora"), QString::fromLatin1(name));
        r.open();
        QCOMPARE(r.recordCount(), 1);
        QCOMPARE(r[QStringLiteral("Polizza")].asString(), QStringLiteral("12345678"));
        r.close();
    }
    // still one file on disk, in the spelling it was created with
    const QStringList files = QDir(fx.ledora()).entryList({QStringLiteral("*itoli*")}, QDir::Files);
    // The filter leaves out the first letter, so the listing does not depend on how that letter is
    // cased. A single entry, spelled "Titoli.db", shows that none of the four opens created a
    // second file.
    QCOMPARE(files, QStringList{QStringLiteral("Titoli.db")});

    // "Finanziario.db" and "Finanziario.Db" in one statement's world too
    Table a(QStringLiteral("Ledora"), QStringLiteral("Finanziario.Db"));
    // exists() is asked without opening the table, and it must succeed for two spellings that
    // differ from each other only in case.
    QVERIFY(a.exists());
    Table b(QStringLiteral("Ledora"), QStringLiteral("finanziario.DB"));
    QVERIFY(b.exists());
}

void TableFilesTest::rebuildWorkTableWithMissingFiles() {
    Fixture fx;
    const QString dir = fx.local();
    // no files at all: deleting is no error, creating brings the table back empty
    TableFiles::remove(dir, QStringLiteral("ColonneTmp.DB"));
    // Called twice in a row. The second call meets no files at all and must still not throw.
    TableFiles::remove(dir, QStringLiteral("ColonneTmp.DB"));
    QVERIFY(!TableFiles::exists(dir, QStringLiteral("ColonneTmp")));

    Table t(QStringLiteral("LedoraLocale"), QStringLiteral("ColonneTmp.DB"));
    t.deleteTable(); // nothing there: still no error
    // createTable builds the files from the ColonneTmp layout held by Schema. The three findField
    // checks confirm that the opened table carries fields from that layout.
    t.createTable(Schema::table(QStringLiteral("ColonneTmp")));
    t.open();
    QCOMPARE(t.recordCount(), 0);
    QVERIFY(t.findField(QStringLiteral("Flag")));
    QVERIFY(t.findField(QStringLiteral("Impegno")));
    QVERIFY(t.findField(QStringLiteral("Gruppo")));
    // rows keep the order they were built in, whatever their codes
    for (const char* c : {"SOSP", "AGEN", "CASS"}) {
        t.append();
        t[QStringLiteral("Colonna")].setAsString(QString::fromLatin1(c));
        t.post();
    }
    QStringList order;
    // first/eof/next walk the rows in stored order. The codes went in out of alphabetical order,
    // so a read sorted on Colonna would give AGEN, CASS, SOSP and fail the comparison.
    for (t.first(); !t.eof(); t.next())
        order << t[QStringLiteral("Colonna")].asString();
    QCOMPARE(order, QStringList({"SOSP", "AGEN", "CASS"}));

    // rebuilt while it holds rows (and with the table open): empty again
    t.deleteTable();
    // deleteTable just ran while t was open and held three rows. createTable must still succeed,
    // and the reopened table must count zero rows.
    t.createTable(Schema::table(QStringLiteral("ColonneTmp")));
    t.open();
    QCOMPARE(t.recordCount(), 0);
    t.close();

    // the same through a work table whose ".PX" file is left over from another program
    QFile px(QDir(dir).absoluteFilePath(QStringLiteral("Banche.PX")));
    // A one-byte Banche.PX is written by hand with no data file beside it.
    QVERIFY(px.open(QIODevice::WriteOnly));
    px.write("x");
    px.close();
    // remove is given the ".db" name, yet it must also take the ".PX" of the same base name, as
    // the next check requires.
    TableFiles::remove(dir, QStringLiteral("Banche.db"));
    QVERIFY(!px.exists());
    QVERIFY(!TableFiles::exists(dir, QStringLiteral("Banche")));
    // create is given only the layout and names the file from it. exists then finds that file
    // under a spelling in another case.
    TableFiles::create(dir, Schema::table(QStringLiteral("Banche")));
    QVERIFY(TableFiles::exists(dir, QStringLiteral("banche.DB")));
}

void TableFilesTest::deleteTakesEveryFileOfTheTable() {
    Fixture fx;
    const QDir d(fx.ledora());
    // An empty Assegni.PX is placed beside the table's own file, so deleteTable has more than one
    // file to remove.
    QFile px(d.absoluteFilePath(QStringLiteral("Assegni.PX")));
    QVERIFY(px.open(QIODevice::WriteOnly));
    px.close();
    // Opened under the spelling "ASSEGNI.db", so deleteTable has to find the files without regard
    // to case while the table is attached.
    Table t(QStringLiteral("Ledora"), QStringLiteral("ASSEGNI.db"));
    t.open(); // attached: the file must still go
    t.deleteTable();
    // Nothing matching Assegni.* may remain: neither the data file nor the extra .PX.
    QVERIFY(d.entryList({QStringLiteral("Assegni.*")}, QDir::Files).isEmpty());
    // the other tables are untouched
    QVERIFY(TableFiles::exists(fx.ledora(), QStringLiteral("Movimenti")));
    // With its files gone, reopening the same Table throws StoreError instead of bringing back an
    // empty table.
    QVERIFY_THROWS_EXCEPTION(StoreError, t.open());
}

// Each row gives a table, a field, the text assigned and the text expected back. Example: Colonna
// holds 4 characters, so "AGENZIA" becomes "AGEN". DescrizioneOperazione keeps the first 30
// characters, ending at "DI D".
void TableFilesTest::longStringIsCutToFieldWidth_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("column code 4") << "Colonne"
                                   << "Colonna"
                                   << "AGENZIA"
                                   << "AGEN";
    QTest::newRow("description 30") << "Colonne"
                                    << "DescrizioneOperazione"
                                    << "VERSAMENTO PREMI DEL MESE DI DICEMBRE 2001"
                                    << "VERSAMENTO PREMI DEL MESE DI D";
    QTest::newRow("exact width kept") << "Colonne"
                                      << "Polizza"
                                      << "12345678"
                                      << "12345678";
    // The stored text is 30 characters, the last being a space, even though each accented letter
    // takes two bytes in UTF-8. A cut by bytes would therefore stop earlier.
    QTest::newRow("accented letters count as one")
        << "Colonne"
        << "DescrizioneOperazione" << QString::fromUtf8("PIÙ ÀÈÌÒÙ PIÙ ÀÈÌÒÙ PIÙ ÀÈÌÒÙ PIÙ")
        << QString::fromUtf8("PIÙ ÀÈÌÒÙ PIÙ ÀÈÌÒÙ PIÙ ÀÈÌÒÙ ");
}

void TableFilesTest::longStringIsCutToFieldWidth() {
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    Fixture fx;
    {
        Transaction tx(QStringLiteral("Ledora"), {table});
        Table t(QStringLiteral("Ledora"), table);
        t.open();
        t.append();
        t[QStringLiteral("Cassa")].setAsInteger(1);
        t[QStringLiteral("NumeroRegistrazione")].setAsInteger(1);
        t[QStringLiteral("DataRegistrazione")].setAsDate(QDate(2001, 12, 11));
        t[field].setAsString(typed);
        // The value is read before post(), so the cut must already happen in setAsString and not
        // only when the row is written.
        QCOMPARE(t[field].asString(), stored); // cut on assignment
        t.post();
        t.close();
        tx.commit();
    }
    // Dropping every connection makes the read below come from the file as committed, not from the
    // connection that wrote it.
    Connection::closeAll();
    Table t(QStringLiteral("Ledora"), table);
    t.open();
    QCOMPARE(t[field].asString(), stored);
}

void TableFilesTest::fieldsByPositionAndUntypedCopy() {
    Fixture fx;
    const QDate day(2001, 12, 11);
    {
        // The work table in the "LedoraLocale" area is written without a Transaction.
        Table w(QStringLiteral("LedoraLocale"), QStringLiteral("CogeTmp.DB"));
        w.open();
        w.append();
        w[QStringLiteral("Cassa")].setAsInteger(1);
        w[QStringLiteral("NumeroRegistrazione")].setAsInteger(42);
        w[QStringLiteral("DataRegistrazione")].setAsDate(day);
        w[QStringLiteral("Conto")].setAsString(QStringLiteral("18010001"));
        w[QStringLiteral("Causale")].setAsString(QStringLiteral("001"));
        w[QStringLiteral("ImportoEntrata")].setAsFloat(1234.56);
        w[QStringLiteral("Flag")].setAsInteger(3);
        w.post();
        w.close();
    }
    // copy field by field by position into the archive of the same layout
    Table src(QStringLiteral("LedoraLocale"), QStringLiteral("CogeTmp"));
    // The source is named without an extension and the destination with ".DB".
    Table dst(QStringLiteral("Ledora"), QStringLiteral("Coge.DB"));
    src.open();
    dst.open();
    // Copying by index depends on matching layouts. These checks stop the test before any write if
    // the field count or any name at the same position differs.
    QCOMPARE(src.fieldCount(), dst.fieldCount());
    for (int i = 0; i < src.fieldCount(); ++i)
        QCOMPARE(src.fields(i).name(), dst.fields(i).name());
    Transaction tx(QStringLiteral("Ledora"), {QStringLiteral("Coge")});
    dst.append();
    for (int i = 0; i < src.fieldCount(); ++i)
        dst.fields(i).setValue(src.fields(i).value());
    dst.post();
    dst.close();
    tx.commit();
    // Reopening after close and commit reads back the row as stored.
    dst.open();
    QCOMPARE(dst[QStringLiteral("NumeroRegistrazione")].asInteger(), 42);
    QCOMPARE(dst[QStringLiteral("DataRegistrazione")].asDate(), day);
    QCOMPARE(dst[QStringLiteral("Conto")].asString(), QStringLiteral("18010001"));
    QCOMPARE(dst[QStringLiteral("ImportoEntrata")].asFloat(), 1234.56);
    QCOMPARE(dst[QStringLiteral("Riga")].asInteger(), src[QStringLiteral("Riga")].asInteger());
    QCOMPARE(dst.fields(3).name(), QStringLiteral("Riga"));
    // Position 19 reads 3, the value written to Flag, which ties Flag to that position in this
    // layout.
    QCOMPARE(dst.fields(19).asInteger(), 3);
    // empty values stay empty (NULL), not zero
    QVERIFY(dst[QStringLiteral("ImportoUscita")].isNull());
    QVERIFY(dst[QStringLiteral("DataDocumento")].isNull());
}

void TableFilesTest::textConversionsOnNumericFields() {
    Fixture fx;
    Transaction tx(QStringLiteral("Ledora"), {QStringLiteral("Finanziario")});
    Table t(QStringLiteral("Ledora"), QStringLiteral("Finanziario"));
    t.open();
    t.append();
    // Every value is given as text, including integers and a day/month/year date. The field's type
    // decides how the text is parsed.
    t[QStringLiteral("Cassa")].setAsString(QStringLiteral("2"));
    t[QStringLiteral("NumeroRegistrazione")].setAsString(QStringLiteral("15"));
    t[QStringLiteral("DataRegistrazione")].setAsString(QStringLiteral("11/12/2001"));
    // A dot groups thousands and a comma marks the decimals, so "1.234,50" is read back as 1234.5.
    t[QStringLiteral("ContanteEuro")].setAsString(QStringLiteral("1.234,50"));
    t[QStringLiteral("ContanteLire")].setAsString(QStringLiteral("2390316"));
    t.post();
    QCOMPARE(t[QStringLiteral("Cassa")].asInteger(), 2);
    QCOMPARE(t[QStringLiteral("DataRegistrazione")].asDate(), QDate(2001, 12, 11));
    // The date comes back as text in the same day/month/year form it was given.
    QCOMPARE(t[QStringLiteral("DataRegistrazione")].asString(), QStringLiteral("11/12/2001"));
    QCOMPARE(t[QStringLiteral("ContanteEuro")].asFloat(), 1234.5);
    QCOMPARE(t[QStringLiteral("Riga")].asInteger(), 1); // numbered by the store
    // Both assignments must throw inside setAsString, while the row is being edited and before any
    // post.
    t.edit();
    QVERIFY_THROWS_EXCEPTION(
        StoreError, t[QStringLiteral("ContanteEuro")].setAsString(QStringLiteral("dodici")));
    QVERIFY_THROWS_EXCEPTION(
        StoreError, t[QStringLiteral("DataValuta")].setAsString(QStringLiteral("31/02/2001")));
    t.cancel();
    // After cancel(), the field still reads the value posted before the edit.
    QCOMPARE(t[QStringLiteral("ContanteEuro")].asFloat(), 1234.5);
}

// Connection::closeAll() drops every connection while a cursor is still open on one: the
// cursor then refuses each read and write with a message, closes, and opens again on a new
// connection, without touching the connection that is gone.
void TableFilesTest::tableOutlivesItsConnection() {
    Fixture fx;
    // This is the one row the cursor counts before and after connections are dropped.
    Fixture::addRow(QStringLiteral("Ledora"), QStringLiteral("Titoli"),
                    {{QStringLiteral("Cassa"), 1},
                     {QStringLiteral("NumeroRegistrazione"), 7},
                     {QStringLiteral("DataRegistrazione"), QDate(2001, 12, 11)},
                     {QStringLiteral("Polizza"), QStringLiteral("12345678")}});
    // Gives true only when the call throws a StoreError whose message contains the
    // closed-connection text. A call that returns normally gives false, and so does a StoreError
    // with any other message.
    const auto refused = [](const std::function<void()>& use) {
        try {
            use();
        } catch (const StoreError& e) {
            return e.message().contains(QStringLiteral("è stata chiusa"));
        }
        return false;
    };

    Table t(QStringLiteral("Ledora"), QStringLiteral("Titoli"));
    t.open();
    QCOMPARE(t.recordCount(), 1);
    // t is still active on a connection at this point.
    Connection::closeAll();
    QVERIFY(refused([&] { t.recordCount(); }));
    QVERIFY(refused([&] { t.first(); }));
    // The first step that throws ends the lambda, so the later steps may never run.
    QVERIFY(refused([&] {
        t.append();
        t[QStringLiteral("Cassa")].setAsInteger(1);
        t[QStringLiteral("NumeroRegistrazione")].setAsInteger(8);
        t.post();
    }));
    t.close(); // the pending row is dropped; nothing reaches a connection
    QVERIFY(!t.active());

    t.open(); // on a connection of its own again
    // The count is still one, so the refused append left nothing in the file.
    QCOMPARE(t.recordCount(), 1);
    QCOMPARE(t[QStringLiteral("Polizza")].asString(), QStringLiteral("12345678"));

    // a closed cursor holds no connection: after closeAll() it simply opens on a new one
    t.close();
    Connection::closeAll();
    // Opening after a second closeAll() must not depend on the connection the first reopen used.
    t.open();
    QCOMPARE(t.recordCount(), 1);
    t.close();
}

QTEST_MAIN(TableFilesTest)
#include "tst_tablefiles.moc"
