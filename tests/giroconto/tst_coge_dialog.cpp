// The "Aggancio Contabile" dialog driven with the keyboard: reasons, accounts, debit/credit
// boxes, F2, F5 and ESC, and what reaches Coge.
#include "DmCoge.h"
#include "Fixture.h"
#include "FrmRCau.h"
#include "FrmRPCN.h"
#include "FrmTrasferimentoCoge.h"
#include "tst_coge_support.h"

#include "foundation/MessageService.h"
#include "store/Table.h"
#include "ui/FocusDBDateEdit.h"
#include "ui/FocusDBEdit.h"
#include "ui/FocusEdit.h"
#include "ui/ScreenStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTableView>
#include <QtTest>

using namespace cogetest;

namespace {
// Registration date passed to every Execute; twoLinesWriteTwoRows shows it also becomes the
// document date when none is typed.
const QDate kDay(2001, 12, 11);

struct CogeRow {
    bool found = false;
    QVariantMap v;
};

// Reads every Coge row, in table order, as a map from field name to value.
QVector<QVariantMap> cogeRows() {
    QVector<QVariantMap> out;
    store::Table t("Ledora", "Coge");
    t.open();
    for (t.first(); !t.eof(); t.next()) {
        QVariantMap m;
        for (int i = 0; i < t.fieldCount(); ++i)
            m[t.fields(i).name()] = t.fields(i).value();
        out << m;
    }
    t.close();
    return out;
}

QString text(QWidget* dlg, const char* name) {
    auto* e = dlg->findChild<QLineEdit*>(QString::fromLatin1(name));
    // "<missing>" makes a misspelt box name fail the comparison it feeds instead of dereferencing
    // null.
    return e ? e->text() : QStringLiteral("<missing>");
}

// Types a reason into dbCau and leaves the box with Enter.
void chooseReason(const QString& code) {
    // QCOMPARE in a helper only returns from the helper, so a wrong focus is recorded as a failure
    // but the caller goes on typing.
    QCOMPARE(focusName(), QString("dbCau"));
    type(code);
    press(Qt::Key_Return);
}

// Puts the focus on a box and selects its text, so typing replaces it.
void focusBox(QLineEdit* box) {
    // Selecting the text lets the next typing replace what the record put in the box, not add to
    // it.
    box->setFocus();
    box->selectAll();
}
} // namespace

class TstCogeDialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void boxesAreVisitedInTabOrder();
    void openingAndReasonLettersLowerCase();
    void reasonProposesTheAccounts_data();
    void reasonProposesTheAccounts();
    void debitCreditBoxes_data();
    void debitCreditBoxes();
    void contraAccountTypedByHand_data();
    void contraAccountTypedByHand();
    void clearThenConfirmWantsAReason();
    void answeringNoKeepsEverything();
    void unknownReasonOpensTheList_data();
    void unknownReasonOpensTheList();
    void chartSearchFromEachSide();
    void commonKeysInEveryBox_data();
    void commonKeysInEveryBox();
    void twoLinesWriteTwoRows();

private:
    // Created in init and deleted in cleanup, so every test function starts from fresh reference
    // data.
    Fixture* fx_ = nullptr;
    // Records every message the dialog sends and answers its questions; tests push answers onto
    // it, and the comments in the tests read its default answer as Yes.
    ScopedMessageRecorder* msgs_ = nullptr;
};

void TstCogeDialog::init() {
    fx_ = new Fixture;
    fx_->loadReferenceData();
    msgs_ = new ScopedMessageRecorder;
}

// The recorder is deleted before the fixture, the reverse of init; a dialog or list still visible
// afterwards fails the test that left it.
void TstCogeDialog::cleanup() {
    delete msgs_;
    delete fx_;
    QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
            std::none_of(QApplication::topLevelWidgets().begin(),
                         QApplication::topLevelWidgets().end(),
                         [](QWidget* w) { return w->isVisible(); }));
}

