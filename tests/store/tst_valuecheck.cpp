// The check of stored values: what each type of field lets by and what it names, for values
// as any program could have stored them in a table file; the key and the row named.
#include "store/Connection.h"
#include "store/Table.h"
#include "store/ValueCheck.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace store;

namespace {

// Bound on float values, passed as the first member of ValueRules. With it, "float, at the limit"
// (-10000000000000, equal to the bound) is let by, while "float, past the limit" (1.5e13) is named
// with the range ±10.000.000.000.000.
constexpr double kMax = 1e13;

// A table "Prova" of one key field and one field of `type`, holding one row with `literal`
// (an SQL literal) in that field.
void oneRow(const QString& dir, FieldType type, int width, const QString& literal) {
    TableDef def;
    def.name = QStringLiteral("Prova");
    // The key field is always an Integer named Chiave. The width only matters for String fields:
    // the data rows pass 4 or 30 for strings and 0 for every other type.
    def.fields = {{QStringLiteral("Chiave"), FieldType::Integer, 0},
                  {QStringLiteral("Valore"), type, width}};
    def.primaryKey = {QStringLiteral("Chiave")};
    // The files are created first and the row goes in by a plain SQL insert, so the literal is
    // stored as SQLite takes it, even when it does not match the field's type.
    TableFiles::create(dir, def);
    Connection& c = Connection::forDirectory(dir);
    c.attach(QStringLiteral("Prova"));
    // The literal is spliced in unquoted, so each data row carries its own quotes or SQL
    // expression. The key is always 7, which is why eachType expects the key "Chiave 7".
    c.exec(QStringLiteral("Insert Into Prova Values (7, %1)").arg(literal));
    // Every connection is closed, so check opens the table on a connection made after the write.
    Connection::closeAll();
}

// Opens Prova by directory and name and asks for the first fault, with Chiave as the key and the
// bound kMax. It then closes every connection again, so the next test row starts with none open.
ValueFault check(const QString& dir) {
    Table t;
    t.setDirectory(dir);
    t.setTableName(QStringLiteral("Prova"));
    const ValueFault f = firstValueFault(t, {QStringLiteral("Chiave")}, ValueRules{kMax, true});
    Connection::closeAll();
    return f;
}

} // namespace

class TstValueCheck : public QObject {
    Q_OBJECT
private slots:
    void eachType_data();
    void eachType();
    void emptyKeyNamed();
    void firstFaultyRowNamedByItsKey();
    void deskNumbers_data();
    void deskNumbers();
};

