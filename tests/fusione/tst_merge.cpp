// The merge data module without its window: every pair appended in one transaction, field by
// field by position; refused directories (missing tables, other layouts, store errors) append
// nothing; the Coge exception; line numbers given by the main tables; the folder read by its
// own path, nothing written in the alias registry.
#include "DmFusione.h"
#include "Fixture.h"
#include "MergeSupport.h"

#include "store/AgencyLock.h"
#include "store/AliasRegistry.h"
#include "store/Connection.h"
#include "store/StoreError.h"

#include <QtTest>

using namespace merge_test;

namespace {

// Date of every exported registration, and of the extra row replaceLayout adds.
const QDate kDay(2001, 12, 11);
// the main archive, a folder or a schema on a server as the test installation is
const QString kMain = QStringLiteral("Ledora");

// Reads the header first so the module knows the operative desk and the accounting flag, then
// points at the folder and merges; each call uses a fresh module.
TDmFusione::Risultato merge(const QString& dir) {
    TDmFusione dm;
    dm.LeggiIntestazione();
    dm.PuntaCartella(dir);
    return dm.Fondi();
}

// The rows of a dump whose text holds `part`.
QStringList only(const QStringList& rows, const QString& part) {
    QStringList out;
    for (const QString& r : rows)
        if (r.contains(part))
            out << r;
    return out;
}

void removeTable(const QString& dir, const QString& table) {
    store::TableFiles::remove(dir, table);
    // Checked so each refusal case really lacks the table.
    QVERIFY(!store::TableFiles::exists(dir, table));
}

// Re-creates a table of the export with a changed layout and one row in it.
void replaceLayout(const QString& dir, const QString& table,
                   const std::function<void(store::TableDef&)>& change) {
    // Starts from the schema's own definition, so only the caller's change differs from the layout
    // the merge expects.
    store::TableDef def = store::Schema::table(table);
    change(def);
    store::TableFiles::create(dir, def);
    // One row keyed as desk 2, registration 99, so the table is not empty and only its layout can
    // cause the refusal.
    addRow(dir, table, {{"Cassa", 2}, {"NumeroRegistrazione", 99}, {"DataRegistrazione", kDay}});
}

int fieldIndex(const store::TableDef& d, const char* name) {
    return d.indexOf(QString::fromLatin1(name));
}

// A trigger in a main table's file that refuses the row whose `field` holds `value`.
void refuseRow(const Fixture& fx, const QString& table, const QString& field,
               const QString& value) {
    // On a server the trigger is a PostgreSQL function; the field is lowercased because PostgreSQL
    // folds unquoted column names to lower case.
    if (Fixture::onServer()) {
        store::Query f(kMain, QStringLiteral("CREATE FUNCTION rifiuta() RETURNS trigger LANGUAGE "
                                             "plpgsql AS $$ BEGIN IF NEW.%1 = '%2' THEN RAISE "
                                             "EXCEPTION 'riga rifiutata'; END IF; RETURN NEW; "
                                             "END $$")
                                  .arg(field.toLower(), value));
        f.execSQL();
        store::Query t(kMain, QStringLiteral("CREATE TRIGGER Rifiuta BEFORE INSERT ON %1 FOR EACH "
                                             "ROW EXECUTE FUNCTION rifiuta()")
                                  .arg(table));
        t.execSQL();
        return;
    }
    // Otherwise the trigger goes into the schema of the attached table file, in SQLite syntax, so
    // inserting the matching row aborts.
    store::Connection& c = store::Connection::forDirectory(fx.ledora());
    const QString schema = c.attach(table);
    c.exec(QStringLiteral("CREATE TRIGGER %1.Rifiuta BEFORE INSERT ON %2 WHEN NEW.%3 = '%4' "
                          "BEGIN SELECT RAISE(ABORT, 'riga rifiutata'); END")
               .arg(store::quoteIdent(schema), store::quoteIdent(table), store::quoteIdent(field),
                    value));
    // Closes the connection used for the trigger before the merge runs.
    store::Connection::closeAll();
}

// Whether the store reads a table whose file is named in capitals ("PROBE.DB").
} // namespace

class TstMerge : public QObject {
    Q_OBJECT
private slots:
    void appendsEveryRowFieldByField();
    void lineNumbersGivenByTheMainTables();
    void refusedDirectoryAppendsNothing_data();
    void refusedDirectoryAppendsNothing();
    void accountingAndTheCogeTable_data();
    void accountingAndTheCogeTable();
    void sameExportTwiceAppendsNothingTheSecondTime();
    void failureInTheLastTableAppendsNothing_data();
    void failureInTheLastTableAppendsNothing();
    void sourceTablesNamedInCapitals();
    void nothingWrittenInTheRegistry();
    void refusedWhileAnotherOperationHoldsTheAgency();
    void secondChoiceReadsTheNewDirectory();
    void headerOfTheOperativeDesk();
};

