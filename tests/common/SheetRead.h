#pragma once
// Spreadsheets the suite wrote, read back by an independent reader (Python's openpyxl for .xlsx,
// Python's csv with ';' for .csv), and the amounts of printed text.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QVector>

namespace sheet_read {

// The system's Python, whose modules Debian's python3-openpyxl installs (another python3 may
// come first on the PATH).
inline QString python() {
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

// Whether the reader's Python has openpyxl.
inline bool haveReader() {
    QProcess p;
    p.start(python(), {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Every row of the sheet, cells separated by tabs (amounts as "1.234,56", dates dd/mm/yyyy);
// *error holds the reader's complaint when it refused the file.
inline QStringList rows(const QString& file, QString* error) {
    QProcess p;
    p.start(python(), {QStringLiteral(READ_SHEET), file});
    p.waitForFinished(60000);
    *error = QString::fromUtf8(p.readAllStandardError());
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        error->prepend(QStringLiteral("lettura non riuscita: "));
    else
        error->clear();
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// The amounts of a text in Italian figures ("1.234,56", "-150,00", "1.936.270", "0"), in the
// order they come, as cents; blank-bounded, so codes, accounts and dates are not taken.
inline QVector<qint64> amounts(const QString& text, bool withoutDecimalsToo = false) {
    static const QRegularExpression withCents(
        QStringLiteral("(?<![^\\s])-?\\d{1,3}(?:\\.\\d{3})*,\\d{2}(?![^\\s])"));
    static const QRegularExpression any(
        QStringLiteral("(?<![^\\s])-?\\d{1,3}(?:\\.\\d{3})*(?:,\\d{2})?(?![^\\s])"));
    QVector<qint64> out;
    auto it = (withoutDecimalsToo ? any : withCents).globalMatch(text);
    while (it.hasNext()) {
        QString t = it.next().captured(0);
        t.remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.'));
        out << qRound64(t.toDouble() * 100);
    }
    return out;
}

} // namespace sheet_read
