#pragma once
#include <QString>

namespace store {

// The names of the suite's databases in the alias registry.
inline const QString kLedora = QStringLiteral("Ledora"); // archives, header, reference
inline const QString kLedoraLocale =
    QStringLiteral("LedoraLocale"); // the workstation's work tables
inline const QString kLedoraStorico = QStringLiteral("LedoraStorico"); // history archives
inline const QString kFusione =
    QStringLiteral("Fusione"); // a secondary desk's export, while merged

} // namespace store
