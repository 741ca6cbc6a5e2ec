// A secondary desk set up with one command, closed and merged: `cassa-admin init --demo
// --cassa 2` makes an installation that holds desk 2's rows only; the closing's own export
// copies and empties its archives; `cassa-admin fondi` on a desk-1 installation appends them,
// and desk 1 then sees desk 2's day as desk 2 saw it.
#include "AdminRun.h"
#include "ClosingArchives.h"
#include "DmChiusura.h"
#include "Fixture.h"
#include "MergeSupport.h"

#include "store/Connection.h"
#include "store/Query.h"
#include "store/Schema.h"

#include <QtTest>

using namespace merge_test;

namespace {

const QDate kDay(2001, 12, 11); // a Tuesday

QString folder(const QString& root, const char* alias) {
    return QDir(root).absoluteFilePath(QString::fromLatin1(alias));
}

int rows(const QString& dir, const QString& sql) {
    store::Query q;
    q.setDirectory(dir);
    q.setSQL(sql);
    q.open();
    const int n = q.fields(0).asInteger();
    q.close();
    return n;
}

QVariant headerField(const QString& ledora, const QString& field) {
    store::Table h;
    h.setDirectory(ledora);
    h.setTableName(QStringLiteral("IntestazioneAgenzia"));
    h.open();
    const QVariant v = h.fieldByName(field).value();
    h.close();
    return v;
}

// The rows of a dump that belong to desk `cassa`, without the line number, which the merge
// may give anew.
QStringList ofDesk(const QStringList& dumped, int cassa) {
    QStringList out;
    const QString mark = QStringLiteral("Cassa=%1").arg(cassa);
    for (const QString& row : dumped) {
        QStringList fields = row.split(QLatin1Char('|'));
        if (!fields.contains(mark))
            continue;
        fields.erase(std::remove_if(fields.begin(), fields.end(),
                                    [](const QString& f) { return f.startsWith("Riga="); }),
                     fields.end());
        out << fields.join(QLatin1Char('|'));
    }
    out.sort();
    return out;
}

} // namespace

class TstSecondaryDesk : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFile::exists(programPath("cassa-admin")))
            QSKIP("cassa-admin is not built");
    }
    void cleanup() { store::Connection::closeAll(); }
    void deskTwoDayMergesIntoDeskOne();
};

