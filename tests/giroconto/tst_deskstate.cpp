// Posting against a desk that moved on while the registration was open, and the programs'
// own statements on table files spelt in upper case.
#include "AdminRun.h"
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"

#include "foundation/MessageService.h"
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Table.h"

#include <QDir>
#include <QProcess>
#include <QtTest>

namespace {

// Reads the desk header, opens the work tables and begins a new registration. The tests always
// call this before fill and PostRegistration.
void start(TDmGiroContoFinanziario& dm) {
    dm.ReadHeader();
    dm.OpenWorkTables();
    dm.NewRegistration();
}

// Sets the GIRO reason and a description on the movement row, puts `amount` into the AGEN column's
// entry, and adds a drawer row holding the same cash amount. upperCaseTableFiles expects this to
// give an imbalance of 0 with a net of `amount`.
void fill(TDmGiroContoFinanziario& dm, double amount) {
    store::Table& m = *dm.TbMovimentiTmp;
    m.edit();
    m["CausaleMastrino"].setAsString(QStringLiteral("GIRO"));
    m["DescrizioneOperazione"].setAsString(QStringLiteral("PROVA"));
    m.post();
    store::Table& t = *dm.TbColonneTmp;
    // Stops at the first AGEN row. If there is none, no column is changed.
    for (t.first(); !t.eof(); t.next())
        if (t["Colonna"].asString() == QLatin1String("AGEN")) {
            t.edit();
            t["ColonnaEntrata"].setAsFloat(amount);
            t.post();
            break;
        }
    Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("CassettoTmp"),
                    {{"Cassa", 1}, {"ContanteEuro", amount}});
}

// Returns the first field of the query's first row as an integer; it is also used for a Sum.
int count(const QString& alias, const QString& sql) {
    store::Query q(alias, sql);
    q.open();
    return q.fields(0).asInteger();
}

} // namespace

class TstDeskState : public QObject {
    Q_OBJECT
private slots:
    void postsUnderTheDesksCurrentNumberAndDate_data();
    void postsUnderTheDesksCurrentNumberAndDate();
    void upperCaseTableFiles();
    void checkAfterGirocontoEnded();
};

void TstDeskState::postsUnderTheDesksCurrentNumberAndDate_data() {
    // -1 and an invalid date leave the header as it was. An empty message means no message is
    // expected.
    QTest::addColumn<int>("counterMeanwhile"); // -1: unchanged
    QTest::addColumn<QDate>("dateMeanwhile");  // invalid: unchanged
    QTest::addColumn<int>("number");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::newRow("nothing changed") << -1 << QDate() << 1 << QDate(2001, 12, 31) << "";
    // The posting takes the desk's counter plus one: 7 meanwhile gives 8, and 3 together with a
    // new date gives 4. The message names the date only when the date moved, as in the last two
    // rows.
    QTest::newRow("another workstation posted")
        << 7 << QDate() << 8 << QDate(2001, 12, 31)
        << "La registrazione è stata salvata con il numero 00008";
    QTest::newRow("a closing moved the desk into the new year")
        << 0 << QDate(2002, 1, 2) << 1 << QDate(2002, 1, 2)
        << "La registrazione è stata salvata con il numero 00001 e la data 02/01/2002";
    QTest::newRow("new date and already a posting on it")
        << 3 << QDate(2002, 1, 2) << 4 << QDate(2002, 1, 2)
        << "La registrazione è stata salvata con il numero 00004 e la data 02/01/2002";
}

void TstDeskState::postsUnderTheDesksCurrentNumberAndDate() {
    QFETCH(int, counterMeanwhile);
    QFETCH(QDate, dateMeanwhile);
    QFETCH(int, number);
    QFETCH(QDate, date);
    QFETCH(QString, message);
    Fixture fx(1, QDate(2001, 12, 31));
    fx.loadReferenceData();
    ScopedMessageRecorder msgs;
    TDmGiroContoFinanziario dm;
    start(dm);
    // The registration opens as 00001 on 31/12/2001, before the header is changed under it.
    QCOMPARE(dm.NumeroText, QStringLiteral("00001"));
    QCOMPARE(dm.DataText, QStringLiteral("31/12/2001"));
    fill(dm, 10);
    QVariantMap changed;
    if (counterMeanwhile >= 0)
        changed.insert(QStringLiteral("NumRegCassa1"), counterMeanwhile);
    if (dateMeanwhile.isValid())
        changed.insert(QStringLiteral("DataDiLavoro"), dateMeanwhile);
    // The header changes after the registration was opened, so PostRegistration must read the
    // desk's current state again.
    if (!changed.isEmpty())
        Fixture::setHeader(changed);

    // PostRegistration returns the number it used. Every row of the three posted tables must carry
    // that number and the desk's current date, and the header counter must be advanced to it.
    QCOMPARE(dm.PostRegistration(10), number);
    for (const char* t : {"Movimenti", "Colonne", "Finanziario"}) {
        store::Table a(QStringLiteral("Ledora"), QString::fromLatin1(t));
        a.open();
        QVERIFY(!a.isEmpty());
        for (a.first(); !a.eof(); a.next()) {
            QCOMPARE(a["NumeroRegistrazione"].asInteger(), number);
            QCOMPARE(a["DataRegistrazione"].asDate(), date);
        }
    }
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), number);
    if (message.isEmpty()) {
        QVERIFY(msgs.recorder.records.isEmpty());
    } else {
        QCOMPARE(msgs.recorder.records.size(), 1);
        QCOMPARE(msgs.recorder.records[0].kind, MsgKind::Information);
        QCOMPARE(msgs.recorder.records[0].text, message);
    }
}