void TstCogeDialog::boxesAreVisitedInTabOrder() {
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QStringList visited;
    // The first lambda drives the keyboard while the dialog is open; the second opens it through
    // Execute.
    QVERIFY(playModal(
        &dlg,
        [&] {
            visited << focusName();
            type("002");
            // Eighteen Tabs after the reason box visit the remaining 18 boxes of the dialog, so
            // the list holds 19 names; ESC then closes without writing Coge.
            for (int i = 0; i < 18; ++i) {
                press(Qt::Key_Tab);
                visited << focusName();
            }
            press(Qt::Key_Escape);
        },
        [&] { dlg.Execute(1, 7, kDay, 100, 0, QString()); }));
    QCOMPARE(visited, QStringList({"dbCau", "DBDESCAU", "dbDesAggiuntiva", "dbDAP", "edMastroP",
                                   "EdContoP", "edScontoP", "dbDAC", "edMastroC", "edContoC",
                                   "edScontoC", "dbEntrata", "dbUscita", "dbvarie", "dbAbbuono",
                                   "dbdoc", "dbdatadoc", "dbRif", "dbAnno"}));
    QCOMPARE(Fixture::count("Ledora", "Coge"), 0);
}

// At opening no account is typed, so no description (not an unknown account); the F4 hint
// under the reason box leaves the "PARTITA" caption readable; a reason stored with upper-case
// letters fills the debit/credit boxes in lower case, as typed ones are.
void TstCogeDialog::openingAndReasonLettersLowerCase() {
    // A reason whose debit/credit letters are stored in upper case.
    Fixture::addRow("Ledora", "CausaliCoge",
                    {{"Codice", "009"},
                     {"Classe", "IP"},
                     {"Descrizione", "INCASSO PREMI"},
                     {"DaAv1", "D"},
                     {"Conto1", "18010001"},
                     {"DaAv2", "A"},
                     {"Conto2", "18020001"}});
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QString desP = "?", desC = "?", dap, dac;
    bool hintShown = false, hintClear = false;
    QVERIFY(playModal(
        &dlg,
        [&] {
            desP = text(&dlg, "edDesP");
            desC = text(&dlg, "edDesC");
            auto* hint = dlg.findChild<QLabel*>("htCau");
            auto* partita = dlg.findChild<QLabel*>("lbPartita");
            QVERIFY(hint && partita);
            hintShown = hint->isVisible();
            // The F4 hint under the reason box must not overlap the "PARTITA" caption.
            hintClear = !hint->geometry().intersects(partita->geometry());
            chooseReason("009");
            dap = text(&dlg, "dbDAP");
            dac = text(&dlg, "dbDAC");
            press(Qt::Key_Escape);
        },
        [&] { dlg.Execute(1, 7, kDay, 150.5, 0, QString()); }));
    QCOMPARE(desP, QString());
    QCOMPARE(desC, QString());
    QVERIFY(hintShown);
    QVERIFY(hintClear);
    QCOMPARE(dap, QString("d"));
    QCOMPARE(dac, QString("a"));
}

void TstCogeDialog::reasonProposesTheAccounts_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QString>("conto");
    QTest::addColumn<QStringList>("boxes"); // mastro, conto, sottoconto of the partita
    QTest::addColumn<QString>("desP");
    // reason 001 proposes 40100000, under the agency's agents' mastro and conto "4010"
    QTest::newRow("agent's own sub-account")
        << "001"
        << "0001"
        << "40100001" << QStringList{"40", "10", "0001"} << "AGENTE ROSSI MARIO";
    // Without an agent code the account stops at "4010", the sub-account box stays empty and the
    // account is not found.
    QTest::newRow("no agent code") << "001"
                                   << ""
                                   << "4010" << QStringList{"40", "10", ""} << "CODICE INESISTENTE";
    // Reason 002 is outside the agents' accounts, so its 18010001 is kept even when an agent code
    // is given.
    QTest::newRow("reason outside the agents' accounts")
        << "002"
        << "0001"
        << "18010001" << QStringList{"18", "01", "0001"} << "CASSA CONTANTI";
}

void TstCogeDialog::reasonProposesTheAccounts() {
    QFETCH(QString, reason);
    QFETCH(QString, agent);
    QFETCH(QString, conto);
    QFETCH(QStringList, boxes);
    QFETCH(QString, desP);
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QVERIFY(playModal(
        &dlg,
        [&] {
            chooseReason(reason);
            // Enter on a known reason moves on to the reason's description box.
            QCOMPARE(focusName(), QString("DBDESCAU"));
            QCOMPARE(QStringList({text(&dlg, "edMastroP"), text(&dlg, "EdContoP"),
                                  text(&dlg, "edScontoP")}),
                     boxes);
            QCOMPARE(text(&dlg, "edDesP"), desP);
            QCOMPARE(dm.TbCogeTmp->fieldByName("Conto").asString(), conto);
            // F2 asks one confirmation question; once it is answered Yes the record goes to Coge
            // and the dialog closes.
            press(Qt::Key_F2); // the recorder answers Yes
        },
        [&] { dlg.Execute(1, 7, kDay, 150.5, 0, agent); }));
    const auto rows = cogeRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["Conto"].toString(), conto);
    QCOMPARE(rows[0]["Causale"].toString(), reason);
    QCOMPARE(msgs_->recorder.records.size(), 1);
    QCOMPARE(msgs_->recorder.records[0].kind, MsgKind::Question);
    QCOMPARE(msgs_->recorder.records[0].caption, QString("Aggancio contabile"));
    QCOMPARE(msgs_->recorder.records[0].text, QString("Confermi la registrazione?"));
}