void TstMerge::appendsEveryRowFieldByField() {
    Fixture fx;
    // the main desk's own registration stays as it is
    addRegistration(kMain, 1, 1, kDay, 10);
    const auto before = archives(kMain);
    const QStringList header = dump(kMain, "IntestazioneAgenzia");

    Export ex;
    ex.addRegistration(2, 1, kDay, 120.5);
    ex.addRegistration(2, 2, kDay, 7.25);
    // Hash of the export's files, compared after the merge.
    const QByteArray exportFiles = folderHash(ex.path());
    const TDmFusione::Risultato r = merge(ex.path());
    QCOMPARE(r.esito, TDmFusione::Esito::Fusa);
    QCOMPARE(r.tabelleFuse,
             QStringList({"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"}));
    // Each registration has one Movimenti, two Colonne, two Finanziario, one Titoli and one
    // Assegni row, so two registrations give 2+4+4+2+2 = 14 rows.
    QCOMPARE(r.righe, qint64(2 + 4 + 4 + 2 + 2));

    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"}) {
        const QStringList main = dump(kMain, t);
        // every field of every source row, the key and the line number included
        QCOMPARE(only(main, "Cassa=2|"), dump(ex.path(), t));
        QCOMPARE(only(main, "Cassa=1|"), before[t]);
    }
    QCOMPARE(dump(kMain, "Coge"), before["Coge"]); // accounting off
    QCOMPARE(folderHash(ex.path()), exportFiles);  // the export is neither emptied nor changed
    QCOMPARE(dump(kMain, "IntestazioneAgenzia"), header);
}

void TstMerge::lineNumbersGivenByTheMainTables() {
    Fixture fx;
    // Accounting on, so Coge is merged too.
    Fixture::setHeader({{"FlagCoge", "SI"}});
    // lines of desk 2's registration 1 already in the main archives, without their Movimenti row
    for (int i = 0; i < 2; ++i) {
        Fixture::addRow("Ledora", "Colonne",
                        {{"Cassa", 2},
                         {"NumeroRegistrazione", 1},
                         {"DataRegistrazione", kDay},
                         {"Colonna", "SOSP"}});
        Fixture::addRow("Ledora", "Coge",
                        {{"Cassa", 2},
                         {"NumeroRegistrazione", 1},
                         {"DataRegistrazione", kDay},
                         {"Riga", i + 1},
                         {"Conto", "99999999"}});
    }
    // Export(true) includes a Coge table.
    Export ex(true);
    ex.addRegistration(2, 1, kDay, 50);
    QCOMPARE(merge(ex.path()).esito, TDmFusione::Esito::Fusa);

    const QStringList col = dump(kMain, "Colonne");
    // Two Colonne lines already exist for desk 2's registration 1, so the incoming AGEN and CASS
    // lines are numbered on from them as 3 and 4.
    QCOMPARE(col.size(), 4);
    QVERIFY(col[2].contains("|Colonna=AGEN|Riga=3|"));
    QVERIFY(col[3].contains("|Colonna=CASS|Riga=4|"));
    // Coge has no key to collide with: its lines keep the numbers they came with
    const QStringList coge = dump(kMain, "Coge");
    // The two lines already there plus the export's two; each incoming account appears once, with
    // the Riga it had in the export.
    QCOMPARE(coge.size(), 4);
    QCOMPARE(only(coge, "Conto=18010001").size(), 1);
    QVERIFY(only(coge, "Conto=18010001").first().contains("|Riga=1|"));
    QVERIFY(only(coge, "Conto=40100000").first().contains("|Riga=2|"));
}

// Ways an export folder is made unusable; each must lead to a refusal.
enum class Guasto {
    NoMovimenti,
    NoAssegni,
    EmptyFolder,
    FolderMissing,
    MainFolder,
    FieldsSwapped,
    OtherType,
    WiderField,
    FieldMore,
    FieldRenamed,
    NotATable
};

