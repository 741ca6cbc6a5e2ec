// Posting on a desk whose closing runs: refused with the closing's message through the
// program's message service, the registration kept in the work tables, posted normally once the
// closing is over. The closing runs in another process with a configuration of its own (another
// workstation on the same Ledora), and in this one.
#include "tst_drawer_support.h"

#include "DmChiusura.h"

#include "foundation/MessageService.h"
#include "store/AgencyLock.h"
#include "store/AliasRegistry.h"
#include "store/Aliases.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using namespace giro_test;

namespace {

// Child: a workstation of its own whose closing of desk 1 has started; it holds the closing
// until a line comes on its input. `root` holds its folders.
int closingWorkstation(const QString& ledora, const QString& root) {
    QTemporaryDir config(root + QStringLiteral("/chiusura-configurazione-XXXXXX"));
    QTemporaryDir local(root + QStringLiteral("/chiusura-locale-XXXXXX"));
    qputenv("VELMORA_CONFIG_DIR", config.path().toLocal8Bit());
    store::AliasRegistry::add(store::kLedora, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + ledora});
    store::AliasRegistry::add(store::kLedoraLocale, QStringLiteral("PARADOX"),
                              {QStringLiteral("PATH=") + local.path()});
    store::Schema::createAll(store::kLedoraLocale, local.path());
    TdmChiusura dm;
    std::puts("inizio");
    std::fflush(stdout);
    dm.BloccaChiusura(1);
    std::puts("chiusura");
    std::fflush(stdout);
    char line[8];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    return 0;
}

// The header of the registration in the work tables, as typed.
void typeHeader(TDmGiroContoFinanziario& dm, const QString& description) {
    store::Table& m = *dm.TbMovimentiTmp;
    m.edit();
    m["CausaleMastrino"].setAsString(QStringLiteral("GIRO"));
    m["DescrizioneOperazione"].setAsString(description);
    m.post();
}

QString workDescription(TDmGiroContoFinanziario& dm) {
    store::Table& m = *dm.TbMovimentiTmp;
    if (!m.active())
        m.open();
    m.first();
    return m["DescrizioneOperazione"].asString();
}

// Starts the closing workstation of the test's Ledora and gives once it says `until`.
void startClosing(QProcess& closing, const Fixture& fx, const QByteArray& until) {
    closing.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELMORA_CLOSING_CHILD"), fx.ledora());
    env.insert(QStringLiteral("VELMORA_CLOSING_ROOT"), fx.root());
    closing.setProcessEnvironment(env);
    closing.start(QCoreApplication::applicationFilePath(), {});
    QByteArray line;
    while (line != until && closing.state() != QProcess::NotRunning) {
        if (!closing.canReadLine())
            closing.waitForReadyRead(1000);
        if (closing.canReadLine())
            line = closing.readLine().trimmed();
    }
}

// The start of the message that refuses a posting on desk 1 while its closing runs.
QString refusal() {
    return QStringLiteral("La cassa 1 è in chiusura: «chiusura della cassa 1» sulla postazione "
                          "%1 (configurazione ")
        .arg(QSysInfo::machineHostName());
}

} // namespace

class TstClosingDesk : public QObject {
    Q_OBJECT
private slots:
    void refusedWhileAnotherWorkstationCloses();
    void closingWaitsForAPostingAndIsNamed();
    void windowKeepsTheRegistration();
};

void TstClosingDesk::refusedWhileAnotherWorkstationCloses() {
    Fixture fx;
    fx.loadReferenceData();
    QProcess closing;
    startClosing(closing, fx, "chiusura");
    QCOMPARE(closing.state(), QProcess::Running);

    ScopedMessageRecorder quiet;
    TDmGiroContoFinanziario dm;
    dm.ReadHeader();
    dm.OpenWorkTables();
    dm.NewRegistration();
    typeHeader(dm, QStringLiteral("DURANTE LA CHIUSURA"));
    Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("CassettoTmp"),
                    {{"Cassa", 1}, {"ContanteEuro", 10.0}});
    QString why;
    try {
        dm.PostRegistration(10);
    } catch (const store::StoreError& e) {
        why = e.message();
    }
    QVERIFY2(why.startsWith(refusal()), qPrintable(why));
    QVERIFY2(why.contains(QLatin1String("La registrazione resta in lavorazione")), qPrintable(why));
    QCOMPARE(rows("Ledora", "Movimenti"), 0);
    QCOMPARE(rows("Ledora", "Finanziario"), 0);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 0);
    // still in the work tables
    QCOMPARE(workDescription(dm), QStringLiteral("DURANTE LA CHIUSURA"));
    QCOMPARE(rows("LedoraLocale", "CassettoTmp"), 1);

    // the closing over, the same registration goes
    closing.write("fine\n");
    QVERIFY(closing.waitForFinished(60000));
    QCOMPARE(closing.exitCode(), 0);
    QCOMPARE(dm.PostRegistration(10), 1);
    QCOMPARE(rows("Ledora", "Movimenti"), 1);
    QCOMPARE(rows("Ledora", "Finanziario"), 1);
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), 1);
}