void TstCogeDialog::debitCreditBoxes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // d and a are kept, D and A become lower case, and any other character is refused so the box
    // stays empty; Coge stores what the box shows, both sides alike.
    QTest::newRow("d") << "d"
                       << "d";
    QTest::newRow("A shown as a") << "A"
                                  << "a";
    QTest::newRow("D shown as d") << "D"
                                  << "d";
    QTest::newRow("x rejected") << "x"
                                << "";
    QTest::newRow("digit rejected") << "1"
                                    << "";
    QTest::newRow("quote rejected") << "'"
                                    << "";
}

void TstCogeDialog::debitCreditBoxes() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QVERIFY(playModal(
        &dlg,
        [&] {
            chooseReason("002");
            // Two Enters after the reason pass the description boxes.
            press(Qt::Key_Return);
            press(Qt::Key_Return);
            for (const char* box : {"dbDAP", "dbDAC"}) {
                QLineEdit* e = dlg.findChild<QLineEdit*>(box);
                focusBox(e);
                QCOMPARE(focusName(), QString(box));
                // Backspace removes the letter reason 002 put in the box before the test letter is
                // typed.
                press(Qt::Key_Backspace);
                type(typed);
                QCOMPARE(e->text(), shown);
                press(Qt::Key_Return); // Enter moves on
                QVERIFY(focusName() != QString(box));
            }
            press(Qt::Key_F2);
        },
        [&] { dlg.Execute(1, 7, kDay, 10, 0, QString()); }));
    const auto rows = cogeRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["DaAvConto"].toString(), shown);
    QCOMPARE(rows[0]["DaAvContropartita"].toString(), shown);
}

void TstCogeDialog::contraAccountTypedByHand_data() {
    QTest::addColumn<bool>("leaveBox");
    // With the box left, the description appears on Enter; without leaving it, F2 must still take
    // the sub-account typed last.
    QTest::newRow("box left before F2") << true;
    QTest::newRow("F2 straight from the last box") << false;
}

void TstCogeDialog::contraAccountTypedByHand() {
    QFETCH(bool, leaveBox);
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QString desC;
    QVERIFY(playModal(
        &dlg,
        [&] {
            chooseReason("002"); // proposes 18020001 as contra account
            // Mastro 40, conto 10 and sub-account 0001 replace the proposed 18020001 as contra
            // account, giving 40100001; the account itself stays 18010001.
            focusBox(dlg.edMastroC);
            type("40");
            press(Qt::Key_Return);
            QCOMPARE(focusName(), QString("edContoC"));
            // The conto box keeps the "02" of the proposed contra account, so it is selected to be
            // replaced rather than added to.
            dlg.edContoC->selectAll();
            type("10");
            press(Qt::Key_Return);
            dlg.edScontoC->selectAll();
            type("0001");
            if (leaveBox) {
                press(Qt::Key_Return);
                QCOMPARE(focusName(), QString("dbEntrata"));
                QCOMPARE(text(&dlg, "edDesC"), QString("AGENTE ROSSI MARIO"));
            }
            press(Qt::Key_F2);
            desC = text(&dlg, "edDesC");
        },
        [&] { dlg.Execute(1, 7, kDay, 10, 0, QString()); }));
    QCOMPARE(desC, QString("AGENTE ROSSI MARIO"));
    const auto rows = cogeRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["Contropartita"].toString(), QString("40100001"));
    QCOMPARE(rows[0]["Conto"].toString(), QString("18010001"));
}