void TstMerge::refusedDirectoryAppendsNothing_data() {
    QTest::addColumn<Guasto>("guasto");
    QTest::newRow("no Movimenti table") << Guasto::NoMovimenti;
    QTest::newRow("no Assegni table") << Guasto::NoAssegni;
    QTest::newRow("empty folder") << Guasto::EmptyFolder;
    QTest::newRow("folder missing") << Guasto::FolderMissing;
    QTest::newRow("the main archives' own folder") << Guasto::MainFolder;
    QTest::newRow("Colonne with two fields swapped") << Guasto::FieldsSwapped;
    QTest::newRow("Movimenti with a total held as text") << Guasto::OtherType;
    QTest::newRow("Colonne with a wider policy field") << Guasto::WiderField;
    QTest::newRow("Titoli with one field more") << Guasto::FieldMore;
    QTest::newRow("Finanziario with a field renamed") << Guasto::FieldRenamed;
    QTest::newRow("Movimenti.db not a table file") << Guasto::NotATable;
}

void TstMerge::refusedDirectoryAppendsNothing() {
    QFETCH(Guasto, guasto);
    Fixture fx;
    // A main-desk registration, so 'nothing appended' is checked against archives that are not
    // empty.
    addRegistration(kMain, 1, 1, kDay, 10);
    const auto before = archives(kMain);

    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    ex.addRegistration(2, 2, kDay, 30);
    QString dir = ex.path();
    switch (guasto) {
    case Guasto::NoMovimenti:
        removeTable(dir, "Movimenti");
        break;
    case Guasto::NoAssegni:
        removeTable(dir, "Assegni");
        break;
    case Guasto::EmptyFolder:
        for (const QString& t : archiveTables())
            removeTable(dir, t);
        break;
    case Guasto::FolderMissing:
        // A subfolder that is never created.
        dir += QStringLiteral("/nessuna");
        break;
    case Guasto::MainFolder:
        // Merging the main archives into themselves must be refused; on a server there is no such
        // folder.
        if (Fixture::onServer())
            QSKIP("the main archive on a server has no folder to merge from");
        dir = fx.ledora();
        break;
    case Guasto::FieldsSwapped:
        replaceLayout(dir, "Colonne", [](store::TableDef& d) {
            std::swap(d.fields[fieldIndex(d, "Polizza")], d.fields[fieldIndex(d, "Quietanza")]);
        });
        break;
    case Guasto::OtherType:
        replaceLayout(dir, "Movimenti", [](store::TableDef& d) {
            d.fields[fieldIndex(d, "TotaleOperazione")] = {"TotaleOperazione",
                                                           store::FieldType::String, 10};
        });
        break;
    case Guasto::WiderField:
        replaceLayout(dir, "Colonne",
                      [](store::TableDef& d) { d.fields[fieldIndex(d, "Polizza")].size = 10; });
        break;
    case Guasto::FieldMore:
        replaceLayout(dir, "Titoli", [](store::TableDef& d) {
            d.fields.append({"Note", store::FieldType::String, 20});
        });
        break;
    case Guasto::FieldRenamed:
        replaceLayout(dir, "Finanziario", [](store::TableDef& d) {
            d.fields[fieldIndex(d, "DataEC")].name = "DataEstratto";
        });
        break;
    case Guasto::NotATable: {
        // Every connection is closed before the file is overwritten with 4096 bytes of 'x', so no
        // connection keeps the old file open.
        store::Connection::closeAll();
        QFile f(QDir(dir).absoluteFilePath("Movimenti.db"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
        break;
    }
    }
    // For every case: Rifiutata with a reason, zero rows counted and every main table as before.
    const TDmFusione::Risultato r = merge(dir);
    QCOMPARE(r.esito, TDmFusione::Esito::Rifiutata);
    QVERIFY(!r.motivo.isEmpty());
    QCOMPARE(r.righe, qint64(0));
    QCOMPARE(archives(kMain), before);
}

void TstMerge::accountingAndTheCogeTable_data() {
    QTest::addColumn<QString>("flagCoge");
    QTest::addColumn<bool>("exportHasCoge");
    QTest::addColumn<TDmFusione::Esito>("esito");
    QTest::addColumn<int>("cogeAppended");
    // 4 Coge rows are two lines for each of the two registrations.
    QTest::newRow("on, Coge exported") << "SI" << true << TDmFusione::Esito::Fusa << 4;
    QTest::newRow("on, no Coge table: the five merged")
        << "SI" << false << TDmFusione::Esito::SenzaCoge << 0;
    QTest::newRow("off, Coge exported: left out") << "NO" << true << TDmFusione::Esito::Fusa << 0;
    // Only the exact text SI turns accounting on; lower case counts as off.
    QTest::newRow("\"si\" is off") << "si" << true << TDmFusione::Esito::Fusa << 0;
}

void TstMerge::accountingAndTheCogeTable() {
    QFETCH(QString, flagCoge);
    QFETCH(bool, exportHasCoge);
    QFETCH(TDmFusione::Esito, esito);
    QFETCH(int, cogeAppended);
    Fixture fx;
    Fixture::setHeader({{"FlagCoge", flagCoge}});
    Export ex(exportHasCoge);
    ex.addRegistration(2, 1, kDay, 20);
    ex.addRegistration(2, 2, kDay, 30);
    const TDmFusione::Risultato r = merge(ex.path());
    QCOMPARE(r.esito, esito);
    QCOMPARE(count(kMain, "Movimenti"), 2);
    QCOMPARE(count(kMain, "Colonne"), 4);
    QCOMPARE(count(kMain, "Finanziario"), 4);
    QCOMPARE(count(kMain, "Titoli"), 2);
    QCOMPARE(count(kMain, "Assegni"), 2);
    QCOMPARE(count(kMain, "Coge"), cogeAppended);
    // With SenzaCoge the five tables are merged, Coge gets nothing and the reason says so.
    if (esito == TDmFusione::Esito::SenzaCoge)
        QVERIFY(r.motivo.contains("Coge"));
}

void TstMerge::sameExportTwiceAppendsNothingTheSecondTime() {
    Fixture fx;
    Fixture::setHeader({{"FlagCoge", "SI"}});
    Export ex(true);
    ex.addRegistration(2, 1, kDay, 20);
    ex.addRegistration(2, 2, kDay, 30);
    QCOMPARE(merge(ex.path()).esito, TDmFusione::Esito::Fusa);
    const auto once = archives(kMain);
    QCOMPARE(once["Movimenti"].size(), 2);

    // The second merge collides on the keys of the rows appended the first time; even Coge, which
    // has no key, is left as after the first merge, so nothing of the second run stays.
    const TDmFusione::Risultato again = merge(ex.path());
    QCOMPARE(again.esito, TDmFusione::Esito::Rifiutata);
    QVERIFY2(again.motivo.contains("chiave"), qPrintable(again.motivo));
    QCOMPARE(archives(kMain), once);
}

void TstMerge::failureInTheLastTableAppendsNothing_data() {
    QTest::addColumn<QString>("flagCoge");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // Accounting off makes Assegni the last table merged; accounting on makes it Coge.
    QTest::newRow("accounting off: Assegni last") << "NO"
                                                  << "Assegni"
                                                  << "NumeroAssegno"
                                                  << "A3";
    QTest::newRow("accounting on: Coge last") << "SI"
                                              << "Coge"
                                              << "Conto"
                                              << "40100000";
}

void TstMerge::failureInTheLastTableAppendsNothing() {
    QFETCH(QString, flagCoge);
    QFETCH(QString, table);
    QFETCH(QString, field);
    QFETCH(QString, value);
    Fixture fx;
    Fixture::setHeader({{"FlagCoge", flagCoge}});
    Export ex(true);
    // Three registrations, with totals 10, 20 and 30.
    for (int n = 1; n <= 3; ++n)
        ex.addRegistration(2, n, kDay, 10.0 * n);
    refuseRow(fx, table, field, value); // the last row of the last table is refused
    const auto before = archives(kMain);

    const TDmFusione::Risultato r = merge(ex.path());
    QCOMPARE(r.esito, TDmFusione::Esito::Rifiutata);
    QVERIFY2(r.motivo.contains(table), qPrintable(r.motivo));
    // Everything before the refused row, earlier tables included, is undone; Movimenti started
    // empty, so any leftover would show.
    QCOMPARE(archives(kMain), before);
    QCOMPARE(before["Movimenti"].size(), 0);
}

void TstMerge::sourceTablesNamedInCapitals() {
    Fixture fx;
    Fixture::setHeader({{"FlagCoge", "SI"}});
    Export ex(true);
    ex.addRegistration(2, 1, kDay, 20);
    // Expected dumps taken while the files still have their own names.
    const auto expected = archives(ex.path());
    // Connections closed before the files are renamed under them.
    store::Connection::closeAll();
    QDir d(ex.path());
    for (const QString& f : d.entryList(QDir::Files))
        QVERIFY(d.rename(f, f.toUpper()));
    const QStringList files = d.entryList(QDir::Files, QDir::Name);
    QVERIFY(files.contains("MOVIMENTI.DB"));

    const TDmFusione::Risultato r = merge(ex.path());
    QVERIFY2(r.esito == TDmFusione::Esito::Fusa, qPrintable(r.motivo));
    for (const QString& t : archiveTables())
        QCOMPARE(dump(kMain, t), expected[t]);
    // read where they are: no second file beside them
    QCOMPARE(d.entryList(QDir::Files, QDir::Name), files);
}

void TstMerge::nothingWrittenInTheRegistry() {
    Fixture fx;
    Export a, b;
    a.addRegistration(2, 1, kDay, 20);
    b.addRegistration(3, 1, kDay, 30);
    // The registry file's bytes before the merges, compared byte for byte afterwards.
    QFile ini(store::AliasRegistry::registryPath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray registry = ini.readAll();
    ini.close();
    {
        // One module for two folders: PuntaCartella re-points the source tables, as their
        // directory() shows, without adding an alias.
        TDmFusione dm;
        dm.LeggiIntestazione();
        dm.PuntaCartella(a.path());
        QCOMPARE(dm.TbMovimentiF.directory(), a.path());
        QCOMPARE(dm.Fondi().esito, TDmFusione::Esito::Fusa);
        dm.PuntaCartella(b.path());
        QCOMPARE(dm.TbCogeF.directory(), b.path());
        QCOMPARE(dm.Fondi().esito, TDmFusione::Esito::Fusa);
        QVERIFY(!store::AliasRegistry::exists("Fusione"));
    }
    // Re-read once the module is destroyed, so nothing written at teardown escapes.
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QCOMPARE(ini.readAll(), registry);
    // One registration from each folder, desks 2 and 3.
    QCOMPARE(count(kMain, "Movimenti"), 2);
}

void TstMerge::refusedWhileAnotherOperationHoldsTheAgency() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    const auto before = archives(kMain);
    {
        // Another operation holds desk 1; the merge is blocked before it appends anything.
        store::AgencyLock closing(QStringLiteral("chiusura della cassa 1"),
                                  store::AgencyLock::Scope::Desk, 1);
        const TDmFusione::Risultato r = merge(ex.path());
        QCOMPARE(r.esito, TDmFusione::Esito::Bloccata);
        QVERIFY2(r.motivo.startsWith("«fusione» non è possibile ora: è in corso «chiusura della "
                                     "cassa 1» sulla postazione"),
                 qPrintable(r.motivo));
        QCOMPARE(r.righe, qint64(0));
        QCOMPARE(archives(kMain), before);
    }
    // let go at the end of every merge, refused or not
    const TDmFusione::Risultato refused = merge(ex.path() + "/nessuna");
    QCOMPARE(refused.esito, TDmFusione::Esito::Rifiutata);
    QCOMPARE(merge(ex.path()).esito, TDmFusione::Esito::Fusa);
    // The holder of a folder store is checked only when not on a server.
    if (!Fixture::onServer())
        QVERIFY(store::AgencyLock::holder(fx.ledora()).isEmpty());
    // Taking a «fusione» lock last checks that no merge left one held.
    store::AgencyLock after(QStringLiteral("fusione"));
}

void TstMerge::secondChoiceReadsTheNewDirectory() {
    Fixture fx;
    Export first, second;
    first.addRegistration(2, 1, kDay, 20);
    removeTable(first.path(), "Movimenti");
    second.addRegistration(3, 7, kDay, 70);
    TDmFusione dm;
    dm.LeggiIntestazione();
    // The same module refused once and re-pointed: the second merge reads only the new folder.
    dm.PuntaCartella(first.path());
    QCOMPARE(dm.Fondi().esito, TDmFusione::Esito::Rifiutata);
    dm.PuntaCartella(second.path());
    QCOMPARE(dm.Fondi().esito, TDmFusione::Esito::Fusa);
    // Equal dumps show desk 3's registration 7 arrived and no row of the first folder did.
    for (const char* t : {"Movimenti", "Colonne", "Assegni"})
        QCOMPARE(dump(kMain, t), dump(second.path(), t));
}

void TstMerge::headerOfTheOperativeDesk() {
    // Desk 3 operative with accounting on; reading the header sets both fields.
    Fixture fx(3);
    Fixture::setHeader({{"FlagCoge", "SI"}});
    TDmFusione dm;
    dm.LeggiIntestazione();
    QCOMPARE(dm.CassaOperativa, 3);
    QVERIFY(dm.Coge);
    // A static text built from the desk number; '\r' separates its two sentences.
    QCOMPARE(TDmFusione::AvvisoCassaNonPrincipale(3),
             QStringLiteral(
                 "Attenzione!!! N.ro Cassa Operativa '3' !!!\rLa fusione con le casse secondarie è "
                 "possibile solo se è operativa la Cassa Principale '1' !!!"));
}

QTEST_MAIN(TstMerge)
#include "tst_merge.moc"
