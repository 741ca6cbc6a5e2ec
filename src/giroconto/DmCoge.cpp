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
    BuildReasonList();

    Age->open();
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
    const int listFields = TbRCau->fieldCount();
    TbCauCoge->first();
    while (!TbCauCoge->eof()) {
        // first row: code, class, description, sign and account of the reason
        TbRCau->append();
        for (int i = 0; i < listFields - 1 && i < TbCauCoge->fieldCount(); ++i)
            TbRCau->fields(i).setValue(TbCauCoge->fields(i).value());
        const QString conto1 = TbCauCoge->fields(4).asString();
        TbRCau->fields(listFields - 1)
            .setValue(AccountDescription(false, conto1.left(2), conto1.mid(2, 6)));
        TbRCau->post();
        // second row: only the contra sign and account
        TbRCau->append();
        TbRCau->fields(3).setValue(TbCauCoge->fields(5).value());
        TbRCau->fields(4).setValue(TbCauCoge->fields(6).value());
        const QString conto2 = TbCauCoge->fields(6).asString();
        TbRCau->fields(listFields - 1)
            .setValue(AccountDescription(false, conto2.left(2), conto2.mid(2, 6)));
        TbRCau->post();
        TbCauCoge->next();
    }
    TbRCau->first();
}

QString TDmCoge::AccountDescription(bool WarnIfMissing, const QString& Mastro,
                                    const QString& Conto) {
    if (TbPianoConti->findKey({Mastro, Conto}))
        return TbPianoConti->fieldByName(QStringLiteral("Descrizione")).asString();
    return QString::fromLatin1(WarnIfMissing ? kAccountMissing : kAccountFree);
}

bool TDmCoge::FindReason(const QString& code) {
    if (code.trimmed().isEmpty())
        return false;
    return TbCauCoge->findKey({code});
}

void TDmCoge::WriteCoge() {
    TbCogeTmp->post();
    // after the registration's own commit: the accounting row lands in a transaction of its own
    store::Transaction tx(kLedora, {TbCoge->tableName()});
    TbCoge->open();
    TbCoge->append();
    for (int i = 0; i < TbCogeTmp->fieldCount(); ++i)
        TbCoge->fields(i).setValue(TbCogeTmp->fields(i).value());
    TbCoge->post();
    TbCoge->close();
    tx.commit();
}