// Each row gives a field type (passed as int), a width, an SQL literal and the problem text
// expected for it.
void TstValueCheck::eachType_data() {
    QTest::addColumn<int>("type"); // FieldType
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("literal");
    QTest::addColumn<QString>("problem"); // empty: the value is let by
    // Short names so the rows below stay on one line each.
    const int I = int(FieldType::Integer), F = int(FieldType::Float), D = int(FieldType::Date),
              T = int(FieldType::Time), B = int(FieldType::Boolean), S = int(FieldType::String),
              A = int(FieldType::AutoInc);
    QTest::newRow("integer") << I << 0 << "5"
                             << "";
    // Null is let by in any field outside the key; emptyKeyNamed shows the contrast.
    QTest::newRow("integer, empty") << I << 0 << "Null"
                                    << "";
    QTest::newRow("integer, lowest") << I << 0 << "-2147483648"
                                     << "";
    // One past the highest 32-bit integer, 2147483647, so it is named with the full range.
    QTest::newRow("integer, 2^31")
        << I << 0 << "2147483648"
        << "vale 2147483648, fuori dai limiti di un numero intero (da -2147483648 a 2147483647)";
    QTest::newRow("integer, text") << I << 0 << "'testo'"
                                   << "contiene il testo «testo» invece di un numero";
    // A fraction in an integer field is named. A whole number in a float field ("float, whole", 7)
    // is let by.
    QTest::newRow("integer, decimals") << I << 0 << "1.5"
                                       << "contiene 1.5 invece di un numero intero";
    QTest::newRow("auto-numbered, text") << A << 0 << "'x'"
                                         << "contiene il testo «x» invece di un numero";
    QTest::newRow("float") << F << 0 << "1234.56"
                           << "";
    QTest::newRow("float, whole") << F << 0 << "7"
                                  << "";
    QTest::newRow("float, at the limit") << F << 0 << "-10000000000000"
                                         << "";
    QTest::newRow("float, past the limit")
        << F << 0 << "1.5e13"
        << "vale 15000000000000, fuori dai limiti del campo (da -10.000.000.000.000 a "
           "10.000.000.000.000)";
    // The literal is beyond the range of a double; the expected text shows it read as -inf and
    // named as not finite rather than as out of range.
    QTest::newRow("float, -inf") << F << 0 << "-9e999"
                                 << "vale -inf: non è un numero finito";
    QTest::newRow("float, decimal comma") << F << 0 << "'12,50'"
                                          << "contiene il testo «12,50» invece di un numero";
    QTest::newRow("float, binary") << F << 0 << "x'00ff'"
                                   << "contiene dati binari invece di un valore del campo";
    QTest::newRow("date") << D << 0 << "'2001-12-11'"
                          << "";
    QTest::newRow("date, 29 February of a leap year") << D << 0 << "'2024-02-29'"
                                                      << "";
    QTest::newRow("date, year 9999") << D << 0 << "'9999-12-31'"
                                     << "";
    // %1 is filled with the stored text, as it appears in the message.
    const QString notADate =
        "contiene «%1», che non è una data valida (aaaa-mm-gg, con l'anno di quattro cifre)";
    // 2023 is not a leap year, so 29 February is refused there, while the same day in 2024 passes.
    QTest::newRow("date, 29 February of another year")
        << D << 0 << "'2023-02-29'" << notADate.arg("2023-02-29");
    QTest::newRow("date, month 13") << D << 0 << "'2001-13-01'" << notADate.arg("2001-13-01");
    QTest::newRow("date, dd/mm/yyyy") << D << 0 << "'11/12/2001'" << notADate.arg("11/12/2001");
    // A year below 1000 is refused even when written with four characters.
    QTest::newRow("date, year 0999") << D << 0 << "'0999-12-31'" << notADate.arg("0999-12-31");
    QTest::newRow("date, one digit month") << D << 0 << "'2001-1-01'" << notADate.arg("2001-1-01");
    // char(10) appends a newline. The expected message shows it as a backslash and n (the C++
    // literal "\\n"), not as a line break.
    QTest::newRow("date, newline")
        << D << 0 << "'2001-12-11' || char(10)" << notADate.arg("2001-12-11\\n");
    // A number in a date field gets a message of its own, not the date-format one.
    QTest::newRow("date, a number") << D << 0 << "20011211"
                                    << "contiene il numero 20011211 invece di una data";
    QTest::newRow("time") << T << 0 << "'23:59:59'"
                          << "";
    // 24:00:00 is refused: hours run only up to 23.
    QTest::newRow("time, 24:00:00") << T << 0 << "'24:00:00'"
                                    << "contiene «24:00:00», che non è un'ora valida (hh:mm:ss)";
    QTest::newRow("time, one digit hour")
        << T << 0 << "'9:30:00'"
        << "contiene «9:30:00», che non è un'ora valida (hh:mm:ss)";
    QTest::newRow("boolean, 0") << B << 0 << "0"
                                << "";
    QTest::newRow("boolean, 1") << B << 0 << "1"
                                << "";
    QTest::newRow("boolean, 2") << B << 0 << "2"
                                << "vale 2 invece di 0 (falso) o 1 (vero)";
    QTest::newRow("boolean, text") << B << 0 << "'vero'"
                                   << "contiene il testo «vero» invece di 0 (falso) o 1 (vero)";
    QTest::newRow("string") << S << 4 << "'ABCD'"
                            << "";
    QTest::newRow("string, empty") << S << 4 << "''"
                                   << "";
    // The width counts characters, not bytes: four accented letters fill a field of 4.
    QTest::newRow("string, accented, within width") << S << 4 << "'àèìò'"
                                                    << "";
    QTest::newRow("string, too long") << S << 4 << "'ABCDE'"
                                      << "è lungo 5 caratteri, oltre i 4 che il campo ammette";
    QTest::newRow("string, NUL inside") << S << 4 << "'A' || char(0) || 'B'"
                                        << "contiene il carattere NUL (codice 0)";
    QTest::newRow("string, invalid UTF-8") << S << 4 << "CAST(x'41ff42' AS TEXT)"
                                           << "contiene byte che non sono testo UTF-8 valido";
    QTest::newRow("string, UTF-8 cut in a character")
        << S << 4 << "CAST(x'41c3' AS TEXT)"
        << "contiene byte che non sono testo UTF-8 valido";
    QTest::newRow("string, overlong UTF-8 of '/'")
        << S << 4 << "CAST(x'c0af' AS TEXT)"
        << "contiene byte che non sono testo UTF-8 valido";
    // SQLite's printf builds a string of 1048576 "x" characters. The message gives the whole
    // length against the width of 30.
    QTest::newRow("string, 1 MB") << S << 30 << "printf('%.*c', 1048576, 'x')"
                                  << "è lungo 1048576 caratteri, oltre i 30 che il campo ammette";
    QTest::newRow("string, binary") << S << 4 << "x'00'"
                                    << "contiene dati binari invece di un valore del campo";
}

// Each row gets its own temporary directory and table.
void TstValueCheck::eachType() {
    QFETCH(int, type);
    QFETCH(int, width);
    QFETCH(QString, literal);
    QFETCH(QString, problem);
    QTemporaryDir dir;
    oneRow(dir.path(), FieldType(type), width, literal);
    const ValueFault f = check(dir.path());
    QCOMPARE(f.problem, problem);
    // found() is checked both ways: true exactly when a problem text is expected.
    QCOMPARE(f.found(), !problem.isEmpty());
    if (f.found()) {
        QCOMPARE(f.field, QStringLiteral("Valore"));
        // The key is written as field name and value, separated by a space.
        QCOMPARE(f.key, QStringLiteral("Chiave 7"));
    }
}

