// The entry window of a desk shows the desk's number and working date as they are now: when
// another workstation posts on the desk or its closing moves the day on, the window shows the
// new number and date before its next posting (on a server at once, announced by the other's
// commit; on a folder when the window is activated again), and the registration then goes under
// them without the "salvata con il numero" notice.
#include "AdminRun.h"
#include "tst_drawer_support.h"

#include "foundation/MessageService.h"

#include <QLabel>
#include <QProcess>

using namespace giro_test;

namespace {

// Another workstation (another process) changes the header as a posting or a closing would;
// this one keeps its connections open meanwhile, as the window does.
void otherWorkstationSets(const QString& field, const QString& value) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(programPath(QStringLiteral("cassa-admin")),
            {QStringLiteral("header"), QStringLiteral("set"), field, value});
    QVERIFY(p.waitForFinished(60000));
    QVERIFY2(p.exitCode() == 0, p.readAll().constData());
}

// On a folder nothing is announced: the cashier comes back to the window.
void comeBackToTheWindow(QWidget* w) {
    if (Fixture::onServer())
        return;
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(w);
}

} // namespace

class TstLiveStatus : public QObject {
    Q_OBJECT
private slots:
    void windowShowsTheDeskAsItIsNow();
};

void TstLiveStatus::windowShowsTheDeskAsItIsNow() {
    Giro g({{"NumRegCassa1", 4}, {"DataDiLavoro", QDate(2001, 12, 11)}});
    QCOMPARE(g.entry->LbNumero->text(), QStringLiteral("00005"));
    QCOMPARE(g.entry->LbData->text(), QStringLiteral("11/12/2001"));

    {
        store::Table& m = *g.dm->TbMovimentiTmp;
        m.edit();
        m["CausaleMastrino"].setAsString(QStringLiteral("GIRO"));
        m["DescrizioneOperazione"].setAsString(QStringLiteral("MENTRE ALTRI LAVORANO"));
        m.post();
    }
    // another workstation posts on the desk: the next number
    otherWorkstationSets(QStringLiteral("NumRegCassa1"), QStringLiteral("7"));
    comeBackToTheWindow(g.entry.get());
    QTRY_COMPARE_WITH_TIMEOUT(g.entry->LbNumero->text(), QStringLiteral("00008"), 10000);
    // its closing moves the day on
    otherWorkstationSets(QStringLiteral("DataDiLavoro"), QStringLiteral("12/12/2001"));
    comeBackToTheWindow(g.entry.get());
    QTRY_COMPARE_WITH_TIMEOUT(g.entry->LbData->text(), QStringLiteral("12/12/2001"), 10000);

    // the registration goes under what the window showed, with nothing to announce
    ScopedMessageRecorder rec;
    Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("CassettoTmp"),
                    {{"Cassa", 1}, {"ContanteEuro", 10.0}});
    QCOMPARE(g.dm->PostRegistration(10), 8);
    for (const auto& r : rec.recorder.records)
        QVERIFY2(!r.text.contains(QStringLiteral("salvata con il numero")), qPrintable(r.text));
    QCOMPARE(g.entry->LbNumero->text(), QStringLiteral("00009"));
    store::Table mov(QStringLiteral("Ledora"), QStringLiteral("Movimenti"));
    mov.open();
    mov.first();
    QCOMPARE(mov[QStringLiteral("DataRegistrazione")].asDate(), QDate(2001, 12, 12));
    QCOMPARE(mov[QStringLiteral("DescrizioneOperazione")].asString(),
             QStringLiteral("MENTRE ALTRI LAVORANO"));
    mov.close();
}

QTEST_MAIN(TstLiveStatus)
#include "tst_livestatus.moc"
