/*
 * Opens the accounting tables and holds them open for the screens. CogeTmp and RicercaCausaliCoge
 * live in the local alias and are emptied on each construction; the others are in Ledora. The
 * agency header is open only long enough to read MastroContoAgenti, and Coge only inside
 * WriteCoge, which copies the prepared CogeTmp row into a new Coge row under its own transaction.
 */
#include "DmCoge.h"

#include "store/Aliases.h"
#include "store/Query.h"
#include "store/Table.h"

namespace {
using store::kLedora;
const QString& kLocale = store::kLedoraLocale;
} // namespace

const char* const TDmCoge::kAccountMissing = "CODICE INESISTENTE";
const char* const TDmCoge::kAccountFree = "Libero ..";

TDmCoge::TDmCoge(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("DmCoge"));
    TbCogeTmp = new store::Table(kLocale, QStringLiteral("CogeTmp"), this);
    TbCogeTmp->setObjectName(QStringLiteral("TbCogeTmp"));
    TbCauCoge = new store::Table(kLedora, QStringLiteral("CausaliCoge"), this);
    TbCauCoge->setObjectName(QStringLiteral("TbCauCoge"));
    TbPianoConti = new store::Table(kLedora, QStringLiteral("PianoConti"), this);
    TbPianoConti->setObjectName(QStringLiteral("TbPianoConti"));
    TbRCau = new store::Table(kLocale, QStringLiteral("RicercaCausaliCoge"), this);
    TbRCau->setObjectName(QStringLiteral("TbRCau"));
    Age = new store::Table(kLedora, QStringLiteral("IntestazioneAgenzia"), this);
    Age->setObjectName(QStringLiteral("Age"));
    TbCoge = new store::Table(kLedora, QStringLiteral("Coge"), this);
    TbCoge->setObjectName(QStringLiteral("TbCoge"));

    // Emptied before it is opened, so each module starts with no rows left from an earlier run.
    TbCogeTmp->emptyTable();
    TbCogeTmp->open();
    // amounts are shown and edited as "#,##0.00"
    for (const char* f : {"ImportoEntrata", "ImportoUscita", "Varie"}) {
        store::Field& fld = TbCogeTmp->fieldByName(QString::fromLatin1(f));
        fld.displayFormat = QStringLiteral("#,##0.00");
        fld.editFormat = QStringLiteral("#,##0.00");
    }
    TbCauCoge->open();
    TbPianoConti->open();

    TbRCau->emptyTable();
    TbRCau->open();
    // The rebuild needs CausaliCoge and PianoConti open first: each row's description is looked up
    // in the chart of accounts.
    BuildReasonList();

    Age->open();
    // Read from the row the cursor sits on once the table opens.
    MastroContoAgenti = Age->fieldByName(QStringLiteral("MastroContoAgenti")).asString();
    Age->close();
}

TDmCoge::~TDmCoge() {
    TbCogeTmp->close();
    TbCauCoge->close();
    TbPianoConti->close();
    TbRCau->close();
    TbCoge->close();
}

void TDmCoge::BuildReasonList() {
    store::ControlsDisabled quiet(*TbRCau);
    const QString daAv1 = QStringLiteral("DaAv1"), conto1 = QStringLiteral("Conto1"),
                  dsConto = QStringLiteral("DsConto");
    auto copy = [this](const QString& to, const QString& from) {
        TbRCau->fieldByName(to).setValue(TbCauCoge->fieldByName(from).value());
    };
    auto describe = [this, &dsConto](const QString& conto) {
        // The account splits into a two-character mastro and a six-character conto: "01123456"
        // gives "01" and "123456". A missing account reads as kAccountFree here, never as
        // kAccountMissing.
        TbRCau->fieldByName(dsConto).setValue(
            AccountDescription(false, conto.left(2), conto.mid(2, 6)));
    };
    TbCauCoge->first();
    while (!TbCauCoge->eof()) {
        // first row: code, class, description, sign and account of the reason
        TbRCau->append();
        for (const QString& f : {QStringLiteral("Codice"), QStringLiteral("Classe"),
                                 QStringLiteral("Descrizione"), daAv1, conto1})
            copy(f, f);
        describe(TbCauCoge->fieldByName(conto1).asString());
        TbRCau->post();
        // second row: only the contra sign and account
        TbRCau->append();
        copy(daAv1, QStringLiteral("DaAv2"));
        copy(conto1, QStringLiteral("Conto2"));
        describe(TbCauCoge->fieldByName(QStringLiteral("Conto2")).asString());
        TbRCau->post();
        TbCauCoge->next();
    }
    // Leaves the search list on its first row.
    TbRCau->first();
}

QString TDmCoge::AccountDescription(bool WarnIfMissing, const QString& Mastro,
                                    const QString& Conto) {
    if (TbPianoConti->findKey({Mastro, Conto}))
        return TbPianoConti->fieldByName(QStringLiteral("Descrizione")).asString();
    return QString::fromLatin1(WarnIfMissing ? kAccountMissing : kAccountFree);
}

bool TDmCoge::FindReason(const QString& code) {
    // A blank or all-space code is refused without a lookup, and TbCauCoge stays on the row it was
    // on.
    if (code.trimmed().isEmpty())
        return false;
    return TbCauCoge->findKey({code});
}

void TDmCoge::WriteCoge() {
    // The work row is stored first, so the values copied are the stored ones.
    TbCogeTmp->post();
    // after the registration's own commit: the accounting row lands in a transaction of its own
    store::Transaction tx(kLedora, {TbCoge->tableName()});
    TbCoge->open();
    TbCoge->append();
    // the work row and the archive row have the same fields
    for (int i = 0; i < TbCogeTmp->fieldCount(); ++i) {
        const store::Field& f = TbCogeTmp->fields(i);
        // Each value goes to the Coge field of the same name, whatever that field's position in
        // Coge.
        TbCoge->fieldByName(f.name()).setValue(f.value());
    }
    TbCoge->post();
    TbCoge->close();
    tx.commit();
}