// A closing that starts while a posting on its desk is under way waits for it; meanwhile the
// agency knows it is there: a merge is refused naming it, as are postings once it holds.
void TstClosingDesk::closingWaitsForAPostingAndIsNamed() {
    Fixture fx;
    auto posting = std::make_unique<store::DeskPostingLock>(1);
    QProcess closing;
    startClosing(closing, fx, "inizio");
    // waits for the closing to hold the agency's lock by asking who holds it: taking the lock
    // meanwhile, even for a moment, would refuse the closing itself
    QElapsedTimer waited;
    waited.start();
    while (
        !store::AgencyLock::holder(fx.ledora()).contains(QLatin1String("chiusura della cassa 1")) &&
        waited.elapsed() < 5000)
        QTest::qWait(20);
    QString merge;
    try {
        store::AgencyLock m(QStringLiteral("fusione"));
    } catch (const store::StoreError& e) {
        merge = e.message();
    }
    QVERIFY2(merge.startsWith(QStringLiteral("«fusione» non è possibile ora: è in corso «chiusura "
                                             "della cassa 1» sulla postazione ") +
                              QSysInfo::machineHostName()),
             qPrintable(merge));
    QVERIFY(!closing.canReadLine()); // still waiting for the posting
    posting.reset();
    QVERIFY(closing.waitForReadyRead(20000));
    QCOMPARE(closing.readLine().trimmed(), QByteArray("chiusura"));
    QString refused;
    try {
        store::DeskPostingLock again(1);
    } catch (const store::StoreError& e) {
        refused = e.message();
    }
    QVERIFY2(refused.startsWith(refusal()), qPrintable(refused));
    closing.write("fine\n");
    QVERIFY(closing.waitForFinished(60000));
    QCOMPARE(closing.exitCode(), 0);
}

void TstClosingDesk::windowKeepsTheRegistration() {
    Giro g;
    ScopedMessageRecorder rec;
    typeHeader(*g.dm, QStringLiteral("NELLA FINESTRA"));
    g.entry->EnterReviewMode();
    {
        store::AgencyLock closing(TdmChiusura::OperazioneChiusura(1),
                                  store::AgencyLock::Scope::Desk, 1);
        key(Qt::Key_F9);
        QCOMPARE(rec.recorder.records.size(), 1);
        QCOMPARE(rec.recorder.records[0].kind, MsgKind::Error);
        QVERIFY2(rec.recorder.records[0].text.startsWith(refusal()),
                 qPrintable(rec.recorder.records[0].text));
        QCOMPARE(rows("Ledora", "Movimenti"), 0);
        QCOMPARE(workDescription(*g.dm), QStringLiteral("NELLA FINESTRA"));
        QVERIFY(g.entry->F9Allowed); // F9 can try again
    }
    rec.recorder.clear();
    key(Qt::Key_F9);
    QCOMPARE(rows("Ledora", "Movimenti"), 1);
    QVERIFY(rec.recorder.records.isEmpty());
    store::Table m(QStringLiteral("Ledora"), QStringLiteral("Movimenti"));
    m.open();
    QCOMPARE(m["DescrizioneOperazione"].asString(), QStringLiteral("NELLA FINESTRA"));
    m.close();
}

int main(int argc, char** argv) {
    const QByteArray ledora = qgetenv("VELMORA_CLOSING_CHILD");
    if (!ledora.isEmpty()) {
        QCoreApplication app(argc, argv);
        return closingWorkstation(QString::fromLocal8Bit(ledora),
                                  qEnvironmentVariable("VELMORA_CLOSING_ROOT"));
    }
    QApplication app(argc, argv);
    TstClosingDesk t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_closingdesk.moc"
