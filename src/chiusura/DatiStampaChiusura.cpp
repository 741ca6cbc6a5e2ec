#include "DatiStampaChiusura.h"

namespace StileStampaChiusura {
QString DataOra(const QDateTime& momento) {
    return momento.toString(QStringLiteral("dd/MM/yyyy hh.mm.ss"));
}
} // namespace StileStampaChiusura
