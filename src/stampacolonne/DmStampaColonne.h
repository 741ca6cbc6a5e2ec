#pragma once
#include <QDate>
#include <QHash>
#include <QObject>
#include <QString>

namespace store {
class Query;
class Table;
class Dataset;
} // namespace store

// What the selection window asks for.
struct ColonneSelection {
    QString cassa;   // "1", "2", "3", "4", "9", or "*" for the ordinary cash desks 1, 2 and 3
    QString colonna; // a column code, or "TUTTE"
    QString causale; // empty: every movement reason
    bool limits = false;
    QDate dal, al; // with limits
};

struct ColonneTotals {
    double entrate = 0, uscite = 0, saldo = 0;
    int righe = 0;
};

// The column report's data: the line query QColonne (on the history archives in history mode,
// chosen once), the movement reasons Cau (line texts) and Cau2 (search list), and DsCol, the
// column of the current line.
class TDmStampaColonne : public QObject {
    Q_OBJECT
public:
    static const char* const kAll;         // "TUTTE"
    static const char* const kUncodedText; // "MOVIMENTO NON CODIFICATO!"

    explicit TDmStampaColonne(bool history, QObject* parent = nullptr);
    ~TDmStampaColonne() override;

    bool history() const { return history_; }
    QString linesAlias() const; // "LedoraStorico" in history mode, else "Ledora"

    store::Query* QColonne;
    store::Table* Cau;
    store::Table* Cau2;
    store::Table* DsCol;

    // Opens the reference tables (Cau, Cau2, DsCol) and closes every table and the query.
    void OpenTables();
    void CloseTables();

    // The line query's statement for a selection: the cash desk, the column and the reason
    // travel as parameters; carry-forward lines (number 0) pass only up to the ":Dal" date.
    static QString StatementText(const ColonneSelection& s);
    // Replaces the statement, binds the parameters and opens the query; true when it has rows.
    bool Generate(const ColonneSelection& s);
    QDate dal() const { return dal_; }
    // The selection of the last generation.
    const ColonneSelection& selection() const { return selection_; }
    // Walks the lines from first to last (controls not repainted) and goes back to the first.
    ColonneTotals ComputeTotals();

    // Display rules of the line fields.
    static QString AmountText(const QVariant& v);       // "0,00" when empty, else "#,##0.00"
    static QString PolizzaText(const QString& polizza); // empty on "00000000"
    static QString QuietanzaText(const QString& polizza, const QString& quietanza);
    // A field of the current line as the grid and the report show it.
    QString DisplayText(const QString& field) const;

    // Description of the current line's column (DsCol); empty when the column is not coded.
    QString ColumnName();
    // Description of a movement reason in Cau; found tells whether it exists.
    QString CausaleDescription(const QString& code, bool* found = nullptr);

    // Column codes in IdxColonna order.
    QStringList ColumnCodes();
    // Description of a column code in DsColonne (empty when missing).
    QString ColumnDescription(const QString& code);

private:
    void QColonneCalcFields(store::Dataset& ds);
    void FollowColumn();

    struct CalcFields {
        int entrata = -1, uscita = -1, causaleMastrino = -1, saldo = -1, causale = -1;
    };
    CalcFields calc_;
    bool history_;
    QDate dal_;
    ColonneSelection selection_;
    struct Reason {
        bool found = false;
        QString text;
    };
    QHash<QString, Reason> reasons_; // reason texts read while the query is open
    QString dsColCode_;
    bool dsColFound_ = false;
    bool dsColSynced_ = false;
};
