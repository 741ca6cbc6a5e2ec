// Workstations side by side on one desk: processes posting 1,000 registrations each (two on
// folders, three on a server) take distinct numbers, one for each registration, and leave the
// counter exact; a balance computed while another workstation posts sums a consistent day, each
// registration counted whole or not at all. VELMORA_CONCURRENT_COUNT sets the registrations per
// process, VELMORA_CONCURRENT_WORKSTATIONS the number of processes posting at once.
#include "ClosingCore.h"
#include "DmChiusura.h"
#include "Fixture.h"
#include "Trials.h"

#include "foundation/Clock.h"
#include "store/Connection.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace trials;

namespace {

const QString kLedora = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);

int perProcess() {
    const int n = qEnvironmentVariableIntValue("VELMORA_CONCURRENT_COUNT");
    return n > 0 ? n : 1000;
}

int workstations() {
    const int n = qEnvironmentVariableIntValue("VELMORA_CONCURRENT_WORKSTATIONS");
    if (n > 0)
        return n;
    return Fixture::onServer() ? 3 : 2;
}

QProcess* startPoster(QObject* parent, const QString& ledora, int count) {
    auto* p = new QProcess(parent);
    p->setProcessChannelMode(QProcess::ForwardedChannels);
    p->start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--post"), ledora, QString::number(count)});
    return p;
}

} // namespace

class TstConcurrency : public QObject {
    Q_OBJECT
private slots:
    void workstationsOnOneDesk();
    void balanceWhileAnotherPosts();
};

void TstConcurrency::workstationsOnOneDesk() {
    Fixture fx;
    fx.loadReferenceData();
    const int each = perProcess();
    const int stations = workstations();
    const int total = stations * each;
    QList<QProcess*> procs;
    for (int k = 0; k < stations; ++k)
        procs << startPoster(this, fx.ledoraWhere(), each);
    for (QProcess* p : procs) {
        QVERIFY(p->waitForFinished(1800000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    store::Connection::closeAll();
    const Check c = checkRegistrations(kLedora);
    QVERIFY2(c.halfWritten == 0, qPrintable(c.faults.join('\n')));
    QCOMPARE(c.registrations, total);
    QCOMPARE(scalar(kLedora,
                    "Select Count(Distinct NumeroRegistrazione) From Movimenti Where Cassa = 1"),
             qint64(total));
    QCOMPARE(scalar(kLedora, "Select Min(NumeroRegistrazione) From Movimenti"), qint64(1));
    QCOMPARE(scalar(kLedora, "Select Max(NumeroRegistrazione) From Movimenti"), qint64(total));
    QCOMPARE(Fixture::header("NumRegCassa1").toInt(), total);
    // the summary lines of the reliability tests start with RELIABILITY
    std::printf(
        "RELIABILITY concurrency (%s) %d workstations: %d registrations, %d distinct numbers, "
        "counter %d\n",
        Fixture::onServer() ? "postgresql" : "sqlite", stations, total,
        int(scalar(kLedora, "Select Count(Distinct NumeroRegistrazione) From Movimenti")),
        Fixture::header("NumRegCassa1").toInt());
    QCOMPARE(cassaAdmin({QStringLiteral("check")}), 0);
}

void TstConcurrency::balanceWhileAnotherPosts() {
    Fixture fx;
    fx.loadReferenceData();
    const int count = qMin(perProcess(), 200);
    QProcess* p = startPoster(this, fx.ledoraWhere(), count);
    int sums = 0, moving = 0, inconsistent = 0;
    QString first;
    double last = -1;
    TdmChiusura dm;
    ClosingCore core(dm);
    do {
        core.CalcoloSaldi(1, kDay);
        ++sums;
        // every posted registration moved column CASS by 15, the drawer by 10 cash and 5 by
        // cheque and the bank account by -15: a day summed in one consistent view keeps them
        // together
        const double n = dm.TotaleSaldo / 15;
        const bool whole = qFuzzyCompare(n + 1, std::round(n) + 1) &&
                           qFuzzyCompare(dm.ContantiEuro + 1, 10 * n + 1) &&
                           qFuzzyCompare(dm.AssegniEuro + 1, 5 * n + 1) &&
                           qFuzzyCompare(dm.TotaleBanche + 1, -15 * n + 1);
        if (!whole && inconsistent++ == 0)
            first = QStringLiteral("colonne %1, contanti %2, assegni %3, banche %4")
                        .arg(dm.TotaleSaldo)
                        .arg(dm.ContantiEuro)
                        .arg(dm.AssegniEuro)
                        .arg(dm.TotaleBanche);
        if (dm.TotaleSaldo != last)
            ++moving;
        last = dm.TotaleSaldo;
        // the poster's end is only noticed when it is waited for: nothing else runs the events
    } while (p->state() != QProcess::NotRunning && !p->waitForFinished(0));
    std::printf(
        "CONCURRENCY balances while posting: %d sums, %d different totals, %d inconsistent%s%s\n",
        sums, moving, inconsistent, inconsistent ? ", the first: " : "", qPrintable(first));
    QCOMPARE(inconsistent, 0);
    QVERIFY(p->state() == QProcess::NotRunning || p->waitForFinished(600000));
    QCOMPARE(p->exitCode(), 0);
    core.CalcoloSaldi(1, kDay);
    QCOMPARE(dm.TotaleSaldo, 15.0 * count);
    QCOMPARE(dm.TotaleBanche, -15.0 * count);
    std::printf(
        "CONCURRENCY balances while posting: %d sums, %d different totals, all consistent\n", sums,
        moving);
}

int main(int argc, char** argv) {
    if (argc > 3 && qstrcmp(argv[1], "--post") == 0) {
        QCoreApplication app(argc, argv);
        Clock::setNow(QDateTime(QDate(2001, 12, 12), QTime(10, 0)));
        const ChildWorkstation workstation(QString::fromLocal8Bit(argv[2]));
        postRegistrations(QByteArray(argv[3]).toInt());
        return 0;
    }
    // the trials run longer than QTest's default watchdog allows one test function
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "3600000");
    QCoreApplication app(argc, argv);
    TstConcurrency t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_concurrency.moc"
