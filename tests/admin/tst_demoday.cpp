// The demonstration installation opens on a working day: the main desk starts from a
// carry-forward registration (drawer and bank accounts with money, columns balancing them), and
// the premium-income reasons are there with their accounting reasons.
#include "AdminRun.h"
#include "Fixture.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestDemoDay : public QObject {
    Q_OBJECT
private slots:
    void opensOnACarryForward();
};

namespace {
QString line(const QString& out, const QString& start) {
    for (const QString& l : out.split('\n'))
        if (l.trimmed().startsWith(start))
            return l.simplified();
    return {};
}
} // namespace

void TestDemoDay::opensOnACarryForward() {
    // short: the installation's BackUp folder must fit the header's 50 characters
    QTemporaryDir tmp(testTempFolder() + QStringLiteral("/dd-XXXXXX"));
    const QString bin = programPath("cassa-admin");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELMORA_CONFIG_DIR", tmp.filePath("config"));
    env.insert("VELMORA_TODAY", "2026-12-16");
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(bin, args);
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
    };
    QCOMPARE(run({"init", "--demo", tmp.filePath("cassa")}).first, 0);
    const auto [code, out] = run({"saldi"});
    QCOMPARE(code, 0);
    QVERIFY2(out.startsWith("Situazione della cassa 1 in data 16/12/2026"), qPrintable(out));
    // the drawer does not start from nothing, the columns balance the money
    QCOMPARE(line(out, "Contanti"), QString("Contanti 0 1.250,00"));
    QCOMPARE(line(out, "Assegni"), QString("Assegni 0 600,00"));
    QCOMPARE(line(out, "Totale colonne"), QString("Totale colonne 45.400,00 0,00 45.400,00"));
    QCOMPARE(line(out, "Totale conti"), QString("Totale conti correnti 43.550,00"));
    QCOMPARE(line(out, "TOTALE GENERALE"),
             QString("TOTALE GENERALE (lire convertite in euro) 45.400,00"));
    QCOMPARE(line(out, "306901600"),
             QString("306901600 000000012345 INTESA SANPAOLO C/C ORDINARIO 12.400,00"));
}

QTEST_MAIN(TestDemoDay)
#include "tst_demoday.moc"
