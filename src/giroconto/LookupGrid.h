#pragma once
#include <QString>

class QDialog;
class QTableView;

// The look of the accounting search lists: a borderless modal dialog on the body colour,
// titled "<title>" + blanks + "(INVIO Conferma - ESC Abbandona)", and its read-only grid that
// selects one cell at a time with the yellow highlight.
void SetUpLookupDialog(QDialog* dialog, const QString& objectName, const QString& title);
QTableView* NewLookupGrid(QDialog* dialog, const QString& objectName);
