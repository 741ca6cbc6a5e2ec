/*
 * Gathers the shared routines of the programs. The agency-header functions read or advance a
 * desk's counter and working date; each wraps its work in HeaderUse, which opens the table (or
 * rereads the first row) and closes it on exit. Advancing the counter runs inside a store
 * transaction on the header table. The date helpers complete typed digits into dd/MM/yyyy.
 * Messages go through MessageService::instance(), with the caption set by SetApplicationTitle. The
 * printer list comes from a function pointer set by SetPrinterSource, with the PDF printer as
 * fallback. Program guards test ProgramLock titles.
 */
#include "NemboLib.h"

#include "CashDesk.h"
#include "Clock.h"
#include "MessageService.h"
#include "StartupGuard.h"

#include "store/Format.h"
#include "store/Query.h"
#include "store/StoreError.h"
#include "store/Table.h"

#include <QLocale>

const char* const kPdfPrinterName = "File PDF";

// ---------------------------------------------------------------- agency header

QString CounterField(int cassa) {
    // Cassa 3 gives "NumRegCassa3".
    return QStringLiteral("NumRegCassa%1").arg(cassa);
}

namespace {

// Opens the header (or reads it again when it was open) and always leaves it closed.
struct HeaderUse {
    // An open table is not opened again: first() rereads from its first row.
    explicit HeaderUse(store::Table& t) : table(t) {
        if (!table.active())
            table.open();
        else
            table.first();
    }
    // Close errors are only logged, since this destructor can run while another exception is
    // unwinding and must not throw.
    ~HeaderUse() {
        try {
            table.close();
        } catch (const std::exception& e) {
            qWarning("Intestazione non chiusa: %s", e.what());
        }
    }
    store::Table& table;
};

// A counter that cannot give another number (negative, or at the largest number).
void checkCounter(int value, int cassa) {
    // A counter at 41 gives 42; one at kMaxRegistrationNumber is refused because adding one would
    // overflow an int, and a negative one is refused as well.
    if (value < 0 || value >= kMaxRegistrationNumber)
        throw store::StoreError(
            QStringLiteral("Il contatore %1 dell'intestazione vale %2: non può dare un altro "
                           "numero di registrazione.\nCorreggerlo con: cassa-admin header set %1 "
                           "NUMERO")
                .arg(CounterField(cassa))
                .arg(value));
}

} // namespace

namespace {
// Only reads the counter; the header is not changed.
int nextNumberOf(store::Table& header, int cassa) {
    const int value = header.fieldByName(CounterField(cassa)).asInteger();
    checkCounter(value, cassa);
    return value + 1;
}
// A desk with its own working date reads DataCassaN; the others share DataDiLavoro.
QDate workingDateOf(store::Table& header, int cassa) {
    if (CashDesk::hasOwnWorkingDate(cassa))
        return header.fieldByName(QStringLiteral("DataCassa%1").arg(cassa)).asDate();
    return header.fieldByName(QStringLiteral("DataDiLavoro")).asDate();
}
} // namespace

int NextRegistrationNumber(store::Table& header, int cassa) {
    HeaderUse use(header);
    return nextNumberOf(header, cassa);
}

// Both values come from the same opening of the header.
DeskPosition ReadDeskPosition(store::Table& header, int cassa) {
    HeaderUse use(header);
    return {nextNumberOf(header, cassa), workingDateOf(header, cassa)};
}

void AdvanceRegistrationCounter(store::Table& header, int cassa) {
    // The write lock is taken before the counter is read, so two workstations can never
    // both add one to the same value.
    if (header.active())
        header.close();
    // Closing first makes HeaderUse below open the table again inside the transaction, so the
    // value read is the locked one and not one read earlier; the inner scope closes the table
    // before the commit.
    store::Transaction tx(header.session(), {header.tableName()});
    {
        HeaderUse use(header);
        store::Field& f = header.fieldByName(CounterField(cassa));
        // The check comes before edit(), so a refused counter leaves the header untouched.
        checkCounter(f.asInteger(), cassa);
        header.edit();
        f.setAsInteger(f.asInteger() + 1);
        header.post();
    }
    tx.commit();
}

QDate CashDeskWorkingDate(store::Table& header, int cassa) {
    HeaderUse use(header);
    return workingDateOf(header, cassa);
}

// ---------------------------------------------------------------- numbers and dates

QString FormatFloat(const QString& pattern, double value) {
    return store::formatFloat(pattern, value);
}