// An empty field is a value anywhere but in the key.
void TstValueCheck::emptyKeyNamed() {
    QTemporaryDir dir;
    // The string field is Null and so is let by, leaving the key as the only fault.
    oneRow(dir.path(), FieldType::String, 4, "Null");
    Connection& c = Connection::forDirectory(dir.path());
    c.attach(QStringLiteral("Prova"));
    // The key is emptied after the insert, through SQL again.
    c.exec(QStringLiteral("Update Prova Set Chiave = Null"));
    Connection::closeAll();
    const ValueFault f = check(dir.path());
    QCOMPARE(f.field, QStringLiteral("Chiave"));
    QCOMPARE(f.problem, QStringLiteral("è vuoto, ma fa parte della chiave"));
    // An empty key value is shown as "(vuoto)".
    QCOMPARE(f.key, QStringLiteral("Chiave (vuoto)"));
}

// Of several rows, the first in the file that holds a fault, named by its key as stored.
void TstValueCheck::firstFaultyRowNamedByItsKey() {
    QTemporaryDir dir;
    TableDef def;
    def.name = QStringLiteral("Righe");
    def.fields = {{QStringLiteral("Cassa"), FieldType::Integer, 0},
                  {QStringLiteral("Data"), FieldType::Date, 0},
                  {QStringLiteral("Importo"), FieldType::Float, 0}};
    def.primaryKey = {QStringLiteral("Cassa"), QStringLiteral("Data")};
    TableFiles::create(dir.path(), def);
    Connection& c = Connection::forDirectory(dir.path());
    c.attach(QStringLiteral("Righe"));
    // The third row holds two faults: a date not in aaaa-mm-gg form, and text in Importo. The
    // fourth row holds 1e308, past kMax. The check stops at the third row, first in file order,
    // and names Data because it comes before Importo.
    c.exec(QStringLiteral("Insert Into Righe Values (2, '2001-12-11', 1), (2, '2001-12-12', 2), "
                          "(3, '31/02/2026', 'testo'), (2, '2001-12-13', 1e308)"));
    Connection::closeAll();
    Table t;
    t.setDirectory(dir.path());
    t.setTableName(QStringLiteral("Righe"));
    const ValueFault f = firstValueFault(t, def.primaryKey, ValueRules{kMax, true});
    // Key fields are joined by ", ". The text value is shown between « and », the integer bare.
    QCOMPARE(f.key, QStringLiteral("Cassa 3, Data «31/02/2026»"));
    QCOMPARE(f.field, QStringLiteral("Data")); // the first faulty field of the row
    Connection::closeAll();
}

void TstValueCheck::deskNumbers_data() {
    QTest::addColumn<int>("cassa");
    QTest::addColumn<bool>("exists");
    // Desks 1, 2, 3, 4 and 9 exist; 0, 5, 7, 10 and -1 do not, and should each be named.
    for (int desk : {1, 2, 3, 4, 9})
        QTest::addRow("desk %d", desk) << desk << true;
    for (int desk : {0, 5, 7, 10, -1})
        QTest::addRow("no desk %d", desk) << desk << false;
}

// A field named Cassa holds the number of a desk that exists.
void TstValueCheck::deskNumbers() {
    QFETCH(int, cassa);
    QFETCH(bool, exists);
    QTemporaryDir dir;
    TableDef def;
    def.name = QStringLiteral("Righe");
    def.fields = {{QStringLiteral("Cassa"), FieldType::Integer, 0},
                  {QStringLiteral("Numero"), FieldType::Integer, 0}};
    def.primaryKey = {QStringLiteral("Cassa"), QStringLiteral("Numero")};
    TableFiles::create(dir.path(), def);
    Connection& c = Connection::forDirectory(dir.path());
    c.attach(QStringLiteral("Righe"));
    // Numero is always 5, so only Cassa varies between rows.
    c.exec(QStringLiteral("Insert Into Righe Values (%1, 5)").arg(cassa));
    Connection::closeAll();
    Table t;
    t.setDirectory(dir.path());
    t.setTableName(QStringLiteral("Righe"));
    // Called without ValueRules; the desk number in Cassa is still checked.
    const ValueFault f = firstValueFault(t, def.primaryKey);
    Connection::closeAll();
    QCOMPARE(f.found(), !exists);
    if (!exists) {
        // text() builds the whole message from the table name, the key, the field and the problem.
        // With cassa 5 it reads "…riga con Cassa 5, Numero 5: il campo Cassa vale 5…".
        QCOMPARE(f.text(QStringLiteral("Righe")),
                 QStringLiteral("Tabella Righe, riga con Cassa %1, Numero 5: il campo Cassa vale "
                                "%1, che non è il numero di una cassa (1, 2, 3, 4 o 9).")
                     .arg(cassa));
    }
}

QTEST_MAIN(TstValueCheck)
#include "tst_valuecheck.moc"
