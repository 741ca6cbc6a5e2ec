// cassa-admin saldi: the day's situation printed from the closing's own computation, with the
// archives left byte for byte as they were.
#include "AdminRun.h"
#include "Fixture.h"
#include "SheetRead.h"

#include "foundation/StartupGuard.h"

#include "store/Connection.h"
#include "store/Query.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

// The archive alias every fixture row goes into, and the one business day all registrations are
// filed under.
const QString L = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

// The line of the output that starts (after blanks) with `start`, blanks squeezed.
QString line(const QString& out, const QString& start) {
    // The first matching line wins. simplified() turns column padding into single spaces, so the
    // expected strings do not depend on the report's alignment.
    for (const QString& l : out.split('\n'))
        if (l.trimmed().startsWith(start))
            return l.simplified();
    // No matching line gives an empty string, so a missing row shows up as a failed QCOMPARE
    // rather than a crash.
    return {};
}

void fillDay() {
    // Both tables are written under one transaction, and the rows are kept only by the commit at
    // the end.
    store::Transaction tx(L, {"Colonne", "Finanziario"});
    auto col = [](int cassa, const char* c, double in, double out) {
        Fixture::addRow(L, "Colonne",
                        {{"Cassa", cassa},
                         {"NumeroRegistrazione", 1},
                         {"DataRegistrazione", kDay},
                         {"Colonna", c},
                         {"ColonnaEntrata", in},
                         {"ColonnaUscita", out}});
    };
    // Desk 1 and desk 2 together give AGEN 1500+100 = 1600 in and 250.50 out. The printed desk 1
    // situation expects exactly these figures, so desk 2's rows count in it.
    col(1, "AGEN", 1500, 250.5);
    col(2, "AGEN", 100, 0);
    col(4, "AGEN", 7777, 0); // desk 4 is not part of desk 1's day
    col(1, "SOSP", 0, 40);
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", 1},
                     {"DataRegistrazione", kDay},
                     {"ABICAB", "000000001"},
                     {"NumeroCC", "00000000000000000000"},
                     {"ContanteLire", 1936270},
                     {"ContanteEuro", 20.25},
                     {"AssegnoLire", 0},
                     {"AssegnoEuro", 300}});
    // The Finanziario row of desk 3 still appears in desk 1's current accounts as 12.345,60.
    Fixture::addRow(L, "Finanziario",
                    {{"Cassa", 3},
                     {"NumeroRegistrazione", 1},
                     {"DataRegistrazione", kDay},
                     {"ABICAB", "503411700"},
                     {"NumeroCC", "000000067890"},
                     {"ContanteEuro", 12345.6}});
    tx.commit();
}

} // namespace

class TstSaldiCommand : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Without the built binary every test would fail on launch, so the whole case is skipped
        // instead.
        if (!QFile::exists(programPath("cassa-admin")))
            QSKIP("cassa-admin is not built");
    }
    void printsTheDayAndWritesNoArchive();
    void defaultsToTheOperativeDeskAndItsDate();
    void refusesBadArguments();
    void spreadsheetsHoldTheFigures();
    void runsWhileTheGiroRunsAndLeavesItsWorkTables();
};