// 42 becomes "00042".
QString FormatRegistrationNumber(int number) {
    return store::formatFloat(QStringLiteral("00000"), number);
}

QString ShortDate(const QDate& d) {
    return store::dateToStr(d);
}

QString LongDate(const QDate& d) {
    // The Italian locale is fixed, so day and month names do not follow the system locale.
    return QLocale(QLocale::Italian, QLocale::Italy)
        .toString(d, QStringLiteral("dddd d MMMM yyyy"));
}

// Rounds by formatting to two decimals and parsing the text back, so the result is the value that
// the pattern shows.
double RoundTo2(double x) {
    return store::strToFloat(store::formatFloat(QStringLiteral("##0.00"), x));
}

// Only the digits of the input count, so "5/3" is read as "53". Missing month and year parts are
// taken from today's date, and a short year is completed from the left of the current one.
QString CompleteDateText(const QString& typed) {
    const QDate today = Clock::today();
    const QString tm = today.toString(QStringLiteral("MM"));
    const QString ty = today.toString(QStringLiteral("yyyy"));
    QString d;
    for (QChar c : typed)
        if (c.isDigit())
            d += c;
    const QChar s('/');
    switch (d.size()) {
    case 0:
        return ShortDate(today);
    case 1:
        // With a month of 03 and a year of 2025, "7" becomes "07/03/2025".
        return '0' + d + s + tm + s + ty;
    case 2:
        return d + s + tm + s + ty;
    case 3:
        // "123" becomes "12/03/" followed by the current year.
        return d.left(2) + s + '0' + d.mid(2, 1) + s + ty;
    case 4:
        return d.left(2) + s + d.mid(2, 2) + s + ty;
    case 5:
        // In 2025, "12034" becomes "12/03/2024": the typed digit replaces the last digit of the
        // year.
        return d.left(2) + s + d.mid(2, 2) + s + ty.left(3) + d.mid(4, 1);
    case 6:
        // In 2025, "120325" becomes "12/03/2025".
        return d.left(2) + s + d.mid(2, 2) + s + ty.left(2) + d.mid(4, 2);
    case 7:
        return d.left(2) + s + d.mid(2, 2) + s + ty.left(1) + d.mid(4, 3);
    case 8:
    case 9:
    case 10:
        // From nine or ten digits, only the first eight are used.
        return d.left(2) + s + d.mid(2, 2) + s + d.mid(4, 4);
    default:
        // More than ten digits come back unformatted and never parse as dd/MM/yyyy, so
        // CompleteDateQuietly reports them as impossible.
        return d;
    }
}

QDate CompleteDateQuietly(const QString& typed, bool* possible) {
    const QDate d = QDate::fromString(CompleteDateText(typed), QStringLiteral("dd/MM/yyyy"));
    *possible = d.isValid();
    // An impossible date is replaced by today.
    return d.isValid() ? d : Clock::today();
}

QDate CompleteDate(const QString& typed) {
    bool possible = true;
    const QDate d = CompleteDateQuietly(typed, &possible);
    // The message comes after the conversion, and the date returned is still today.
    if (!possible)
        ShowInvalidDate();
    return d;
}

void ShowInvalidDate() {
    ShowPlainMessage(QStringLiteral("Data non valida"));
}

// ---------------------------------------------------------------- messages

namespace {
// The title is empty until SetApplicationTitle is called; it is the caption of AskYesNo,
// AskYesNoDefaultNo and ShowPlainMessage.
QString& appTitle() {
    static QString t;
    return t;
}
} // namespace

void SetApplicationTitle(const QString& title) {
    appTitle() = title;
}
QString ApplicationTitle() {
    return appTitle();
}

void ShowWarning(const QString& text) {
    MessageService::instance().show(MsgKind::Warning, QStringLiteral("Attenzione"), text);
}

void ShowInformation(const QString& text) {
    MessageService::instance().show(MsgKind::Information, QStringLiteral("Informazione"), text);
}

bool AskYesNo(const QString& question) {
    // Without windows and without an installed service, the stream service answers every question
    // with false.
    return MessageService::instance().show(MsgKind::Question, ApplicationTitle(), question);
}

bool AskYesNoDefaultNo(const QString& question) {
    return MessageService::instance().show(MsgKind::QuestionDefaultNo, ApplicationTitle(),
                                           question);
}

