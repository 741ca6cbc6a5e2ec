// Every grid key on a new, an edited and a stored row of the bank lines and of the cheque
// list, keyboard only through the real dialogs: after each key the rows on screen are the rows
// of the work table (the row being typed aside), a new row carries no stored row's identity,
// and going on (typing, Enter, F2) raises no error.
#include "tst_drawer_support.h"

#include "FrmDSTdaGCF.h"
#include "FrmGCFDaGCF.h"

#include "foundation/MessageService.h"
#include "store/Format.h"
#include "ui/DBEditN.h"
#include "ui/FocusDBDateEdit.h"
#include "ui/FocusDBEdit.h"
#include "ui/PanelGrid.h"

#include <QLineEdit>

using namespace giro_test;

class TestGridKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void bankLines_data();
    void bankLines();
    void chequeList_data();
    void chequeList();

private:
    void keysData();
    std::unique_ptr<Giro> g_;
    std::unique_ptr<ScopedMessageRecorder> messages_;
};

namespace {

struct Line {
    QString id;
    double amount = 0;
    bool operator==(const Line& o) const { return id == o.id && qAbs(amount - o.amount) < 0.005; }
};

QString show(const QVector<Line>& l) {
    QStringList out;
    for (const Line& x : l)
        out << QStringLiteral("%1:%2").arg(x.id).arg(x.amount, 0, 'f', 2);
    return out.join(QStringLiteral(" | "));
}

double amountOf(const QString& text) {
    QString t = text;
    t.remove(QLatin1Char('.'));
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    return t.toDouble();
}

// The rows of a work table as stored, in key order.
QVector<Line> stored(const char* table, const char* idField, const char* amountField) {
    QVector<Line> out;
    store::Table t(QStringLiteral("LedoraLocale"), QString::fromLatin1(table));
    t.open();
    for (t.first(); !t.eof(); t.next())
        out.append({t[QLatin1String(idField)].asString(), t[QLatin1String(amountField)].asFloat()});
    return out;
}

// The grid as the user sees it, and whether it agrees with the table: the painted rows and the
// live row, the live row left out when it is a new row not stored yet, are a run of the
// table's rows; a new row has no stored identity; the live row shows the cursor's values.
void checkAgreement(PanelGrid* grid, QLineEdit* idBox, QLineEdit* amountBox, const char* table,
                    const char* idField, const char* amountField, const QString& step) {
    store::Dataset& ds = *grid->dataset();
    QVERIFY2(ds.active(), qPrintable(step));
    const bool inserting = ds.state() == store::Dataset::State::Insert;
    if (inserting)
        QVERIFY2(ds[QStringLiteral("Riga")].isNull(),
                 qPrintable(step + ": a new row holds a stored row's key"));
    QVector<Line> screen;
    for (int s = 0; s < grid->rowCount(); ++s) {
        if (s == grid->currentSlot()) {
            const Line live{idBox->text(), amountOf(amountBox->text())};
            const Line cursor{ds[QLatin1String(idField)].asString(),
                              ds[QLatin1String(amountField)].asFloat()};
            auto* typing = qobject_cast<BaseEdit*>(idBox);
            QVERIFY2(live.id == cursor.id || (typing && typing->pending()),
                     qPrintable(step + ": live row " + show({live}) + " cursor " + show({cursor})));
            if (!inserting)
                screen.append(live);
            continue;
        }
        const QString id = grid->paintedText(s, QLatin1String(idField));
        const QString amount = grid->paintedText(s, QLatin1String(amountField));
        if (id.isEmpty() && amount.isEmpty())
            continue;
        screen.append({id, amountOf(amount)});
    }
    const QVector<Line> rows = stored(table, idField, amountField);
    bool found = false;
    for (int start = 0; start + screen.size() <= rows.size() && !found; ++start) {
        bool same = true;
        for (int i = 0; i < screen.size() && same; ++i) {
            // the live row of an edited stored row may hold a typed amount not stored yet
            same = screen[i].id == rows[start + i].id &&
                   (screen[i] == rows[start + i] || (!inserting && ds.editing()));
        }
        found = same;
    }
    QVERIFY2(found || (screen.isEmpty() && rows.isEmpty()),
             qPrintable(step + ": screen " + show(screen) + " table " + show(rows)));
    int shownCount = 0; // every stored row on show at most once
    for (const Line& l : rows)
        shownCount += int(std::count(screen.cbegin(), screen.cend(), l) > 1);
    QVERIFY2(shownCount == 0, qPrintable(step + ": a row shown twice " + show(screen)));
}

void emptyWorkTables(Giro& g) {
    for (store::Table* t : {g.dm->TbFinanziarioTmp, g.dm->TbAssegniTmp, g.dm->TbCassettoTmp}) {
        t->close();
        t->emptyTable();
    }
}

} // namespace