void TstCogeDialog::clearThenConfirmWantsAReason() {
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QVERIFY(playModal(
        &dlg,
        [&] {
            chooseReason("002");
            focusBox(dlg.dbAnno);
            type("2001");
            focusBox(dlg.dbdoc);
            type("F123");
            // F5 empties the reason, the sides, the document, the account boxes and their
            // descriptions, but keeps the amounts, the year and the contra account's field,
            // although the contra-account boxes are emptied.
            press(Qt::Key_F5);
            QCOMPARE(focusName(), QString("dbCau"));
            for (const char* box : {"dbCau", "DBDESCAU", "dbDAP", "dbDAC", "dbdoc", "dbdatadoc",
                                    "edMastroP", "EdContoP", "edScontoP", "edMastroC", "edContoC",
                                    "edScontoC", "edDesP", "edDesC"})
                QVERIFY2(text(&dlg, box).isEmpty(), box);
            store::Table& t = *dm.TbCogeTmp;
            for (const char* f : {"Conto", "Causale", "DescrizioneCausale", "DaAvConto",
                                  "DaAvContropartita", "NumeroDocumento", "DataDocumento"})
                QVERIFY2(t.fieldByName(f).isNull(), f);
            // amounts, year and the contra account stay
            QCOMPARE(t.fieldByName("ImportoEntrata").asFloat(), 1234.5);
            // The entrata amount is shown with a dot for thousands and a comma for decimals.
            QCOMPARE(text(&dlg, "dbEntrata"), QString("1.234,50"));
            QCOMPARE(t.fieldByName("Anno").asString(), QString("2001"));
            QCOMPARE(t.fieldByName("Contropartita").asString(), QString("18020001"));

            // F2 without a reason shows the plain message "Manca la causale!", keeps the dialog
            // open and puts the focus back on the reason box.
            press(Qt::Key_F2);
            QVERIFY(dlg.isVisible());
            QCOMPARE(focusName(), QString("dbCau"));
            press(Qt::Key_Escape);
        },
        [&] { dlg.Execute(1, 7, kDay, 1234.5, 0, QString()); }));
    QCOMPARE(msgs_->recorder.records.size(), 1);
    QCOMPARE(msgs_->recorder.records[0].kind, MsgKind::Plain);
    QCOMPARE(msgs_->recorder.records[0].text, QString("Manca la causale!"));
    QCOMPARE(Fixture::count("Ledora", "Coge"), 0);
    QCOMPARE(Fixture::count("LedoraLocale", "CogeTmp"), 0); // ESC abandoned the record
}

void TstCogeDialog::answeringNoKeepsEverything() {
    // The first question gets No; the second F2 falls back to the recorder's default answer.
    msgs_->recorder.answers << false;
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QStringList before, after;
    const char* boxes[] = {"dbCau",     "DBDESCAU",  "dbDesAggiuntiva", "dbDAP",     "edMastroP",
                           "EdContoP",  "edScontoP", "dbDAC",           "edMastroC", "edContoC",
                           "edScontoC", "dbEntrata", "dbdatadoc",       "edDesP",    "edDesC"};
    QVERIFY(playModal(
        &dlg,
        [&] {
            chooseReason("001");
            press(Qt::Key_Return);
            type("DELL'AGENTE"); // a quote is plain text
            press(Qt::Key_Return);
            for (const char* b : boxes)
                before << text(&dlg, b);
            // Answering No keeps the dialog open, sends the focus to the partita's debit/credit
            // box and changes none of the boxes, so the second F2 can still write the row.
            press(Qt::Key_F2); // No
            QVERIFY(dlg.isVisible());
            QCOMPARE(focusName(), QString("dbDAP"));
            for (const char* b : boxes)
                after << text(&dlg, b);
            QCOMPARE(Fixture::count("Ledora", "Coge"), 0);
            press(Qt::Key_F2); // Yes
        },
        [&] { dlg.Execute(1, 7, kDay, 0, 75, QString("0001")); }));
    QCOMPARE(after, before);
    QCOMPARE(msgs_->recorder.records.size(), 2);
    const auto rows = cogeRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0]["DescrizioneAggiuntiva"].toString(), QString("DELL'AGENTE"));
    QCOMPARE(rows[0]["ImportoUscita"].toDouble(), 75.0);
}

// An unknown code, a code with a quote and an empty box each open the reasons list on Enter.
void TstCogeDialog::unknownReasonOpensTheList_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("unknown code") << "999";
    QTest::newRow("quote in the code") << "'--";
    QTest::newRow("empty box") << "";
}

