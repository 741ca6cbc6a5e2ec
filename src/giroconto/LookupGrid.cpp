/*
 * Gives the accounting search lists a common look: SetUpLookupDialog dresses the dialog, then
 * NewLookupGrid adds the grid as its child, so the dialog owns and deletes it. The grid's palette
 * sets its own highlight colours.
 */
#include "LookupGrid.h"

#include "ui/ScreenStyle.h"
#include "ui/SearchListDialog.h"

#include <QDialog>
#include <QHeaderView>
#include <QTableView>

void SetUpLookupDialog(QDialog* dialog, const QString& objectName, const QString& title) {
    dialog->setObjectName(objectName);
    // The key hint follows the title after 23 blanks, e.g. "Conti" becomes "Conti", 23 spaces,
    // then "(INVIO Conferma - ESC Abbandona)".
    dialog->setWindowTitle(title + QString(23, QLatin1Char(' ')) +
                           QStringLiteral("(INVIO Conferma - ESC Abbandona)"));
    // no border icons: Enter and ESC are the ways out
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setModal(true);
    dialog->setFont(ScreenStyle::font(13)); // the suite's font, as every list of the suite
    dialog->setAutoFillBackground(true);
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, QColor(46, 109, 156));
    dialog->setPalette(pal);
}

QTableView* NewLookupGrid(QDialog* dialog, const QString& objectName) {
    auto* grid = new QTableView(dialog);
    grid->setObjectName(objectName);
    // The grid is read-only and selects one cell at a time. Tab leaves the grid instead of
    // stepping between its cells.
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->setDefaultSectionSize(18);
    ListGrid::watch(grid);
    QPalette gp = grid->palette();
    // The selected cell shows navy text on pale yellow.
    gp.setColor(QPalette::HighlightedText, QColor(0, 0, 128));
    gp.setColor(QPalette::Highlight, QColor(0xFF, 0xFF, 0x80));
    grid->setPalette(gp);
    return grid;
}
