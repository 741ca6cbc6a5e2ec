// A sample main window made of the suite's controls, to look at under a real display:
//   DISPLAY=:99 build/bin/ui-sample
// It builds a throw-away installation in a temporary folder for its grid.
#include "CommandButton.h"
#include "DBEditN.h"
#include "EditN.h"
#include "Fixture.h"
#include "FocusDBDateEdit.h"
#include "FocusDBEdit.h"
#include "FocusEdit.h"
#include "MainFrame.h"
#include "PanelGrid.h"
#include "ScreenStyle.h"
#include "StatusBar.h"
#include "VelmoraApplication.h"
#include "foundation/Clock.h"
#include "store/Table.h"

#include <QLabel>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // QTemporaryDir deletes the folder when main returns. Both variables are set before the
    // application object is built, so anything reading them at startup gets folders inside this
    // home.
    QTemporaryDir home;
    qputenv("VELMORA_CONFIG_DIR", home.filePath("config").toUtf8());
    qputenv("VELMORA_RUNTIME_DIR", home.filePath("run").toUtf8());
    VelmoraApplication app(argc, argv);
    // The clock is pinned so that dates computed at run time match the fixed texts such as
    // "11/12/2001".
    Clock::setNow(QDateTime(QDate(2001, 12, 11), QTime(14, 5, 33)));
    Fixture fx;
    // This adds three cheque rows: ABI "3069" to "3071", amounts 1250.5, 2501 and 3751.5, and
    // dates 10 to 12 December 2001.
    for (int i = 0; i < 3; ++i)
        Fixture::addRow("LedoraLocale", "AssegniTmp",
                        {{"ABI", QString("30%1").arg(69 + i)},
                         {"CAB", "01600"},
                         {"ImportoEuro", 1250.5 * (i + 1)},
                         {"DataAssegno", QDate(2001, 12, 10 + i)},
                         {"Banca", "INTESA SANPAOLO"}});
    // The table is opened only after the rows exist, so it reads all three.
    store::Table cheques("LedoraLocale", "AssegniTmp");
    cheques.open();
    cheques["ImportoEuro"].displayFormat = "#,##0.00";

    MainFrame frame("GiroConto Finanziario", 10);
    frame.setAgencyText("AGENZIA GENERALE DI VELMORA");
    frame.setDeskText("Cassa 1 - 11/12/2001");
    frame.setLegend("F2 = Termina - ESC = Abbandona - ALT+U = Uscita");
    QWidget* body = frame.body();

    // Each label is parented to body, which owns and deletes it, and gets the body label style
    // before it is placed.
    auto label = [body](const QString& text, int x, int y) {
        auto* l = new QLabel(text, body);
        ScreenStyle::styleBodyLabel(l);
        l->move(x, y);
        return l;
    };
    label("Causale del Mastrino", 20, 20);
    // The cause code is upper-cased, limited to four characters, and shows its search hint label
    // next to it.
    auto* code = new TEditN(body);
    code->setObjectName("DbCM");
    code->setCharCase(BaseEdit::CharCaseKind::Upper);
    code->setMaxLength(4);
    code->setGeometry(180, 16, 60, 21);
    QLabel* hint = BaseEdit::makeSearchHint(body, "htCausale");
    code->setSearchHint(hint);
    // The description is read-only and left out of the tab order, so tabbing from the code skips
    // it.
    auto* desc = new TEditN(body);
    desc->setObjectName("edCM");
    desc->setReadOnly(true);
    desc->setTabStop(false);
    desc->setText("GIROCONTO BANCA");
    desc->setGeometry(250, 16, 300, 21);
    label("Importo €", 20, 60);
    auto* amount = new FocusEdit(body, BaseEdit::InputKind::Real);
    amount->setObjectName("edImporto");
    amount->setGeometry(180, 56, 120, 21);
    amount->setText("1.234,50");
    label("Data", 320, 60);
    auto* date = new FocusDBDateEdit(body);
    date->setObjectName("edData");
    date->setGeometry(370, 56, 110, 21);
    date->setText("11/12/2001");

    label("Importo in Euro", 20, 100);
    label("ABI", 150, 100);
    label("CAB", 220, 100);
    label("Descrizione della Banca Trassata", 300, 100);
    // The grid has four rows for three data rows. The controls below are laid out once in panel
    // coordinates and each is bound to one column of the cheque table.
    auto* grid = new PanelGrid(body);
    grid->setObjectName("GrigliaPGM");
    grid->setRowCount(4);
    grid->setPanelSize(QSize(620, 30));
    grid->move(16, 120);
    auto* euro = new FocusDBEdit(grid->panel());
    euro->setObjectName("DBEditN5");
    euro->setGeometry(4, 4, 120, 22);
    euro->setDataSource(&cheques, "ImportoEuro");
    auto* abi = new TDBEditN(grid->panel());
    abi->setObjectName("DBEditN2");
    abi->setGeometry(134, 4, 60, 22);
    abi->setDataSource(&cheques, "ABI");
    auto* cab = new TDBEditN(grid->panel());
    cab->setObjectName("DBEditN7");
    cab->setGeometry(204, 4, 70, 22);
    cab->setDataSource(&cheques, "CAB");
    auto* bank = new TDBEditN(grid->panel());
    bank->setObjectName("DBEditN4");
    bank->setReadOnly(true);
    bank->setTabStop(false);
    bank->setGeometry(284, 4, 320, 22);
    bank->setDataSource(&cheques, "Banca");
    // The grid is bound to the same table as its panel controls, after they are in place.
    grid->setDataSource(&cheques);

    auto* print = new CommandButton("&Stampa");
    print->setObjectName("btStampa");
    print->setFixedSize(90, 29);
    frame.addCommandButton(print);

    frame.show();
    frame.activateWindow();
    // With --focus-grid, focus starts in the grid's amount field; otherwise it starts in the cause
    // code.
    if (app.arguments().contains("--focus-grid"))
        euro->setFocus();
    else
        code->setFocus();
    // The event loop runs until the window closes, and after that the temporary installation is
    // removed.
    return app.exec();
}
