/*
 * Holds the column report's data: one line query over Colonne joined with Movimenti, plus lookups
 * of movement reasons and column descriptions. Generate builds the statement, binds its parameters
 * and opens QColonne. The dataset callbacks then compute each line's Saldo and reason text, clear
 * the per-opening caches, and track which column DsCol stands on. DisplayText and the static text
 * rules give the grid and the sheet the same formatting. OpenTables must run before the lookups
 * are used, although each lookup also opens its table when needed.
 */
#include "DmStampaColonne.h"

#include "NumberFormat.h"

#include "foundation/CashDesk.h"
#include "foundation/Clock.h"
#include "store/Aliases.h"
#include "store/Format.h"
#include "store/Query.h"
#include "store/Table.h"

const char* const TDmStampaColonne::kAll = "TUTTE";
const char* const TDmStampaColonne::kUncodedText = "MOVIMENTO NON CODIFICATO!";

namespace {
using store::kLedora;
// Bound in place of a missing date, and as the start date when no limits are chosen.
const QDate kZeroDate(1899, 12, 30);
} // namespace

TDmStampaColonne::TDmStampaColonne(bool history, QObject* parent)
    : QObject(parent), QColonne(new store::Query(this)),
      Cau(new store::Table(kLedora, QStringLiteral("CausaliMastrino"), this)),
      Cau2(new store::Table(kLedora, QStringLiteral("CausaliMastrino"), this)),
      DsCol(new store::Table(kLedora, QStringLiteral("DsColonne"), this)), history_(history) {
    setObjectName(QStringLiteral("DmStampaColonne"));
    QColonne->setObjectName(QStringLiteral("QColonne"));
    Cau->setObjectName(QStringLiteral("Cau"));
    Cau2->setObjectName(QStringLiteral("Cau2"));
    DsCol->setObjectName(QStringLiteral("DsCol"));
    DsCol->setIndexName(QStringLiteral("IdxColonna"));
    // the line query's database is chosen once, here
    QColonne->setDatabaseName(linesAlias());
    // Saldo and Causale are not in the statement: QColonneCalcFields fills them for every line.
    QColonne->addCalcField(QStringLiteral("Saldo"), store::FieldType::Float);
    QColonne->addCalcField(QStringLiteral("Causale"), store::FieldType::String, 30);
    QColonne->OnCalcFields = [this](store::Dataset& ds) { QColonneCalcFields(ds); };
    // DsCol follows the current line's column
    QColonne->BeforeOpen = [this](store::Dataset&) { calc_ = CalcFields(); };
    QColonne->AfterOpen = [this](store::Dataset&) { FollowColumn(); };
    // Any scroll can put the cursor on a different column, so ColumnName must look up DsCol again.
    QColonne->AfterScroll = [this](store::Dataset&) { dsColSynced_ = false; };
    QColonne->AfterClose = [this](store::Dataset&) {
        // The reason cache lives only while the query is open.
        reasons_.clear();
        dsColSynced_ = false;
    };
}

TDmStampaColonne::~TDmStampaColonne() = default;

QString TDmStampaColonne::linesAlias() const {
    return history_ ? store::kLedoraStorico : kLedora;
}

void TDmStampaColonne::OpenTables() {
    Cau->open();
    Cau2->open();
    DsCol->open();
}

void TDmStampaColonne::CloseTables() {
    QColonne->close();
    Cau->close();
    Cau2->close();
    DsCol->close();
}

QString TDmStampaColonne::StatementText(const ColonneSelection& s) {
    QStringList l;
    l << QStringLiteral("Select a.*, b.Agente, b.Zona");
    l << QStringLiteral("From Colonne a, Movimenti b");
    // "TUTTE" selects every line whose column code is not empty.
    if (s.colonna != QLatin1String(kAll))
        l << QStringLiteral("Where a.Colonna = :Colonna");
    else
        l << QStringLiteral("Where a.Colonna <> ''");
    l << QStringLiteral("And a.DataRegistrazione between :Dal and :Al");
    if (s.cassa != QLatin1String("*"))
        l << QStringLiteral("And a.Cassa = :Cassa");
    else
        l << QStringLiteral("And a.Cassa <> %1 and a.Cassa <> %2")
                 .arg(CashDesk::kSupplementary)
                 .arg(CashDesk::kSuppletivo);
    if (!s.causale.isEmpty())
        l << QStringLiteral("And a.CausaleMastrino = :Causale");
    l << QStringLiteral("And a.Cassa = b.Cassa");
    l << QStringLiteral("And a.DataRegistrazione = b.DataRegistrazione");
    l << QStringLiteral("And a.NumeroRegistrazione = b.NumeroRegistrazione");
    // carry-forward lines (number 0) only up to the first day: the opening balance
    l << QStringLiteral("And (a.NumeroRegistrazione <> 0 or a.DataRegistrazione <= :Dal)");
    // The order groups lines by column and then by cash desk; the sheet relies on this to start a
    // new group each time the column code changes.
    l << QStringLiteral("Order by a.Colonna,a.Cassa, a.DataRegistrazione, a.NumeroRegistrazione, "
                        "a.CausaleMastrino");
    return l.join(QLatin1Char('\n'));
}