void TestGridKeys::initTestCase() {
    messages_ = std::make_unique<ScopedMessageRecorder>();
    g_ = std::make_unique<Giro>();
}

void TestGridKeys::cleanupTestCase() {
    g_.reset();
    messages_.reset();
}

void TestGridKeys::init() {
    emptyWorkTables(*g_);
    messages_->recorder.clear();
}

void TestGridKeys::keysData() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("keyCode");
    QTest::addColumn<int>("mods");
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
    } keys[] = {
        {"Tab", Qt::Key_Tab, Qt::NoModifier},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier},
        {"Enter", Qt::Key_Return, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},
        {"Down", Qt::Key_Down, Qt::NoModifier},
        {"Left", Qt::Key_Left, Qt::NoModifier},
        {"Right", Qt::Key_Right, Qt::NoModifier},
        {"PgUp", Qt::Key_PageUp, Qt::NoModifier},
        {"PgDn", Qt::Key_PageDown, Qt::NoModifier},
        {"Home", Qt::Key_Home, Qt::NoModifier},
        {"End", Qt::Key_End, Qt::NoModifier},
        {"Insert", Qt::Key_Insert, Qt::NoModifier},
        {"Ctrl+Insert", Qt::Key_Insert, Qt::ControlModifier},
        {"Escape", Qt::Key_Escape, Qt::NoModifier},
    };
    for (const char* kind : {"new", "edited", "stored"})
        for (const auto& k : keys)
            QTest::addRow("%s row, %s", kind, k.name)
                << QString::fromLatin1(kind) << k.key << int(k.mods);
}

void TestGridKeys::bankLines_data() {
    keysData();
}

// Two stored bank lines; the user is in the amount box of a new, an edited or a stored line.
void TestGridKeys::bankLines() {
    QFETCH(QString, kind);
    QFETCH(int, keyCode);
    QFETCH(int, mods);
    Giro& g = *g_;
    Fixture::addRow("LedoraLocale", "FinanziarioTmp",
                    {{"NumeroCC", "000000012345"},
                     {"ABICAB", "306901600"},
                     {"Ragioneria", 1},
                     {"DataValuta", QDate(2001, 12, 11)},
                     {"DataEC", QDate(2001, 12, 11)},
                     {"ContanteEuro", -30.0}});
    Fixture::addRow("LedoraLocale", "FinanziarioTmp",
                    {{"NumeroCC", "000000067890"},
                     {"ABICAB", "503411700"},
                     {"Ragioneria", 2},
                     {"DataValuta", QDate(2001, 12, 11)},
                     {"DataEC", QDate(2001, 12, 11)},
                     {"ContanteEuro", -20.0}});
    bool closedByKey = false;
    whenModal("FrmGCFDaGCF", [&](QWidget* w) {
        auto* d = qobject_cast<TFrmGCFDaGCF*>(w);
        auto check = [&](const QString& step) {
            checkAgreement(d->GrigliaBanche, d->DBEditN5, d->dbeditn8, "FinanziarioTmp", "NumeroCC",
                           "ContanteEuro", step);
        };
        type("50");
        key(Qt::Key_F2); // the first stored line, account box
        QCOMPARE(focusName(), QStringLiteral("DBEditN5"));
        if (kind == QLatin1String("new")) {
            key(Qt::Key_Insert, Qt::ControlModifier); // a new line at the end
            QCOMPARE(g.dm->TbFinanziarioTmp->state(), store::Dataset::State::Insert);
            type("000000099999");
        }
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("DBDateEdit1"));
        key(Qt::Key_Return);
        key(Qt::Key_Return);
        QCOMPARE(focusName(), QStringLiteral("dbeditn8"));
        if (kind != QLatin1String("stored"))
            type("7"); // replaces the amount on show
        if (kind == QLatin1String("edited"))
            QCOMPARE(d->dbeditn8->text(), QStringLiteral("7"));
        check(QStringLiteral("before the key"));

        QTest::keyClick(focused(), Qt::Key(keyCode), Qt::KeyboardModifiers(mods));
        if (!w->isVisible()) {
            closedByKey = true; // ESC: the dialog abandoned
            return;
        }
        check(QStringLiteral("after the key"));
        // go on: a digit where an amount or a date is typed, Enter (the account box would
        // open the search list for an empty account)
        const QString at = focusName();
        if (at == QLatin1String("dbeditn8") || at.startsWith(QLatin1String("DBDateEdit"))) {
            type("5");
            key(Qt::Key_Return);
            check(QStringLiteral("after typing on"));
        }
        key(Qt::Key_F2);
    });
    g.entry->DrawerDialog();
    QVERIFY2(messages_->recorder.records.isEmpty(),
             qPrintable(messages_->recorder.texts().join('\n')));
    const QVector<Line> rows = stored("FinanziarioTmp", "NumeroCC", "ContanteEuro");
    if (closedByKey) {
        QVERIFY(rows.isEmpty());
    } else {
        // F2 keeps every stored line with an account, each once
        QVERIFY(rows.size() >= 2);
        QStringList ids;
        for (const Line& l : rows) {
            QVERIFY2(!l.id.isEmpty(), qPrintable(show(rows)));
            ids << l.id;
        }
        QVERIFY(ids.contains(QStringLiteral("000000012345")));
        QVERIFY(ids.contains(QStringLiteral("000000067890")));
    }
    // back to entry mode for the next case
    if (!g.entry->EntryMode)
        g.entry->EnterEntryMode();
}

