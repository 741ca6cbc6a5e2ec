// From a secondary desk's giros to the main desk's day balances: desk 2 posts giros through the
// entry program's data module, its closing copies the archive table files into a folder and
// empties its tables, the merge window on desk 1 merges that folder, and `cassa-admin saldi` on
// desk 1 then counts desk 2's registrations in the day.
#include "AdminRun.h"
#include "DmFusione.h"
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"
#include "FrmFusione.h"
#include "MergeSupport.h"

#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Query.h"

#include <QProcess>
#include <QtTest>

using namespace merge_test;

namespace {

// The working day of both desks; `init` sets the clock to it at 11:00 and `saldi` asks for this
// same date.
const QDate kDay(2001, 12, 11);
const QString L = QStringLiteral("LedoraLocale");

// Runs `cassa-admin saldi` for desk 1 on the day. When the tool fails, it returns the error text
// instead of the output, so the line comparisons that follow fail and show why.
QString saldi() {
    const AdminRun r = runAdmin({"saldi", "--cassa", "1", "--data", "11/12/2001"});
    if (r.code != 0)
        return QStringLiteral("cassa-admin saldi failed: ") + r.err;
    return r.out;
}

// The line of the output that starts (after blanks) with `start`, blanks squeezed.
QString line(const QString& out, const QString& start) {
    // Example: with start "AGEN", the line "  AGEN   AGENZIA GENERALE   1.000,00 ..." gives "AGEN
    // AGENZIA GENERALE 1.000,00 ...". When no line matches, the result is empty.
    for (const QString& l : out.split('\n'))
        if (l.trimmed().startsWith(start))
            return l.simplified();
    return {};
}

// One giro through the entry program's data module: a column amount, the drawer, a bank line.
void giro(TDmGiroContoFinanziario& dm, const QString& colonna, double in, double cashEuro,
          double bankEuro) {
    // Sets the registration's work row, then puts `in` as the entry of each column named `colonna`
    // with a zero exit, adds one drawer row and one bank row, and only then posts with `in`.
    store::Table& m = *dm.TbMovimentiTmp;
    m.edit();
    m["CausaleMastrino"].setAsString(QStringLiteral("GIRO"));
    m["DescrizioneOperazione"].setAsString(QStringLiteral("VERSAMENTO"));
    m.post();
    store::Table& c = *dm.TbColonneTmp;
    for (c.first(); !c.eof(); c.next())
        if (c["Colonna"].asString() == colonna) {
            c.edit();
            c["ColonnaEntrata"].setAsFloat(in);
            c["ColonnaUscita"].setAsFloat(0);
            c.post();
        }
    // With desk 2's AGEN giro, 100 of cash goes into the drawer and -100 onto the bank line.
    Fixture::addRow(L, "CassettoTmp",
                    {{"ContanteLire", 0.0},
                     {"ContanteEuro", cashEuro},
                     {"AssegnoLire", 0.0},
                     {"AssegnoEuro", 0.0}});
    Fixture::addRow(L, "FinanziarioTmp",
                    {{"ABICAB", "306901600"},
                     {"NumeroCC", "000000012345"},
                     {"Ragioneria", 1},
                     {"DataValuta", kDay},
                     {"DataEC", kDay},
                     {"ContanteEuro", bankEuro}});
    dm.PostRegistration(in);
}

void postGiros(const QVector<std::tuple<QString, double, double, double>>& giros) {
    // One data module holds the registration: the header is read and the work tables opened once,
    // before every giro of the list is posted through it.
    ScopedMessageRecorder quiet;
    TDmGiroContoFinanziario dm;
    dm.ReadHeader();
    dm.OpenWorkTables();
    dm.NewRegistration();
    for (const auto& g : giros)
        giro(dm, std::get<0>(g), std::get<1>(g), std::get<2>(g), std::get<3>(g));
}

// The export of a secondary desk's closing: the table files copied, then the tables emptied.
void closeSecondaryDesk(const QString& ledora, const QString& destination) {
    // The table files are copied before the tables are emptied; in the other order the export
    // would hold no rows.
    for (const char* mask : {"Colonne", "Movimenti", "Finanziario", "Titoli", "Assegni"})
        store::TableFiles::copyAll(ledora, QString::fromLatin1(mask), destination);
    // One transaction covers all five tables, so they are emptied together at the commit.
    store::Transaction tx(store::kLedora, {QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                                           QStringLiteral("Finanziario"), QStringLiteral("Titoli"),
                                           QStringLiteral("Assegni")});
    for (const char* t :
         {"Movimenti.db", "Colonne.db", "Finanziario.db", "Titoli.db", "Assegni.db"}) {
        store::Table table(store::kLedora, QString::fromLatin1(t));
        table.emptyTable();
    }
    tx.commit();
}

} // namespace