bool TDmStampaColonne::Generate(const ColonneSelection& s) {
    selection_ = s;
    // The query is closed before its statement changes; closing it also empties the reason cache
    // through AfterClose.
    QColonne->close();
    QColonne->setSQL(StatementText(s));
    // Clearing first leaves only the parameters that this selection's statement contains.
    QColonne->clearParams();
    if (s.colonna != QLatin1String(kAll))
        QColonne->setParam(QStringLiteral("Colonna"), s.colonna);
    if (s.cassa != QLatin1String("*"))
        QColonne->setParam(QStringLiteral("Cassa"), s.cassa.toInt()); // the cash desk is a number
    if (!s.causale.isEmpty())
        QColonne->setParam(QStringLiteral("Causale"), s.causale.toUpper());
    if (s.limits) {
        // With limits on, an empty date box binds kZeroDate in its place.
        dal_ = s.dal.isValid() ? s.dal : kZeroDate;
        QColonne->setParam(QStringLiteral("Dal"), dal_);
        QColonne->setParam(QStringLiteral("Al"), s.al.isValid() ? s.al : kZeroDate);
    } else {
        dal_ = kZeroDate;
        QColonne->setParam(QStringLiteral("Dal"), dal_);
        // Without limits, the lines run from kZeroDate up to today.
        QColonne->setParam(QStringLiteral("Al"), Clock::today());
    }
    QColonne->open();
    return !QColonne->isEmpty();
}

ColonneTotals TDmStampaColonne::ComputeTotals() {
    ColonneTotals t;
    // A closed query gives zero totals and zero lines.
    if (!QColonne->active())
        return t;
    store::Field& in = QColonne->fieldByName(QStringLiteral("ColonnaEntrata"));
    store::Field& out = QColonne->fieldByName(QStringLiteral("ColonnaUscita"));
    store::ControlsDisabled quiet(*QColonne);
    QColonne->first();
    while (!QColonne->eof()) {
        const double e = in.asFloat(), u = out.asFloat();
        t.entrate += e;
        t.uscite += u;
        // Each line adds e - u; for example entrate 100 and uscite 30 add 70 to the balance.
        t.saldo += e - u;
        ++t.righe;
        QColonne->next();
    }
    // The walk leaves the cursor at eof, so it is moved back to the first line for the grid and
    // the report.
    QColonne->first();
    return t;
}

void TDmStampaColonne::QColonneCalcFields(store::Dataset& ds) {
    // the positions of the fields, found once for each opening
    if (calc_.entrata < 0) {
        calc_.entrata = ds.fieldByName(QStringLiteral("ColonnaEntrata")).index();
        calc_.uscita = ds.fieldByName(QStringLiteral("ColonnaUscita")).index();
        calc_.causaleMastrino = ds.fieldByName(QStringLiteral("CausaleMastrino")).index();
        calc_.saldo = ds.fieldByName(QStringLiteral("Saldo")).index();
        calc_.causale = ds.fieldByName(QStringLiteral("Causale")).index();
    }
    const double e = ds.fields(calc_.entrata).asFloat();
    const double u = ds.fields(calc_.uscita).asFloat();
    // Saldo is the line's own difference and not a running balance: a line with 50 in and 20 out
    // shows 30.
    ds.fields(calc_.saldo).setAsFloat(e - u);
    ds.fields(calc_.causale)
        .setAsString(CausaleDescription(ds.fields(calc_.causaleMastrino).asString()));
}

