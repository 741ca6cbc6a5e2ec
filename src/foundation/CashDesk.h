#pragma once
#include <QString>

namespace CashDesk {

// The cash desk's own drawer is a pseudo bank account of Finanziario: this bank code and this
// account number. Every other row there is a line of a real bank account.
inline const QString kDrawerAbiCab = QStringLiteral("000000001");
inline const QString kDrawerAccount = QStringLiteral("00000000000000000000");

} // namespace CashDesk
