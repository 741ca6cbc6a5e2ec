#pragma once
#include <QString>

// What each cash desk number means.
namespace CashDesk {

constexpr int kMain = 1;          // the main desk
constexpr int kSupplementary = 4; // a supplementary desk with a working date of its own
constexpr int kSuppletivo = 9;    // supplementary too, its balances carried back onto desk 1

// 2 and 3: workstations with archives of their own, merged into the main desk's
constexpr bool isSecondary(int desk) {
    return desk == 2 || desk == 3;
}
// 4 and 9 keep a working date of their own (DataCassa4, DataCassa9) in the agency header
constexpr bool hasOwnWorkingDate(int desk) {
    return desk == kSupplementary || desk == kSuppletivo;
}
// the desks that work in the main desk's archives: 1, 4 and 9
constexpr bool worksInMainArchives(int desk) {
    return desk == kMain || hasOwnWorkingDate(desk);
}
// every desk number in use: 1, 2, 3, 4, 9
constexpr bool exists(int desk) {
    return worksInMainArchives(desk) || isSecondary(desk);
}
constexpr int kAll[] = {kMain, 2, 3, kSupplementary, kSuppletivo};

// The cash desk's own drawer is a pseudo bank account of Finanziario: this bank code and this
// account number. Every other row there is a line of a real bank account.
inline const QString kDrawerAbiCab = QStringLiteral("000000001");
inline const QString kDrawerAccount = QStringLiteral("00000000000000000000");

} // namespace CashDesk
