// The column report generated while two other workstations post on desk 1: the totals under
// its grid, the lines of the grid and the column totals of its PDF all sum the archive at one
// moment, the moment its query ran. Registrations on a desk are numbered in the order they
// are committed, so the archive at that moment is every line of desk 1 up to the highest
// number the report shows, and every line of the other desks; summed again once the posting
// stopped, that is the independent sum the report must equal.
#include "ColonneGridModel.h"
#include "DmStampaColonne.h"
#include "Fixture.h"
#include "FrmStampaColonne.h"
#include "GuiTest.h"
#include "QrColonne.h"
#include "Trials.h"

#include "foundation/Clock.h"
#include "foundation/MessageService.h"
#include "store/Connection.h"
#include "store/Query.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>

using namespace trials;

namespace {

const QString kLedora = QStringLiteral("Ledora");
const QDate kDay(2001, 12, 11);
const QDateTime kNow(QDate(2001, 12, 12), QTime(10, 30));
// Seeded registrations: desk 1's column lines come before the first rows the query holds in
// memory end, desk 2's after, so lines posted on desk 1 meanwhile fall in between.
constexpr int kDesk1 = 400, kDesk2 = 900;

void ready() {
    std::fputs("R\n", stdout);
    std::fflush(stdout);
}

// "1.234,56" -> 1234.56
double amount(QString text) {
    text.remove(QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? v : std::nan("");
}

struct Sums {
    qint64 lines = 0;
    double entrate = 0, uscite = 0;
};

QString describe(const Sums& s) {
    return QStringLiteral("%1 righe, entrate %2, uscite %3")
        .arg(s.lines)
        .arg(s.entrate, 0, 'f', 2)
        .arg(s.uscite, 0, 'f', 2);
}

// The lines the report selects, summed by the archive itself: desk 1 up to number `upTo`.
Sums independentSum(int upTo) {
    store::Query q(
        kLedora,
        QStringLiteral(
            "Select Count(*), Total(a.ColonnaEntrata), Total(a.ColonnaUscita) From Colonne a, "
            "Movimenti b Where a.Colonna <> '' And a.DataRegistrazione <= :Oggi "
            "And a.Cassa <> 4 And a.Cassa <> 9 And a.NumeroRegistrazione <> 0 "
            "And a.Cassa = b.Cassa And a.DataRegistrazione = b.DataRegistrazione "
            "And a.NumeroRegistrazione = b.NumeroRegistrazione "
            "And (a.Cassa <> 1 Or a.NumeroRegistrazione <= :N)"));
    q.setParam(QStringLiteral("Oggi"), kNow.date());
    q.setParam(QStringLiteral("N"), upTo);
    q.open();
    Sums s;
    s.lines = q.fields(0).asLargeInt();
    s.entrate = q.fields(1).asFloat();
    s.uscite = q.fields(2).asFloat();
    q.close();
    return s;
}

QProcess* startPoster(QObject* parent, const QString& ledora) {
    auto* p = new QProcess(parent);
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--post"), ledora});
    return p;
}

bool waitReady(QProcess* p) {
    QByteArray out;
    while (!out.contains('R') && p->state() != QProcess::NotRunning) {
        p->waitForReadyRead(1000);
        out += p->readAllStandardOutput();
    }
    return out.contains('R');
}

} // namespace

class TstColumnsWhilePosting : public QObject {
    Q_OBJECT
private slots:
    void reportIsOneMoment();
};

void TstColumnsWhilePosting::reportIsOneMoment() {
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext non installato");
    Fixture fx;
    fx.loadReferenceData();
    Fixture::setHeader({{"Citta", "MILANO"}, {"NumRegCassa1", kDesk1}, {"NumRegCassa2", kDesk2}});
    {
        store::Transaction tx(kLedora, {QStringLiteral("Movimenti"), QStringLiteral("Colonne"),
                                        QStringLiteral("Finanziario"), QStringLiteral("Assegni")});
        seed(kLedora, 1, kDay, 1, kDesk1);
        seed(kLedora, 2, kDay, 1, kDesk2);
        tx.commit();
    }
    store::Connection::closeAll();
    Clock::setNow(kNow);
    auto resetClock = qScopeGuard([] { Clock::setNow(QDateTime()); });
    // the statement is let go soon, as a slow walk would make it
    const qint64 limit = store::Query::setStreamLimitMs(100);
    auto restoreLimit = qScopeGuard([limit] { store::Query::setStreamLimitMs(limit); });

    // two other workstations post on desk 1 until they are stopped
    QList<QProcess*> posters{startPoster(this, fx.ledora()), startPoster(this, fx.ledora())};
    auto stopPosters = qScopeGuard([&posters] {
        for (QProcess* p : posters) {
            if (p->state() != QProcess::NotRunning)
                ::kill(pid_t(p->processId()), SIGKILL);
            p->waitForFinished(30000);
            delete p;
        }
        posters.clear();
    });
    for (QProcess* p : posters)
        QVERIFY2(waitReady(p), "a workstation never started posting");
    QTest::qWait(200); // a few registrations in

    ScopedMessageRecorder msgs;
    TDmStampaColonne dm(false);
    TFrmStampaColonne w(&dm);
    guitest::homeWindow() = w.objectName();
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.cbCol->setFocus();
    guitest::type(QStringLiteral("T"));
    QCOMPARE(w.cbCol->currentText(), QStringLiteral("TUTTE"));
    w.edcassa->setFocus();
    w.edcassa->setText(QStringLiteral("*"));
    guitest::key(Qt::Key_G, Qt::AltModifier);
    QVERIFY2(msgs.recorder.texts().isEmpty(), qPrintable(msgs.recorder.texts().join('\n')));
    const Sums labels{w.GridModel->rowCount(), amount(w.lbTotEntrate->text()),
                      amount(w.lbTotUscite->text())};
    QCOMPARE(amount(w.lbTotSaldo->text()), labels.entrate - labels.uscite);

    // the user looks at the grid while the others post: every line of it, scrolled through
    QTest::qWait(300);
    Sums grid;
    int upTo = 0;
    QSet<QString> seen;
    for (int r = 0; r < w.GridModel->rowCount(); ++r) {
        const auto cell = [&](int c) { return w.GridModel->index(r, c).data().toString(); };
        const QString cassa = cell(0), numero = cell(2), colonna = cell(4);
        QVERIFY2(!seen.contains(cassa + '/' + numero + '/' + colonna),
                 qPrintable(QStringLiteral("riga ripetuta: cassa %1 n. %2 colonna %3")
                                .arg(cassa, numero, colonna)));
        seen.insert(cassa + '/' + numero + '/' + colonna);
        ++grid.lines;
        grid.entrate += amount(cell(6));
        grid.uscite += amount(cell(7));
        if (cassa == QLatin1String("1"))
            upTo = std::max(upTo, numero.toInt());
    }
    QVERIFY2(grid.lines > 2048, "the result fits in memory: nothing to prove");
    QVERIFY2(upTo > kDesk1, "no registration posted before the report");

    // then prints it, the others still posting
    QTest::qWait(300);
    const QString pdf = QDir(fx.root()).absoluteFilePath(QStringLiteral("colonne.pdf"));
    bool written = false;
    QString error;
    w.ShowPreview = [&](TQrColonne& qr) {
        int pages = 0;
        written = qr.WritePdf(pdf, &pages, &error);
    };
    guitest::key(Qt::Key_S, Qt::AltModifier);
    QVERIFY2(written, qPrintable(error));
    w.close();

    stopPosters.dismiss();
    for (QProcess* p : std::as_const(posters)) {
        ::kill(pid_t(p->processId()), SIGKILL);
        QVERIFY(p->waitForFinished(30000));
    }
    qDeleteAll(posters);
    posters.clear();
    store::Connection::closeAll();

    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    QVERIFY(text.waitForFinished(60000));
    Sums printed;
    static const QRegularExpression number(QStringLiteral("-?[0-9.]+,[0-9]{2}"));
    for (const QString& line : QString::fromUtf8(text.readAllStandardOutput()).split('\n')) {
        if (!line.contains(QLatin1String("TOTALI COLONNA")))
            continue;
        QStringList values;
        for (auto m = number.globalMatch(line); m.hasNext();)
            values << m.next().captured();
        QCOMPARE(values.size(), 3); // entrate, uscite, saldo of one column
        printed.entrate += amount(values[0]);
        printed.uscite += amount(values[1]);
        QCOMPARE(amount(values[2]), amount(values[0]) - amount(values[1]));
    }

    const Sums truth = independentSum(upTo);
    const qint64 registrations =
        scalar(kLedora, "Select Max(NumeroRegistrazione) From Movimenti Where Cassa = 1");
    std::printf("COLUMNS while posting: report of %lld lines at registration %d of desk 1, %lld "
                "when the posting stopped\n",
                static_cast<long long>(labels.lines), upTo, static_cast<long long>(registrations));
    QVERIFY2(registrations > upTo, "nothing posted after the report's moment");
    const auto same = [](const Sums& a, const Sums& b) {
        return a.entrate == b.entrate && a.uscite == b.uscite;
    };
    QVERIFY2(labels.lines == truth.lines && same(labels, truth),
             qPrintable(QStringLiteral("totali della griglia: %1; somma indipendente: %2")
                            .arg(describe(labels), describe(truth))));
    QVERIFY2(grid.lines == truth.lines && same(grid, truth),
             qPrintable(QStringLiteral("righe della griglia: %1; somma indipendente: %2")
                            .arg(describe(grid), describe(truth))));
    printed.lines = truth.lines;
    QVERIFY2(same(printed, truth),
             qPrintable(QStringLiteral("totali del PDF: %1; somma indipendente: %2")
                            .arg(describe(printed), describe(truth))));
}

int main(int argc, char** argv) {
    if (argc > 2 && qstrcmp(argv[1], "--post") == 0) {
        QCoreApplication app(argc, argv);
        Clock::setNow(kNow);
        // killed by the test: its folders lie in the installation, not in the temporary folder
        const ChildWorkstation workstation(QString::fromLocal8Bit(argv[2]));
        postRegistrations(-1, &ready);
        return 0;
    }
    QApplication app(argc, argv);
    TstColumnsWhilePosting t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_columnswhileposting.moc"
