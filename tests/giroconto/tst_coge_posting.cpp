// Posting a registration with the accounting link on: one "Aggancio Contabile" dialog per
// movement of the general agency's column, and each Coge row holds exactly what its dialog
// showed, field by field in the table's field order.
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"
#include "FrmTrasferimentoCoge.h"
#include "tst_coge_support.h"

#include "foundation/MessageService.h"
#include "store/Format.h"
#include "store/Schema.h"
#include "store/Table.h"

#include <QLineEdit>
#include <QtTest>

using namespace cogetest;

namespace {
// What one dialog showed, by the field each box stands for.
using Shown = QMap<QString, QString>;

// Drives one posting of a registration with the accounting link on, and answers each "Aggancio
// Contabile" dialog with a script of keys. Each dialog's boxes are recorded as text keyed by field
// name. The posted Coge rows are then compared with that record field by field, after formatting
// each stored value the way a box would show it. The small helpers read a box by object name,
// gather one dialog's boxes, and turn a stored value into the text shown for it.
QString box(QWidget* dlg, const char* name) {
    return dlg->findChild<QLineEdit*>(QString::fromLatin1(name))->text();
}

// Conto and Contropartita join their three boxes so they can be compared with the eight-digit
// stored codes.
Shown readDialog(QWidget* d) {
    Shown s;
    s["Causale"] = box(d, "dbCau");
    s["DescrizioneCausale"] = box(d, "DBDESCAU");
    s["DescrizioneAggiuntiva"] = box(d, "dbDesAggiuntiva");
    s["DaAvConto"] = box(d, "dbDAP");
    s["Conto"] = box(d, "edMastroP") + box(d, "EdContoP") + box(d, "edScontoP");
    s["DaAvContropartita"] = box(d, "dbDAC");
    s["Contropartita"] = box(d, "edMastroC") + box(d, "edContoC") + box(d, "edScontoC");
    s["ImportoEntrata"] = box(d, "dbEntrata");
    s["ImportoUscita"] = box(d, "dbUscita");
    s["Varie"] = box(d, "dbvarie");
    s["Abbuono"] = box(d, "dbAbbuono");
    s["NumeroDocumento"] = box(d, "dbdoc");
    s["DataDocumento"] = box(d, "dbdatadoc");
    s["Riferimento"] = box(d, "dbRif");
    s["Anno"] = box(d, "dbAnno");
    return s;
}

// The text a box shows for a stored value.
QString asShown(const store::FieldDef& f, const QVariant& v) {
    // A null stored value is expected to appear as an empty box.
    if (v.isNull())
        return QString();
    switch (f.type) {
    case store::FieldType::Float:
        // With the grouping and decimal marks shown at the end of the test, 1250.75 appears as
        // "1.250,75" and 25.5 as "25,50".
        return store::formatFloat("#,##0.00", v.toDouble());
    case store::FieldType::Date:
        return store::dateToStr(v.toDate());
    default:
        return v.toString();
    }
}
} // namespace

class TstCogePosting : public QObject {
    Q_OBJECT
private slots:
    void postingWritesWhatTheDialogsShowed();
};