void TstSaldiCommand::printsTheDayAndWritesNoArchive() {
    Fixture fx;
    fx.loadReferenceData();
    fillDay();
    // The hashes are taken before the command runs, so any byte the command writes to either
    // folder makes the later comparisons fail.
    const QByteArray before = folderHash(fx.ledora());
    const QByteArray localBefore = folderHash(fx.local());

    const AdminRun r = runAdmin({"saldi", "--cassa", "1", "--data", "11/12/2001"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.startsWith(QLatin1String("Situazione della cassa 1 in data 11/12/2001")));
    QCOMPARE(line(r.out, "AGEN"), QStringLiteral("AGEN AGENZIA GENERALE 1.600,00 250,50 1.349,50"));
    QCOMPARE(line(r.out, "CASS"), QStringLiteral("CASS CASSA CONTANTI 0,00 0,00 0,00"));
    // SOSP has only the 40 out of desk 1, so its balance is 0 - 40 = -40,00.
    QCOMPARE(line(r.out, "SOSP"), QStringLiteral("SOSP SOSPESI DA INCASSARE 0,00 40,00 -40,00"));
    // The totals add AGEN and SOSP: 1600 in, 250.50 + 40 = 290.50 out, and a balance of 1.309,50.
    QCOMPARE(line(r.out, "Totale colonne"),
             QStringLiteral("Totale colonne 1.600,00 290,50 1.309,50"));
    // Lire print as whole numbers with dot grouping, and Euro with two decimals.
    QCOMPARE(line(r.out, "Contanti"), QStringLiteral("Contanti 1.936.270 20,25"));
    QCOMPARE(line(r.out, "Assegni"), QStringLiteral("Assegni 0 300,00"));
    QCOMPARE(line(r.out, "Totale cassetto"), QStringLiteral("Totale cassetto 1.936.270 320,25"));
    QCOMPARE(line(r.out, "503411700"),
             QStringLiteral("503411700 000000067890 BANCO BPM C/C PREMI 12.345,60"));
    // This account has no row in fillDay, yet the test expects it listed at 0,00.
    QCOMPARE(line(r.out, "306901600"),
             QStringLiteral("306901600 000000012345 INTESA SANPAOLO C/C ORDINARIO 0,00"));
    QCOMPARE(line(r.out, "Totale conti"), QStringLiteral("Totale conti correnti 12.345,60"));
    // 1.936.270 Lire are 1.000,00 Euro
    QCOMPARE(line(r.out, "TOTALE GENERALE"),
             QStringLiteral("TOTALE GENERALE (lire convertite in euro) 13.665,85"));

    QCOMPARE(folderHash(fx.ledora()), before);
    QCOMPARE(folderHash(fx.local()), localBefore); // computed in a work area of its own
}

void TstSaldiCommand::defaultsToTheOperativeDeskAndItsDate() {
    Fixture fx(4);
    fx.loadReferenceData();
    fillDay();
    // The printed date must be 11/12/2001 even though DataDiLavoro is five days later, so the date
    // is taken from DataCassa4.
    Fixture::setHeader({{"DataCassa4", kDay}, {"DataDiLavoro", kDay.addDays(5)}});
    const AdminRun r = runAdmin({"saldi"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY(r.out.startsWith(QLatin1String("Situazione della cassa 4 in data 11/12/2001\n")));
    // Only desk 4's 7777 counts here. The rows of desks 1 and 2 stay out.
    QCOMPARE(line(r.out, "AGEN"), QStringLiteral("AGEN AGENZIA GENERALE 7.777,00 0,00 7.777,00"));
    // The expected grand total is 0,00, because no Finanziario row of desk 3 or any other desk
    // enters desk 4's total.
    QCOMPARE(line(r.out, "TOTALE GENERALE"),
             QStringLiteral("TOTALE GENERALE (lire convertite in euro) 0,00"));
}

// The .xlsx and the .csv of the day hold every amount and total of the printed situation, in
// its order, as an independent reader finds them.
void TstSaldiCommand::spreadsheetsHoldTheFigures() {
    if (!sheet_read::haveReader())
        QSKIP("python3-openpyxl non installato");
    Fixture fx;
    fx.loadReferenceData();
    fillDay();
    const QString xlsx = QDir(fx.root()).absoluteFilePath("saldi.xlsx");
    const QString csv = QDir(fx.root()).absoluteFilePath("saldi.csv");
    const AdminRun r =
        runAdmin({"saldi", "--cassa", "1", "--data", "11/12/2001", "--xlsx", xlsx, "--csv", csv});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // section('\n', 1) drops the heading line, so its desk number and date are not read as
    // amounts. The grand total 13.665,85 is expected back as 1366585, a count of cents.
    const QVector<qint64> printed = sheet_read::amounts(r.out.section('\n', 1), true);
    QVERIFY(printed.contains(1366585)); // TOTALE GENERALE
    for (const QString& file : {xlsx, csv}) {
        QString error;
        const QStringList rows = sheet_read::rows(file, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(rows.value(0).startsWith("Situazione della cassa 1 in data 11/12/2001"));
        // rows.mid(1) skips the heading row. Tabs become spaces so the cells are parsed like the
        // printed text, and the order of the amounts must match too.
        QCOMPARE(sheet_read::amounts(rows.mid(1).join('\n').replace('\t', ' '), true), printed);
        // Empty cells sit between the label and the three amounts, one per tab.
        QVERIFY(rows.contains("Totale colonne\t\t\t1.600,00\t290,50\t1.309,50"));
    }
    // no file where the archives are
    const AdminRun refused =
        runAdmin({"saldi", "--csv", QDir(fx.ledora()).absoluteFilePath("saldi.csv")});
    // A target file inside the archive folder ends with code 1, not the argument-error code 2, and
    // prints nothing.
    QCOMPARE(refused.code, 1);
    QVERIFY(refused.out.isEmpty());
}

void TstSaldiCommand::refusesBadArguments() {
    Fixture fx;
    fx.loadReferenceData();
    for (const QStringList& args :
         {QStringList{"saldi", "--cassa", "5"}, QStringList{"saldi", "--data", "31/02/2001"},
          QStringList{"saldi", "--cassa"}, QStringList{"saldi", "1"}}) {
        const AdminRun r = runAdmin(args);
        QVERIFY2(r.code == 2, qPrintable(args.join(' ')));
        QVERIFY(r.out.isEmpty());
    }
}

// The giro entry holds its lock and has rows in the workstation's work tables: the day's
// situation is computed all the same, and the work tables stay byte for byte as they were.
void TstSaldiCommand::runsWhileTheGiroRunsAndLeavesItsWorkTables() {
    Fixture fx;
    fx.loadReferenceData();
    fillDay();
    Fixture::addRow("LedoraLocale", "ColonneTmp", {{"Colonna", "AGEN"}, {"ColonnaEntrata", 42}});
    ProgramLock giro(QStringLiteral("Giro/Conto Finanziario"));
    // The lock is held for the whole run and released only after every check.
    QVERIFY(giro.acquire());
    const QByteArray local = folderHash(fx.local());
    const QByteArray ledora = folderHash(fx.ledora());
    const AdminRun r = runAdmin({"saldi", "--cassa", "1", "--data", "11/12/2001"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(line(r.out, "AGEN"), QStringLiteral("AGEN AGENZIA GENERALE 1.600,00 250,50 1.349,50"));
    QCOMPARE(folderHash(fx.local()), local);
    QCOMPARE(folderHash(fx.ledora()), ledora);
    // The one inserted row is still there after the run.
    QCOMPARE(Fixture::count("LedoraLocale", "ColonneTmp"), 1);
    giro.release();
}

QTEST_MAIN(TstSaldiCommand)
#include "tst_saldicommand.moc"
