#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

namespace store {
class Table;
}

// The suite's shared routines.

// The largest registration number a desk can take; a counter holding it takes no more.
constexpr int kMaxRegistrationNumber = 2147483647;

// Agency header: each opens the header table when needed and leaves it closed.
int NextRegistrationNumber(store::Table& header, int cassa);
void AdvanceRegistrationCounter(store::Table& header, int cassa); // atomic read-add-write
QDate CashDeskWorkingDate(store::Table& header, int cassa);
QString CounterField(int cassa); // "NumRegCassa" + N
// A desk's next registration number and working date, from one read of the header.
struct DeskPosition {
    int number = 0;
    QDate date;
};
DeskPosition ReadDeskPosition(store::Table& header, int cassa);

double RoundTo2(double x);
QDate CompleteDate(const QString& typed); // "Data non valida" and today when impossible
// The same without the message: *possible tells whether the typed date was one.
QDate CompleteDateQuietly(const QString& typed, bool* possible);
void ShowInvalidDate(); // the message of an impossible date
// The date text CompleteDate builds before converting it (for the date controls).
QString CompleteDateText(const QString& typed);

void SetApplicationTitle(const QString& title); // caption of AskYesNo
QString ApplicationTitle();
void ShowWarning(const QString& text);
void ShowInformation(const QString& text);
bool AskYesNo(const QString& question);
bool AskYesNoDefaultNo(const QString& question); // Enter answers No
void ShowStartError(const QString& text);
void ShowPlainMessage(const QString& text);
void ShowStoreError(const QString& text); // the standard error box

// Printer names in the system's order; defaultIndex[0] becomes the default printer's position.
// With no printer at all, the PDF-file printer is offered.
void ListPrinters(QStringList& printers, QStringList& defaultIndex);
extern const char* const kPdfPrinterName; // "File PDF"
// Where ListPrinters finds the system's printers: their names and the default one's name. The
// window layer installs the print system's own list (ui/SystemServices.h); without one, no
// printer is known.
struct PrinterList {
    QStringList names;
    QString defaultName;
};
void SetPrinterSource(PrinterList (*source)());

QString RegistrationPeriodText(const QString& alias);
bool MenuIsLoaded();
bool OtherProgramRunning(const QString& ownTitle);
QString CompensationDescription(const QString& description);

QString FormatFloat(const QString& pattern, double value); // Italian separators
QString FormatRegistrationNumber(int number);              // "00000"
QString ShortDate(const QDate& d);                         // dd/MM/yyyy
QString LongDate(const QDate& d);                          // "martedì 11 dicembre 2001"