void TstCogeDialog::unknownReasonOpensTheList() {
    QFETCH(QString, typed);
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QString listTitle;
    int listTop = -1, hintTop = -2;
    bool onScreen = false, suiteFont = false;
    QVERIFY(playModal(
        &dlg,
        [&] {
            type(typed);
            // The handler gets the list once it opens over the dialog; it takes the title,
            // position and font, then picks the second reason with Down and Enter.
            whenModal(&dlg, [&](QWidget* list) {
                listTitle = list->windowTitle();
                listTop = list->geometry().top();
                // The list's top must line up with the hint under the reason box, both in screen
                // coordinates.
                hintTop = dlg.htCau->mapToGlobal(QPoint(0, 0)).y();
                onScreen = list->screen()->availableGeometry().contains(list->geometry());
                suiteFont = list->font().family() == ScreenStyle::font(13).family() &&
                            list->font().pixelSize() == ScreenStyle::font(13).pixelSize();
                press(Qt::Key_Down); // second reason
                press(Qt::Key_Return);
            });
            press(Qt::Key_Return);
            QTRY_VERIFY(!listTitle.isEmpty());
            QTRY_COMPARE(focusName(), QString("dbCau"));
            QCOMPARE(text(&dlg, "dbCau"), QString("002"));
            // Picking from the list fills only the code; the description comes when the box is
            // left with Enter.
            QVERIFY(text(&dlg, "DBDESCAU").isEmpty()); // taken over when the box is left again
            press(Qt::Key_Return);
            QCOMPARE(text(&dlg, "DBDESCAU"), QString("VERSAMENTO IN BANCA"));
            press(Qt::Key_Escape);
        },
        [&] { dlg.Execute(1, 7, kDay, 10, 0, QString()); }));
    QCOMPARE(listTitle.simplified(),
             QString("Ricerca Causali Coge (INVIO Conferma - ESC Abbandona)"));
    QCOMPARE(listTop, hintTop);
    QVERIFY(onScreen);  // shortened where the screen ends
    QVERIFY(suiteFont); // the suite's font, as every list
    QCOMPARE(Fixture::count("Ledora", "Coge"), 0);
}

void TstCogeDialog::chartSearchFromEachSide() {
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QVector<int> listed;
    // downs and confirm are copied into the handler because it runs when the list opens, after
    // pick has returned.
    auto pick = [&](int downs, bool confirm) {
        whenModal(&dlg, [&, downs, confirm](QWidget* list) {
            auto* grid = list->findChild<QTableView*>("GrigliaPCN");
            listed << grid->model()->rowCount();
            for (int i = 0; i < downs; ++i)
                press(Qt::Key_Down);
            press(confirm ? Qt::Key_Return : Qt::Key_Escape);
        });
    };
    QVERIFY(playModal(
        &dlg,
        [&] {
            chooseReason("002"); // Conto 18010001, Contropartita 18020001
            focusBox(dlg.edMastroP);
            press(Qt::Key_Backspace);
            pick(0, false);
            // ESC on the whole-chart list leaves the record as it was, so the mastro box shows its
            // 18 again.
            press(Qt::Key_F4); // empty mastro: the whole chart
            QVERIFY(backTo(&dlg));
            QCOMPARE(focusName(), QString("edMastroP"));
            QCOMPARE(text(&dlg, "edMastroP"),
                     QString("18")); // ESC: the boxes show the record again
            dlg.edMastroP->selectAll();
            type("40");
            // The list for mastro 40 starts at 40100000; one Down picks 40100001.
            pick(1, true);
            press(Qt::Key_F4); // from mastro 40 onwards: 40/100000, 40/100001
            QVERIFY(backTo(&dlg));
            QCOMPARE(dm.TbCogeTmp->fieldByName("Conto").asString(), QString("40100001"));
            QCOMPARE(dm.TbCogeTmp->fieldByName("Contropartita").asString(), QString("18020001"));
            QCOMPARE(text(&dlg, "edScontoP"), QString("0001"));
            QCOMPARE(text(&dlg, "edDesP"), QString("AGENTE ROSSI MARIO"));

            focusBox(dlg.edContoC);
            type("02");
            pick(0, true);
            // The search starts at 18 02 and runs to the end of the chart in key order: 18020001,
            // 40100000 and 40100001, hence 3 rows; the first is confirmed, which is already the
            // contra account.
            press(Qt::Key_F4); // mastro 18, conto from 02 onwards
            QVERIFY(backTo(&dlg));
            QCOMPARE(dm.TbCogeTmp->fieldByName("Contropartita").asString(), QString("18020001"));
            QCOMPARE(dm.TbCogeTmp->fieldByName("Conto").asString(), QString("40100001"));

            focusBox(dlg.edMastroC);
            press(Qt::Key_Backspace);
            pick(0, false);
            press(Qt::Key_F4); // the whole chart again, not the previous restriction
            QVERIFY(backTo(&dlg));
            QCOMPARE(text(&dlg, "edMastroC"), QString("18"));
            press(Qt::Key_Escape);
        },
        [&] { dlg.Execute(1, 7, kDay, 10, 0, QString()); }));
    // 4 for the whole chart, 2 from mastro 40, 3 from 18/02, then 4 again once the mastro box is
    // emptied.
    QCOMPARE(listed, QVector<int>({4, 2, 3, 4}));
    // The searches restrict only the list: the chart table still holds its 4 accounts.
    QCOMPARE(dm.TbPianoConti->recordCount(), 4);
}