void TstCogePosting::postingWritesWhatTheDialogsShowed() {
    Fixture fx;
    fx.loadReferenceData();
    // FlagCoge "SI" is what makes ReadHeader set CogeOn, checked just below.
    Fixture::setHeader({{"FlagCoge", "SI"}});
    ScopedMessageRecorder msgs; // "Confermi la registrazione?" is answered Yes

    TDmGiroContoFinanziario dm;
    dm.ReadHeader();
    QVERIFY(dm.CogeOn);
    dm.OpenWorkTables();
    dm.NewRegistration();
    store::Table& mov = *dm.TbMovimentiTmp;
    mov.edit();
    mov["CausaleMastrino"].setAsString("GIRO");
    mov["DescrizioneOperazione"].setAsString("GIRO AGENZIA");
    mov.post();
    store::Table& col = *dm.TbColonneTmp;
    // Every AGEN line of the registration gets 1250.75 as its income.
    for (col.first(); !col.eof(); col.next())
        if (col["Colonna"].asString() == "AGEN") {
            col.edit();
            col["ColonnaEntrata"].setAsFloat(1250.75);
            col.post();
        }
    // a compensation line of the same column: it reaches the link with no agent code
    col.append();
    col["Cassa"].setAsInteger(1);
    col["Colonna"].setAsString("AGEN");
    col["Polizza"].setAsString("99999999");
    col["Quietanza"].setAsString("9999999999");
    col["DescrizioneOperazione"].setAsString("GIRO AGENZIA (Acc/Add)");
    col["ColonnaUscita"].setAsFloat(25.5);
    col.post();

    // the scripts of the two dialogs, in the order the lines come
    struct Script {
        QString reason, extra;
        QString contraSottoconto; // typed by hand over the proposed one
    };
    // Indexed by dialog order; an empty contraSottoconto keeps the one the dialog proposes.
    const Script scripts[] = {{"002", "PRIMA", "0001"}, {"001", "L'ABBUONO", ""}};
    QVector<Shown> shown;
    QVector<QString> agentCodes;
    // A std::function so the handler can arm itself for the next dialog before F2 closes the
    // current one, so it is already in place when posting opens that dialog.
    std::function<void(int)> answer = [&](int n) {
        whenModal(nullptr, [&, n](QWidget* w) {
            auto* dlg = qobject_cast<TFrmTrasferimentoCoge*>(w);
            QVERIFY(dlg);
            agentCodes << dlg->AgentCode;
            const Script& s = scripts[n];
            type(s.reason);
            press(Qt::Key_Return);
            // Return on the reason code moves focus to the reason description, then on to the
            // extra description.
            QCOMPARE(focusName(), QString("DBDESCAU"));
            press(Qt::Key_Return);
            type(s.extra);
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QString("dbDAP"));
            if (!s.contraSottoconto.isEmpty()) {
                // selectAll makes the typed digits replace the proposed sottoconto instead of
                // adding to it.
                dlg->findChild<QLineEdit*>("edScontoC")->setFocus();
                dlg->findChild<QLineEdit*>("edScontoC")->selectAll();
                type(s.contraSottoconto);
                press(Qt::Key_Return);
            }
            dlg->findChild<QLineEdit*>("dbRif")->setFocus();
            type("R/" + QString::number(n + 1));
            press(Qt::Key_Return);
            // Read after every edit and before F2, so the record holds what was on screen when
            // confirmed.
            shown << readDialog(dlg);
            if (n + 1 < int(std::size(scripts)))
                answer(n + 1);
            press(Qt::Key_F2);
        });
    };
    answer(0);
    // The net of the two lines, 1250.75 − 25.5 = 1225.25, is passed as the registration's total.
    const int number = dm.PostRegistration(1250.75 - 25.5);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(agentCodes, QVector<QString>({QString(), QString()}));

    // the Coge rows, position by position
    const store::TableDef& def = store::Schema::table("Coge");
    // Coge and CogeTmp must list the same field names in the same order for the positional
    // comparison below.
    QCOMPARE(def.fields.size(), store::Schema::table("CogeTmp").fields.size());
    for (int i = 0; i < def.fields.size(); ++i)
        QCOMPARE(def.fields[i].name, store::Schema::table("CogeTmp").fields[i].name);
    store::Table coge("Ledora", "Coge");
    coge.open();
    QCOMPARE(coge.recordCount(), 2);
    coge.first();
    for (int n = 0; n < 2; ++n, coge.next()) {
        for (int i = 0; i < coge.fieldCount(); ++i) {
            const store::FieldDef& f = def.fields[i];
            const QVariant v = coge.fields(i).value();
            QCOMPARE(coge.fields(i).name(), f.name);
            // These fields come from the registration itself, not from any dialog box, so they are
            // checked against fixed values.
            if (f.name == "Cassa")
                QCOMPARE(v.toInt(), 1);
            else if (f.name == "NumeroRegistrazione")
                QCOMPARE(v.toInt(), number);
            else if (f.name == "DataRegistrazione")
                QCOMPARE(v.toDate(), QDate(2001, 12, 11));
            else if (f.name == "Riga")
                QVERIFY(v.toInt() > 0);
            else if (f.name == "Flag")
                QCOMPARE(v.toInt(), 0);
            else
                QVERIFY2(asShown(f, v) == shown[n].value(f.name),
                         qPrintable(QString("row %1 %2: %3 shown %4")
                                        .arg(n)
                                        .arg(f.name, asShown(f, v), shown[n].value(f.name))));
        }
    }
    coge.close();
    // what the two dialogs showed
    QCOMPARE(shown[0]["Contropartita"], QString("18020001"));
    QCOMPARE(shown[0]["ImportoEntrata"], QString("1.250,75"));
    // With no agent code, only mastro 40 and conto 10 are filled and the sottoconto box stays
    // empty.
    QCOMPARE(shown[1]["Conto"], QString("4010")); // the agents' account without an agent code
    QCOMPARE(shown[1]["ImportoUscita"], QString("25,50"));
    QCOMPARE(shown[1]["DescrizioneAggiuntiva"], QString("L'ABBUONO"));
    // Both dialogs and every message must be closed once posting returns.
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!w->isVisible());
}

QTEST_MAIN(TstCogePosting)
#include "tst_coge_posting.moc"