void ShowStartError(const QString& text) {
    MessageService::instance().show(MsgKind::StartError,
                                    QStringLiteral("Errore apertura programma"), text);
}

void ShowPlainMessage(const QString& text) {
    MessageService::instance().show(MsgKind::Plain, ApplicationTitle(), text);
}

void ShowStoreError(const QString& text) {
    MessageService::instance().show(MsgKind::Error, QStringLiteral("Errore"), text);
}

// ---------------------------------------------------------------- printers, period, guard

namespace {
// A reference to a static pointer to a function that returns a PrinterList; it stays null until
// SetPrinterSource is called.
PrinterList (*&printerSource())() {
    static PrinterList (*source)() = nullptr;
    return source;
}
} // namespace

void SetPrinterSource(PrinterList (*source)()) {
    printerSource() = source;
}

void ListPrinters(QStringList& printers, QStringList& defaultIndex) {
    printers.clear();
    // An existing defaultIndex[0] is kept when no printer matches the default name; "0" is only
    // added when the list is empty.
    if (defaultIndex.isEmpty())
        defaultIndex << QStringLiteral("0");
    try {
        const PrinterList system = printerSource() ? printerSource()() : PrinterList{};
        // Only the part before the first comma is compared, so "Ufficio,driver,porta" is matched
        // as "Ufficio".
        const QString def = system.defaultName.section(',', 0, 0);
        const QStringList& names = system.names;
        for (const QString& n : names) {
            // An empty default name never matches; when a name appears twice, the last position
            // wins.
            if (n == def && !def.isEmpty())
                defaultIndex[0] = QString::number(printers.size());
            printers << n;
        }
    } catch (const std::exception& e) {
        qWarning("Elenco delle stampanti non disponibile: %s", e.what());
    }
    // A source that throws, or one that lists no printer, leaves only the PDF printer.
    if (printers.isEmpty())
        printers << QString::fromLatin1(kPdfPrinterName);
}

// Grouping yields each date once in ascending order, so the first and last rows are the earliest
// and latest; with no rows the text is "(Reg. dal  al )".
QString RegistrationPeriodText(const QString& alias) {
    store::Query q(
        alias,
        QStringLiteral("Select DataRegistrazione\nFrom Movimenti\nGroup by DataRegistrazione\n"
                       "Order By DataRegistrazione"));
    q.open();
    QString first, last;
    if (!q.isEmpty()) {
        q.first();
        first = ShortDate(q.fields(0).asDate());
        q.last();
        last = ShortDate(q.fields(0).asDate());
    }
    q.close();
    return QStringLiteral("(Reg. dal ") + first + QStringLiteral(" al ") + last + ')';
}

bool MenuIsLoaded() {
    // The general menu must hold its lock for any program to start.
    if (ProgramLock::isHeld(QStringLiteral("Velmora - Menu Generale")))
        return true;
    ShowStartError(QStringLiteral("Il menu VelMORA non è stato caricato!"));
    return false;
}

bool OtherProgramRunning(const QString& ownTitle) {
    // When the program's own title is held, it returns at once and the sibling programs are not
    // checked.
    if (ProgramLock::isHeld(ownTitle)) {
        ShowStartError(QStringLiteral("Programma già esistente in memoria"));
        return true;
    }
    static const char* const siblings[] = {"Incasso con Rendiconto", "Operazioni su Colonne",
                                           "Giro/Conto Finanziario", "Incasso Quietanze",
                                           "Evidenzia", "Quadratura di Cassa",
                                           "Incasso con C/C Postale", "Saldo anticipi",
                                           // the day closing: no giro while the day closes
                                           "Chiusura"};
    bool found = false;
    // Every held sibling is reported with its own message, not only the first one found.
    for (const char* s : siblings) {
        const QString title = QString::fromUtf8(s);
        if (ProgramLock::isHeld(title)) {
            ShowStartError(QStringLiteral("Non posso aprire ") + ownTitle +
                           QStringLiteral(". Il programma '") + title +
                           QStringLiteral("' è presente in memoria"));
            found = true;
        }
    }
    return found;
}

QString CompensationDescription(const QString& description) {
    // The text always keeps exactly 21 characters: "CASSA" is padded with 16 spaces, and a text of
    // 25 characters is cut to 21. The result is always 30 characters long.
    QString d =
        description.size() <= 20 ? description.leftJustified(21, ' ') : description.left(21);
    return d + QStringLiteral("(Acc/Add)");
}