void TestGridKeys::chequeList_data() {
    keysData();
}

// Two stored cheques; the user is in the Euro box of a new, an edited or a stored cheque.
void TestGridKeys::chequeList() {
    QFETCH(QString, kind);
    QFETCH(int, keyCode);
    QFETCH(int, mods);
    Giro& g = *g_;
    Giro::addCheque(10, QStringLiteral("3069"));
    Giro::addCheque(20, QStringLiteral("5034"), QStringLiteral("11700"));
    bool closedByKey = false;
    TFrmDSTdaGCF dst(g.dm.get(), nullptr, g.entry.get());
    whenModal("FrmDSTdaGCF", [&](QWidget* w) {
        auto* d = qobject_cast<TFrmDSTdaGCF*>(w);
        auto check = [&](const QString& step) {
            checkAgreement(d->GrigliaPGM, d->DBEditN2, d->DBEditN5, "AssegniTmp", "ABI",
                           "ImportoEuro", step);
        };
        QCOMPARE(focusName(), QStringLiteral("DBEditN5")); // the fresh row after the stored ones
        if (kind == QLatin1String("new")) {
            type("30");
            QCOMPARE(d->DBEditN5->text(), QStringLiteral("30"));
            key(Qt::Key_Tab); // -> type
            key(Qt::Key_Tab); // "B" -> date
            type("1");
            key(Qt::Key_Tab); // marks -> ABI
            overtype("1030");
        } else {
            key(Qt::Key_Home);                                   // the first stored cheque
            QCOMPARE(d->DBEditN5->text(), QStringLiteral("10")); // selected, for typing over
            if (kind == QLatin1String("edited"))
                type("15");
        }
        check(QStringLiteral("before the key"));

        QTest::keyClick(focused(), Qt::Key(keyCode), Qt::KeyboardModifiers(mods));
        if (!w->isVisible()) {
            closedByKey = true;
            return;
        }
        check(QStringLiteral("after the key"));
        if (focusName() == QLatin1String("DBEditN5"))
            type("5");
        key(Qt::Key_Return);
        check(QStringLiteral("after typing on"));
        key(Qt::Key_F2);
    });
    dst.Execute(0);
    QVERIFY2(messages_->recorder.records.isEmpty(),
             qPrintable(messages_->recorder.texts().join('\n')));
    const QVector<Line> rows = stored("AssegniTmp", "ABI", "ImportoEuro");
    if (closedByKey) {
        QVERIFY(rows.isEmpty());
    } else {
        QVERIFY2(rows.size() >= 2, qPrintable(show(rows)));
        QStringList ids;
        for (const Line& l : rows)
            ids << l.id;
        QVERIFY(ids.contains(QStringLiteral("3069")));
        QVERIFY(ids.contains(QStringLiteral("5034")));
        QCOMPARE(ids.count(QStringLiteral("3069")), 1);
    }
}

QTEST_MAIN(TestGridKeys)
#include "tst_gridkeys.moc"