void TstSecondaryDesk::deskTwoDayMergesIntoDeskOne() {
    // short: each installation's BackUp folder must fit the header's 50 characters
    QTemporaryDir tmp(testTempFolder() + QStringLiteral("/sd-XXXXXX"));
    QVERIFY(tmp.isValid());
    const QString conf1 = tmp.filePath("config1"), conf2 = tmp.filePath("config2");
    const QString desk1 = tmp.filePath("cassa1"), desk2 = tmp.filePath("cassa2");
    const QString floppy = tmp.filePath("dischetto");
    QVERIFY(QDir().mkpath(floppy));
    const QMap<QString, QString> on1{{"VELMORA_CONFIG_DIR", conf1},
                                     {"VELMORA_TODAY", "2001-12-11"}};
    const QMap<QString, QString> on2{{"VELMORA_CONFIG_DIR", conf2},
                                     {"VELMORA_TODAY", "2001-12-11"}};

    // --- desk 2, made in one command
    AdminRun r = runAdmin({"init", "--demo", "--cassa", "2", desk2}, on2);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QVERIFY2(r.out.contains("Cassa operativa: 2"), qPrintable(r.out));
    const QString ledora2 = folder(desk2, "Ledora");
    QCOMPARE(headerField(ledora2, "CassaOperativa").toInt(), 2);

    // no row of another desk in any table of any of its folders
    int own = 0;
    const QVector<QPair<const char*, QStringList>> folders{
        {"Ledora", store::Schema::ledoraTables()},
        {"LedoraLocale", store::Schema::localTables()},
        {"LedoraStorico", store::Schema::historyTables()}};
    for (const auto& f : folders)
        for (const QString& t : f.second) {
            if (store::Schema::table(t).indexOf(QStringLiteral("Cassa")) < 0)
                continue;
            const QString dir = folder(desk2, f.first);
            QVERIFY2(rows(dir, QStringLiteral("Select count(*) From %1 Where Cassa Is Null Or "
                                              "Cassa <> 2")
                                   .arg(t)) == 0,
                     qPrintable(QStringLiteral("%1/%2").arg(f.first, t)));
            own += rows(dir, QStringLiteral("Select count(*) From %1").arg(t));
        }
    QVERIFY(own > 0);
    // a day of its own: no carry-forward, registrations 1..N on its working date, the counter
    // at the last of them, the other desks' counters untouched
    QCOMPARE(rows(ledora2, "Select count(*) From Movimenti Where CausaleMastrino = 'MO01' Or "
                           "NumeroRegistrazione = 0"),
             0);
    const int giros = rows(ledora2, "Select count(*) From Movimenti");
    QVERIFY(giros >= 3);
    QCOMPARE(rows(ledora2, "Select max(NumeroRegistrazione) From Movimenti"), giros);
    QCOMPARE(rows(ledora2, "Select count(distinct NumeroRegistrazione) From Movimenti"), giros);
    QCOMPARE(rows(ledora2, "Select count(*) From Movimenti Where DataRegistrazione = '2001-12-11'"),
             giros);
    QCOMPARE(headerField(ledora2, "NumRegCassa2").toInt(), giros);
    for (const char* c : {"NumRegCassa1", "NumRegCassa3", "NumRegCassa4", "NumRegCassa9"})
        QCOMPARE(headerField(ledora2, QString::fromLatin1(c)).toInt(), 0);
    for (const char* t : {"Colonne", "Finanziario", "Assegni"})
        QVERIFY2(count(ledora2, QString::fromLatin1(t)) > 0, t);
    r = runAdmin({"check"}, on2);
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));

    // the day as desk 2 sees it before its closing
    r = runAdmin({"saldi"}, on2);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString dayOfDesk2 = r.out;
    QVERIFY2(dayOfDesk2.startsWith("Situazione della cassa 2 in data 11/12/2001"),
             qPrintable(dayOfDesk2));
    // every giro balances: the columns hold what the drawer and the banks hold
    QVERIFY2(dayOfDesk2.contains(QRegularExpression("Totale colonne .* 2\\.202,10\\n")),
             qPrintable(dayOfDesk2));
    QVERIFY2(dayOfDesk2.contains(QRegularExpression("TOTALE GENERALE .* 2\\.202,10\\n")),
             qPrintable(dayOfDesk2));
    const auto exported = archives(ledora2);

    // --- desk 2's closing: the export into a folder, by the closing's own code
    store::Connection::closeAll();
    qputenv("VELMORA_CONFIG_DIR", conf2.toUtf8());
    {
        TdmChiusura dm;
        QCOMPARE(ClosingArchives::CopiaESvuotaArchivi(dm, floppy, false, kDay.addDays(1)),
                 ClosingArchives::EsitoEsportazione::Fatto);
    }
    store::Connection::closeAll();
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"}) {
        QCOMPARE(count(ledora2, QString::fromLatin1(t)), 0);
        QCOMPARE(dump(floppy, QString::fromLatin1(t)), exported.value(QString::fromLatin1(t)));
    }
    QCOMPARE(headerField(ledora2, "DataDiLavoro").toDate(), kDay.addDays(1));

    // --- desk 1, its own installation, merges the folder
    r = runAdmin({"init", "--demo", desk1}, on1);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QString ledora1 = folder(desk1, "Ledora");
    const auto before = archives(ledora1);
    r = runAdmin({"saldi", "--cassa", "1"}, on1);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QRegularExpression("TOTALE GENERALE .* 45\\.400,00\\n")),
             qPrintable(r.out));

    r = runAdmin({"fondi", floppy}, on1);
    QVERIFY2(r.code == 0, qPrintable(r.out + r.err));
    QCOMPARE(r.out.split('\n').first(), QStringLiteral("Fusione effettuta!"));

    // desk 2's rows are in desk 1's archives as desk 2 wrote them; desk 1's own are untouched
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"}) {
        const QString table = QString::fromLatin1(t);
        const QStringList merged = dump(ledora1, table);
        QCOMPARE(ofDesk(merged, 2), ofDesk(exported.value(table), 2));
        QCOMPARE(ofDesk(merged, 1), ofDesk(before.value(table), 1));
        QCOMPARE(merged.size(), before.value(table).size() + exported.value(table).size());
    }
    // desk 1 sees desk 2's day exactly as desk 2 did, and counts it in its own day: the demo's
    // 45.400,00 of desk 1 and desk 2's 2.202,10
    r = runAdmin({"saldi", "--cassa", "2", "--data", "11/12/2001"}, on1);
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, dayOfDesk2);
    r = runAdmin({"saldi", "--cassa", "1"}, on1);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QRegularExpression("TOTALE GENERALE .* 47\\.602,10\\n")),
             qPrintable(r.out));
}

QTEST_MAIN(TstSecondaryDesk)
#include "tst_secondarydesk.moc"