// Files exported or restored by other tools keep their own spelling: the programs read and
// write them under that spelling, and no second file appears beside them.
void TstDeskState::upperCaseTableFiles() {
    Fixture fx;
    fx.loadReferenceData();
    // Connections are closed before the files on disk are renamed.
    store::Connection::closeAll();
    const QVector<QPair<QString, QString>> renamed{{fx.ledora(), QStringLiteral("COLONNE.DB")},
                                                   {fx.ledora(), QStringLiteral("Movimenti.DB")},
                                                   {fx.ledora(), QStringLiteral("Coge.DB")},
                                                   {fx.local(), QStringLiteral("COLONNETMP.DB")},
                                                   {fx.history(), QStringLiteral("COLONNE.DB")}};
    for (const auto& r : renamed) {
        QDir d(r.first);
        // Drops the three-character ".DB" ending, so "COLONNETMP.DB" becomes "COLONNETMP". The
        // existing file is found case-insensitively and renamed to the new spelling.
        const QString base = r.second.left(r.second.size() - 3);
        QString now;
        for (const QString& f : d.entryList(QDir::Files))
            if (f.compare(base + QStringLiteral(".db"), Qt::CaseInsensitive) == 0)
                now = f;
        QVERIFY(!now.isEmpty());
        QVERIFY(d.rename(now, r.second));
    }
    // the history holds a day's column line
    Fixture::addRow(QStringLiteral("LedoraStorico"), QStringLiteral("Colonne"),
                    {{"Cassa", 1},
                     {"NumeroRegistrazione", 9},
                     {"DataRegistrazione", QDate(2001, 12, 10)},
                     {"Colonna", "AGEN"},
                     {"ColonnaEntrata", 4.0}});

    {
        ScopedMessageRecorder msgs;
        TDmGiroContoFinanziario dm;
        start(dm);
        fill(dm, 25);
        double net = 0;
        // The imbalance and net come from statements on the renamed work table.
        QCOMPARE(dm.ComputeImbalance(&net), 0.0); // the work table's own statements
        QCOMPARE(net, 25.0);
        QCOMPARE(dm.PostRegistration(25), 1);
    }
    // Closes the connections again, so the counts below read the files as they were written.
    store::Connection::closeAll();
    QCOMPARE(count(QStringLiteral("Ledora"), QStringLiteral("Select count(*) From Movimenti")), 1);
    QCOMPARE(count(QStringLiteral("Ledora"),
                   QStringLiteral("Select count(*) From Colonne Where Colonna = 'AGEN'")),
             1);
    // Coge must stay empty after the posting.
    QCOMPARE(count(QStringLiteral("Ledora"), QStringLiteral("Select count(*) From Coge")), 0);
    // The history must still sum to the 4.0 added before. ":Cassa" is replaced textually with 1,
    // and count reads the sum as the integer 4.
    QCOMPARE(count(QStringLiteral("LedoraStorico"),
                   QStringLiteral("Select Sum(ColonnaEntrata) From Colonne Where Cassa = :Cassa")
                       .replace(QStringLiteral(":Cassa"), QStringLiteral("1"))),
             4);
    // Each renamed file must have exactly one case-insensitive match, under the renamed spelling,
    // so no second file was created beside it.
    for (const auto& r : renamed) {
        const QString base = r.second.left(r.second.size() - 3);
        QStringList spellings;
        for (const QString& f : QDir(r.first).entryList(QDir::Files))
            if (f.compare(base + QStringLiteral(".db"), Qt::CaseInsensitive) == 0)
                spellings << f;
        QCOMPARE(spellings, QStringList{r.second});
    }
}

// The drawer table goes with giroconto's end by design: the check calls the tables sound.
void TstDeskState::checkAfterGirocontoEnded() {
    // Skipped when the admin program is not built.
    const QString bin = programPath("cassa-admin");
    if (!QFileInfo::exists(bin))
        QSKIP("cassa-admin is not built");
    Fixture fx;
    fx.loadReferenceData();
    {
        ScopedMessageRecorder msgs;
        TDmGiroContoFinanziario dm;
        start(dm);
        fill(dm, 12);
        QCOMPARE(dm.PostRegistration(12), 1);
        // While the data module lives, the drawer work table still resolves. Once it is destroyed
        // at the end of the scope, the table no longer resolves.
        QVERIFY(!store::Connection::forAlias(QStringLiteral("LedoraLocale"))
                     .resolveTable(QStringLiteral("CassettoTmp"))
                     .isEmpty());
    }
    QVERIFY(store::Connection::forAlias(QStringLiteral("LedoraLocale"))
                .resolveTable(QStringLiteral("CassettoTmp"))
                .isEmpty());
    store::Connection::closeAll();
    QProcess p;
    p.start(bin, {QStringLiteral("check")});
    // Waits up to 60 seconds. Both output streams are joined so that a failure shows everything.
    // The check must exit normally with code 0 and mention CassettoTmp.
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0, qPrintable(out));
    QVERIFY2(out.contains(QStringLiteral("CassettoTmp")), qPrintable(out));
}

QTEST_MAIN(TstDeskState)
#include "tst_deskstate.moc"
