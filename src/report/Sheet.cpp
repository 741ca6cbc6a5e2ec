/*
 * Turns a Sheet of typed cells into an Excel workbook through libxlsxwriter, or into
 * semicolon-separated CSV text. The SheetCell factories fix each cell's kind, and both writers
 * switch on that kind, so a new kind needs a branch in writeWorkbook and in csvField. writeXlsx
 * and writeCsv each give writeFile a callback that writes the content into the file writeFile
 * passes in; the callback returns an empty string on success, or the message to report on failure.
 */
#include "Sheet.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

namespace report {

// The FileKind each writer passes to writeFile. The CSV kind carries an empty byte array and the
// .csv suffix; the Excel kind carries a fixed four-byte array and no suffix.
const FileKind kXlsxFile{QStringLiteral("file Excel"), QByteArray("PK\x03\x04", 4), QString()};
const FileKind kCsvFile{QStringLiteral("file CSV"), QByteArray(), QStringLiteral(".csv")};

SheetCell SheetCell::textCell(const QString& t, bool bold) {
    SheetCell c;
    c.kind = Kind::Text;
    c.text = t;
    c.bold = bold;
    return c;
}

// The integer is kept as a double, so values beyond 2^53 lose precision in both writers.
SheetCell SheetCell::integerCell(qint64 n) {
    SheetCell c;
    c.kind = Kind::Integer;
    c.number = double(n);
    return c;
}

SheetCell SheetCell::amountCell(double v, bool bold) {
    SheetCell c;
    c.kind = Kind::Amount;
    c.number = v;
    c.bold = bold;
    return c;
}

// An invalid date becomes an Empty cell, so neither writer puts out a date for it.
SheetCell SheetCell::dateCell(const QDate& d) {
    SheetCell c;
    c.kind = d.isValid() ? Kind::Date : Kind::Empty;
    c.date = d;
    return c;
}

namespace {

QString xlsxFailure(lxw_error e) {
    return QString::fromUtf8(lxw_strerror(e));
}

// The workbook written into `file`; messages name `path`, where it is going.
QString writeWorkbook(const Sheet& sheet, const QString& file, const QString& path) {
    const QByteArray name = QFile::encodeName(file);
    const QByteArray tmp = QFile::encodeName(QFileInfo(file).absolutePath());
    // Without constant-memory mode the library keeps the whole sheet until workbook_close writes
    // it.
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    // its work files beside the file, not in the system's temporary folder
    options.tmpdir = const_cast<char*>(tmp.constData());
    lxw_workbook* wb = workbook_new_opt(name.constData(), &options);
    if (!wb)
        return QStringLiteral("Impossibile preparare il file Excel %1.")
            .arg(QDir::toNativeSeparators(path));
    const QByteArray title = sheet.title.toUtf8();
    lxw_doc_properties props{};
    props.title = const_cast<char*>(title.constData());
    char creator[] = "Velmora";
    props.author = creator;
    workbook_set_properties(wb, &props);
    // Sheet names are cut to 31 characters, the workbook format's limit; an empty name leaves the
    // library's default name.
    const QByteArray sheetName = sheet.name.left(31).toUtf8();
    lxw_worksheet* ws =
        workbook_add_worksheet(wb, sheetName.isEmpty() ? nullptr : sheetName.constData());
    // The formats are made once per workbook and shared by every cell that uses them; unformatted
    // integers take the sheet's default.
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* amount = workbook_add_format(wb);
    format_set_num_format(amount, "#,##0.00");
    lxw_format* amountBold = workbook_add_format(wb);
    format_set_num_format(amountBold, "#,##0.00");
    format_set_bold(amountBold);
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    // Widths are given by column index; columns past the list keep their default width.
    for (int c = 0; c < sheet.widths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), sheet.widths[c], nullptr);
    for (int r = 0; r < sheet.rows.size(); ++r) {
        const QVector<SheetCell>& row = sheet.rows[r];
        for (int c = 0; c < row.size(); ++c) {
            const SheetCell& cell = row[c];
            const auto rr = lxw_row_t(r);
            const auto cc = lxw_col_t(c);
            switch (cell.kind) {
            case SheetCell::Kind::Empty:
                break;
            case SheetCell::Kind::Text:
                worksheet_write_string(ws, rr, cc, cell.text.toUtf8().constData(),
                                       cell.bold ? bold : nullptr);
                break;
            case SheetCell::Kind::Integer:
                worksheet_write_number(ws, rr, cc, cell.number, nullptr);
                break;
            case SheetCell::Kind::Amount:
                worksheet_write_number(ws, rr, cc, cell.number, cell.bold ? amountBold : amount);
                break;
            case SheetCell::Kind::Date: {
                // Dates are written at midnight and shown as dd/mm/yyyy.
                lxw_datetime dt{cell.date.year(), cell.date.month(), cell.date.day(), 0, 0, 0};
                worksheet_write_datetime(ws, rr, cc, &dt, date);
                break;
            }
            }
        }
    }
    // The file is only written when the workbook closes, so this error is what reports a failure
    // to write; wb must not be used after this call.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR)
        return QStringLiteral("Impossibile scrivere il file Excel %1: %2.")
            .arg(QDir::toNativeSeparators(path), xlsxFailure(e));
    return {};
}

// Formats one cell for CSV: amounts get two decimals with a comma and no thousands separator, so
// -1234.5 becomes "-1234,50". The zero test turns a negative zero into 0,00. A field with a
// semicolon, quote or line break is wrapped in quotes with inner quotes doubled: a"b becomes
// "a""b".
QByteArray csvField(const SheetCell& cell) {
    QString t;
    switch (cell.kind) {
    case SheetCell::Kind::Empty:
        return {};
    case SheetCell::Kind::Text:
        t = cell.text;
        break;
    case SheetCell::Kind::Integer:
        t = QString::number(qint64(cell.number));
        break;
    case SheetCell::Kind::Amount:
        t = QString::number(cell.number == 0 ? 0.0 : cell.number, 'f', 2)
                .replace(QLatin1Char('.'), QLatin1Char(','));
        break;
    case SheetCell::Kind::Date:
        t = cell.date.toString(QStringLiteral("dd/MM/yyyy"));
        break;
    }
    if (t.contains(QLatin1Char(';')) || t.contains(QLatin1Char('"')) ||
        t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')))
        t = QLatin1Char('"') + t.replace(QLatin1String("\""), QLatin1String("\"\"")) +
            QLatin1Char('"');
    return t.toUtf8();
}

} // namespace

QByteArray csvText(const Sheet& sheet) {
    // A fixed prefix comes before the first row and is written even when the sheet has no rows.
    QByteArray out("\xEF\xBB\xBF");
    for (const QVector<SheetCell>& row : sheet.rows) {
        for (int c = 0; c < row.size(); ++c) {
            if (c > 0)
                out += ';';
            out += csvField(row[c]);
        }
        // Each row ends with CRLF. A shorter row simply has fewer separators, since cells are not
        // padded to a common width.
        out += "\r\n";
    }
    return out;
}

bool writeXlsx(const Sheet& sheet, const QString& path, QString* error, const OutputRules& rules) {
    return writeFile(
        path, kXlsxFile,
        [&sheet, &path](const QString& file) { return writeWorkbook(sheet, file, path); }, error,
        rules);
}

bool writeCsv(const Sheet& sheet, const QString& path, QString* error, const OutputRules& rules) {
    return writeFile(
        path, kCsvFile,
        [&sheet, &path](const QString& file) -> QString {
            QFile f(file);
            const QByteArray text = csvText(sheet);
            // Fails on open, on a short write or on flush, with the file's error text as the
            // reason; the file closes when f leaves scope.
            if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                f.write(text) != text.size() || !f.flush())
                return QStringLiteral("Impossibile scrivere il file %1: %2.")
                    .arg(QDir::toNativeSeparators(path), f.errorString());
            return {};
        },
        error, rules);
}

} // namespace report
