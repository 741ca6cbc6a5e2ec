#include "AgencyHeader.h"

#include "NemboLib.h"

#include "store/Table.h"

AgencyHeaderInfo ReadAgencyHeader(const QString& alias) {
    AgencyHeaderInfo h;
    store::Table t(alias, QStringLiteral("IntestazioneAgenzia.DB"));
    t.open();
    if (!t.isEmpty()) {
        h.present = true;
        h.descrizioneAG = t[QStringLiteral("DescrizioneAG")].asString();
        h.cassaOperativa = t[QStringLiteral("CassaOperativa")].asInteger();
        h.flagCoge = t[QStringLiteral("FlagCoge")].asString();
        h.flagLettore = t[QStringLiteral("FlagLettore")].asString();
        h.portaCom = t[QStringLiteral("PortaCom")].asInteger();
        h.valoreEuro = t[QStringLiteral("ValoreEuro")].asFloat();
        h.citta = t[QStringLiteral("Citta")].asString();
        h.mastroContoAgenti = t[QStringLiteral("MastroContoAgenti")].asString();
        h.dirBackUp = t[QStringLiteral("DirBackUp")].asString();
        h.annoDiLavoro = t[QStringLiteral("AnnoDiLavoro")].asString();
        h.workingDate = CashDeskWorkingDate(t, h.cassaOperativa);
        h.cassaText =
            QStringLiteral("Cassa %1 - %2").arg(h.cassaOperativa).arg(ShortDate(h.workingDate));
    }
    t.close();
    return h;
}