// An empty code is never looked up and is stored as not found, so it reads "MOVIMENTO NON
// CODIFICATO!". Lookups move only Cau, so Cau2's current record, from which the search dialog
// reads its choice, is left alone.
QString TDmStampaColonne::CausaleDescription(const QString& code, bool* found) {
    auto it = reasons_.constFind(code);
    if (it == reasons_.constEnd()) {
        Reason r;
        if (!code.isEmpty()) {
            if (!Cau->active())
                Cau->open();
            r.found = Cau->findKey({code});
            if (r.found)
                r.text = Cau->fieldByName(QStringLiteral("Descrizione")).asString();
        }
        // Missing codes are cached too, so each code reaches Cau at most once per opening of the
        // query.
        it = reasons_.insert(code, r);
    }
    if (found)
        *found = it->found;
    return it->found ? it->text : QString::fromLatin1(kUncodedText);
}

void TDmStampaColonne::FollowColumn() {
    dsColSynced_ = true;
    // With no line there is no column: DsCol is treated as not found.
    if (!QColonne->active() || QColonne->isEmpty()) {
        dsColFound_ = false;
        dsColCode_.clear();
        return;
    }
    const QString code = QColonne->fieldByName(QStringLiteral("Colonna")).asString();
    // If the column is the same as the last one found, DsCol is already on it and the search is
    // skipped. An empty code is always searched again.
    if (code == dsColCode_ && !dsColCode_.isEmpty())
        return;
    dsColCode_ = code;
    if (!DsCol->active())
        DsCol->open();
    dsColFound_ = DsCol->findKey({code});
}

// The DsCol lookup is done lazily: only the first call after a scroll searches the table.
QString TDmStampaColonne::ColumnName() {
    if (!dsColSynced_)
        FollowColumn();
    return dsColFound_ ? DsCol->fieldByName(QStringLiteral("Descrizione")).asString() : QString();
}

QStringList TDmStampaColonne::ColumnCodes() {
    if (!DsCol->active())
        DsCol->open();
    QStringList codes;
    DsCol->first();
    while (!DsCol->eof()) {
        codes << DsCol->fieldByName(QStringLiteral("Colonna")).asString();
        DsCol->next();
    }
    // The walk leaves DsCol off the current line's column, so the next ColumnName must search it
    // again.
    dsColCode_.clear();
    dsColSynced_ = false;
    return codes;
}

QString TDmStampaColonne::ColumnDescription(const QString& code) {
    if (!DsCol->active())
        DsCol->open();
    // findKey moves DsCol, so the tracking of the current line's column is reset in the same way
    // as in ColumnCodes.
    dsColCode_.clear();
    dsColSynced_ = false;
    return DsCol->findKey({code}) ? DsCol->fieldByName(QStringLiteral("Descrizione")).asString()
                                  : QString();
}

QString TDmStampaColonne::AmountText(const QVariant& v) {
    // An invalid or null value shows as "0,00" and not as an empty cell.
    if (!v.isValid() || v.isNull())
        return QStringLiteral("0,00");
    return report::formatNumber(QStringLiteral("#,##0.00"), v.toDouble());
}

QString TDmStampaColonne::PolizzaText(const QString& polizza) {
    // A policy of eight zeros shows as empty.
    return polizza == QLatin1String("00000000") ? QString() : polizza;
}

// The receipt is hidden whenever its own line's policy is eight zeros, whatever the receipt holds.
QString TDmStampaColonne::QuietanzaText(const QString& polizza, const QString& quietanza) {
    return polizza == QLatin1String("00000000") ? QString() : quietanza;
}

QString TDmStampaColonne::DisplayText(const QString& field) const {
    // An unknown field name gives an empty text.
    store::Field* f = QColonne->findField(field);
    if (!f)
        return {};
    const QString name = f->name();
    // Field names are compared without regard to case, so "saldo" and "Saldo" follow the same
    // rule.
    if (name.compare(QLatin1String("ColonnaEntrata"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("ColonnaUscita"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Saldo"), Qt::CaseInsensitive) == 0)
        return AmountText(f->value());
    if (name.compare(QLatin1String("Polizza"), Qt::CaseInsensitive) == 0)
        return PolizzaText(f->asString());
    if (name.compare(QLatin1String("Quietanza"), Qt::CaseInsensitive) == 0)
        return QuietanzaText(QColonne->fieldByName(QStringLiteral("Polizza")).asString(),
                             f->asString());
    return f->asString(); // dates dd/MM/yyyy
}