void TstCogeDialog::commonKeysInEveryBox_data() {
    QTest::addColumn<QString>("box");
    // For each of these boxes: F5 returns to an empty reason box, ESC closes without keeping a
    // work row, and F2 writes one Coge row.
    for (const char* b : {"dbCau", "DBDESCAU", "dbDAP", "edMastroP", "edScontoP", "edScontoC",
                          "dbEntrata", "dbAbbuono", "dbdatadoc", "dbAnno"})
        QTest::newRow(b) << QString(b);
}

void TstCogeDialog::commonKeysInEveryBox() {
    QFETCH(QString, box);
    TDmCoge dm;
    TFrmTrasferimentoCoge dlg(&dm);
    QVERIFY(playModal(
        &dlg,
        [&] {
            chooseReason("002");
            focusBox(dlg.findChild<QLineEdit*>(box));
            QCOMPARE(focusName(), box);
            press(Qt::Key_F5);
            QCOMPARE(focusName(), QString("dbCau"));
            QVERIFY(text(&dlg, "dbCau").isEmpty());
            chooseReason("002");
            focusBox(dlg.findChild<QLineEdit*>(box));
            press(Qt::Key_Escape);
            QVERIFY(!dlg.isVisible());
        },
        [&] { dlg.Execute(1, 7, kDay, 10, 0, QString()); }));
    QCOMPARE(Fixture::count("LedoraLocale", "CogeTmp"), 0);

    TDmCoge dm2;
    TFrmTrasferimentoCoge dlg2(&dm2);
    QVERIFY(playModal(
        &dlg2,
        [&] {
            chooseReason("002");
            focusBox(dlg2.findChild<QLineEdit*>(box));
            press(Qt::Key_F2);
            QVERIFY(!dlg2.isVisible());
        },
        [&] { dlg2.Execute(1, 8, kDay, 10, 0, QString()); }));
    QCOMPARE(Fixture::count("Ledora", "Coge"), 1);
}

void TstCogeDialog::twoLinesWriteTwoRows() {
    // as posting does: one data module and one dialog per column line
    const double amounts[][2] = {{100, 0}, {0, 40.25}};
    // Both lines use registration 12 and the same day; each writes one row with its own amounts
    // and Flag 0.
    for (const auto& a : amounts) {
        TDmCoge dm;
        TFrmTrasferimentoCoge dlg(&dm);
        QVERIFY(playModal(
            &dlg,
            [&] {
                chooseReason("002");
                press(Qt::Key_F2);
            },
            [&] { dlg.Execute(1, 12, kDay, a[0], a[1], QString()); }));
    }
    const auto rows = cogeRows();
    QCOMPARE(rows.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(rows[i]["NumeroRegistrazione"].toInt(), 12);
        QCOMPARE(rows[i]["DataRegistrazione"].toDate(), kDay);
        QCOMPARE(rows[i]["DataDocumento"].toDate(), kDay);
        QCOMPARE(rows[i]["ImportoEntrata"].toDouble(), amounts[i][0]);
        QCOMPARE(rows[i]["ImportoUscita"].toDouble(), amounts[i][1]);
        QCOMPARE(rows[i]["Flag"].toInt(), 0);
    }
}

QTEST_MAIN(TstCogeDialog)
#include "tst_coge_dialog.moc"