class TstRoundTrip : public QObject {
    Q_OBJECT
private slots:
    // Each posting gets the day's date from this clock; `cleanup` clears it with a null time.
    void init() { Clock::setNow(QDateTime(kDay, QTime(11, 0))); }
    void cleanup() { Clock::setNow(QDateTime()); }
    void secondaryDeskReachesTheMainDesksDay();
};

void TstRoundTrip::secondaryDeskReachesTheMainDesksDay() {
    if (!QFile::exists(programPath("cassa-admin")))
        QSKIP("cassa-admin is not built");
    // The folder the closing exports into and the merge reads from.
    QTemporaryDir floppy;
    {
        // Desk 2's fixture lives only in this block. It ends before desk 1's fixture is made.
        Fixture desk2(2, kDay);
        desk2.loadReferenceData();
        postGiros({{"AGEN", 100, 100, -100}, {"CASS", 40, 40, 0}});
        QCOMPARE(count(desk2.ledora(), "Movimenti"), 2);
        closeSecondaryDesk(desk2.ledora(), floppy.path());
        QCOMPARE(count(desk2.ledora(), "Movimenti"), 0);
    }
    QCOMPARE(count(floppy.path(), "Movimenti"), 2);
    QCOMPARE(count(floppy.path(), "Colonne"), 2);

    Fixture desk1(1, kDay);
    desk1.loadReferenceData();
    // Desk 1's own 1000 makes the merge's effect readable: AGEN goes from 1000 to 1000 + 100 =
    // 1.100,00, and CASS from 0 to 40,00.
    postGiros({{"AGEN", 1000, 1000, 0}});
    const QString before = saldi();
    QCOMPARE(line(before, "AGEN"), QStringLiteral("AGEN AGENZIA GENERALE 1.000,00 0,00 1.000,00"));
    QCOMPARE(line(before, "CASS"), QStringLiteral("CASS CASSA CONTANTI 0,00 0,00 0,00"));

    {
        ScopedMessageRecorder rec;
        TDmFusione dm;
        TFrmFusione window(&dm);
        // The folder choice returns the export folder at once, without a dialog, and true for
        // "chosen".
        window.ScegliDirectory = [&floppy](QWidget*, QString& dir) {
            dir = floppy.path();
            return true;
        };
        window.show();
        // The window hides itself once the merge is done.
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(rec.recorder.texts(), QStringList({"Fusione effettuta!"}));
    }
    QVERIFY(!store::AliasRegistry::exists("Fusione"));

    const QString after = saldi();
    QCOMPARE(line(after, "AGEN"), QStringLiteral("AGEN AGENZIA GENERALE 1.100,00 0,00 1.100,00"));
    QCOMPARE(line(after, "CASS"), QStringLiteral("CASS CASSA CONTANTI 40,00 0,00 40,00"));
    // The cash of the three giros: 1000 + 100 + 40 = 1.140,00.
    QCOMPARE(line(after, "Contanti"), QStringLiteral("Contanti 0 1.140,00"));
    // The only bank line is desk 2's -100.
    QCOMPARE(line(after, "306901600"),
             QStringLiteral("306901600 000000012345 INTESA SANPAOLO C/C ORDINARIO -100,00"));
    // desk 2's registrations keep their desk and numbers
    const QStringList mov = dump(desk1.ledora(), "Movimenti");
    // Desk 1's registration comes first in the dump, followed by desk 2's two.
    QCOMPARE(mov.size(), 3);
    QVERIFY(mov[1].startsWith("Cassa=2|NumeroRegistrazione=1|"));
    QVERIFY(mov[2].startsWith("Cassa=2|NumeroRegistrazione=2|"));
}

QTEST_MAIN(TstRoundTrip)
#include "tst_roundtrip.moc"
