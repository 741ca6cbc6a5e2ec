#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

namespace store {

// The seal of a closed day of one cash desk: a SHA-256 over that day's rows of the desk
// (Movimenti, Colonne, Finanziario and Assegni in key order, every value but the line number
// in one text form that both engines give alike) and the desk's previous seal, so that a row
// changed, added or removed afterwards, or a seal taken out of the chain, shows. The seals lie
// in the table Sigilli of the alias, one row per desk and day.
namespace DaySeal {

extern const QString kTable; // "Sigilli"

// The tables a seal covers, in the order they enter it.
const QStringList& sealedTables();

struct Seal {
    int cassa = 0;
    QDate data;
    QString sigillo;             // 64 hex digits
    QString precedente;          // the desk's seal before it; empty for the first
    QString impronte;            // per table: 16 hex digits of its rows alone, blank-separated
    QString registrazioni;       // per registration: "number:8 hex digits", blank-separated
    int righe[4] = {0, 0, 0, 0}; // rows per sealed table
    double totaleOperazioni = 0, entrate = 0, uscite = 0, contanti = 0, assegni = 0;
};

// The seal the day's rows of `cassa` in `alias` give, chained to `precedente`.
// Of the sealed tables only those of `tables` when given (the others get no fingerprint: "-").
Seal compute(const QString& alias, int cassa, const QDate& data, const QString& precedente,
             const QStringList& tables = {});
// The desk's last seal before `data`; empty when there is none.
QString previous(const QString& alias, int cassa, const QDate& data);
// compute() chained to previous(): what the closing of that day seals.
Seal current(const QString& alias, int cassa, const QDate& data);

// Creates the table of the seals when the alias does not hold it yet (an installation made
// before the seals). Call it outside any transaction.
void ensureTable(const QString& alias);

// Computes the day's seal and writes it (replacing one of the same desk and day), with the
// workstation and the moment. The caller's transaction must take kTable with the day's tables.
// `esportato`: the rows leave the alias with this transaction (a secondary desk's export).
Seal write(const QString& alias, int cassa, const QDate& data, bool esportato = false);

// A difference between the rows and their seals, in Italian.
struct Difference {
    int cassa = 0;
    QDate data;
    QString testo;
};

// Recomputes the chain of every desk (or of `cassa` when not 0) over the seals between `dal`
// and `al` (an invalid date leaves that end open) and gives, per desk, the first day whose rows
// or chain differ from its seal, naming the table and the registration where it can. A seal
// written by a secondary desk's export is only checked in the chain there: its rows have left
// with the export.
QVector<Difference> verify(const QString& alias, int cassa = 0, const QDate& dal = {},
                           const QDate& al = {});

// The seals of an export (a folder opened as an alias) that the target alias does not hold
// yet, each checked against the export's rows. Gives the first refusal in Italian, naming the
// day; empty when every seal holds. An export without a seal table holds nothing to check.
QString verifyExport(const QString& exportAlias, const QString& targetAlias);
// Appends to the target the export's seals it does not hold yet; the caller's transaction
// takes kTable of the target. Gives how many.
int adopt(const QString& exportAlias, const QString& targetAlias);

// The days of the seals of `alias` (Ledora) whose rows have moved to the history archive
// `historyAlias`: there only Movimenti and Colonne are kept, and each is checked against the
// seal's fingerprint of that table. Days without rows there are left out. Per desk the first
// day that differs.
QVector<Difference> verifyHistory(const QString& alias, const QString& historyAlias, int cassa = 0,
                                  const QDate& dal = {}, const QDate& al = {});

QString describe(const Difference& d);

} // namespace DaySeal
} // namespace store
