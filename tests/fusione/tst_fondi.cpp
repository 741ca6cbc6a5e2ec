// cassa-admin fondi DIR: the merge from the command line, on the main desk only, with the merge
// program's texts and an exit code that says whether everything was merged.
#include "AdminRun.h"
#include "Fixture.h"
#include "MergeSupport.h"

#include "foundation/StartupGuard.h"
#include "store/AliasRegistry.h"

#include <QProcess>
#include <QtTest>

using namespace merge_test;

namespace {

const QDate kDay(2001, 12, 11);

} // namespace

class TstFondi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (!QFile::exists(programPath("cassa-admin")))
            QSKIP("cassa-admin is not built");
    }
    void mergesOnTheMainDesk();
    void refusedDirectoryAppendsNothing();
    void accountingOnWithoutCoge();
    void onlyOnTheMainDesk();
    void notWhileTheMergeWindowRuns();
    void wrongUsage();
};

void TstFondi::mergesOnTheMainDesk() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    ex.addRegistration(2, 2, kDay, 30);
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(r.out.split('\n').first(), QStringLiteral("Fusione effettuta!"));
    for (const char* t : {"Movimenti", "Colonne", "Finanziario", "Titoli", "Assegni"})
        QCOMPARE(dump(fx.ledora(), t), dump(ex.path(), t));
    QVERIFY(!store::AliasRegistry::exists("Fusione"));

    // the same export again: refused, nothing appended
    const auto once = archives(fx.ledora());
    const AdminRun again = runAdmin({"fondi", ex.path()});
    QCOMPARE(again.code, 1);
    QCOMPARE(again.err.split('\n').first(),
             QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    QCOMPARE(archives(fx.ledora()), once);
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
}

void TstFondi::refusedDirectoryAppendsNothing() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    store::TableFiles::remove(ex.path(), "Movimenti");
    const auto before = archives(fx.ledora());
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err.split('\n').first(),
             QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    QVERIFY(r.err.contains("Movimenti"));
    QVERIFY(r.out.isEmpty());
    QCOMPARE(archives(fx.ledora()), before);
}

void TstFondi::accountingOnWithoutCoge() {
    Fixture fx;
    Fixture::setHeader({{"FlagCoge", "SI"}});
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 3);
    QCOMPARE(r.err.split('\n').first(),
             QStringLiteral("In questa directory non ci sono archivi da fondere!"));
    QCOMPARE(count(fx.ledora(), "Movimenti"), 1);
    QCOMPARE(count(fx.ledora(), "Assegni"), 1);
    QCOMPARE(count(fx.ledora(), "Coge"), 0);
}

void TstFondi::onlyOnTheMainDesk() {
    Fixture fx(2);
    Export ex;
    ex.addRegistration(3, 1, kDay, 20);
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 1);
    QCOMPARE(r.err,
             QStringLiteral(
                 "Attenzione!!! N.ro Cassa Operativa '2' !!!\nLa fusione con le casse secondarie è "
                 "possibile solo se è operativa la Cassa Principale '1' !!!\n"));
    QCOMPARE(count(fx.ledora(), "Movimenti"), 0);
    QVERIFY(!store::AliasRegistry::exists("Fusione"));
}

void TstFondi::notWhileTheMergeWindowRuns() {
    Fixture fx;
    Export ex;
    ex.addRegistration(2, 1, kDay, 20);
    ProgramLock window(QStringLiteral("Fusione cassa principale con casse secondarie"));
    QVERIFY(window.acquire());
    const AdminRun r = runAdmin({"fondi", ex.path()});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains("in esecuzione"));
    QCOMPARE(count(fx.ledora(), "Movimenti"), 0);
}

void TstFondi::wrongUsage() {
    Fixture fx;
    QCOMPARE(runAdmin({"fondi"}).code, 2);
    QCOMPARE(runAdmin({"fondi", "a", "b"}).code, 2);
}

QTEST_MAIN(TstFondi)
#include "tst_fondi.moc"
