#pragma once
#include "ClosingFigures.h"

#include <QDate>

class TdmChiusura;

// The day closing's work without its window: the day's balances of a cash desk and the
// carry-forward registration that opens the next day. The window only adds its labels,
// repaints and printing around these calls.
class ClosingCore {
public:
    explicit ClosingCore(TdmChiusura& dm);

    // The day's balances of `cassa` on `dataChiusura`: totals to 0, ColonneTmp and Banche
    // rebuilt, the column, drawer and bank sums placed in them, the grand total and the
    // closing figures. The work tables are written in one transaction of their own.
    const ClosingFigures& CalcoloSaldi(int cassa, const QDate& dataChiusura);
    const ClosingFigures& Figures() const { return figures_; }

    // Moves the agency header on, seals the closed day of `cassaOperativa` (DaySeal) and
    // writes the carry-forward registration of the last computed balances onto
    // `cassaRiporto`: header, seal, Movimenti, Colonne and Finanziario in one transaction, so a
    // failure leaves all of them as they were. From desk 9 onto desk 1 the registration takes cash
    // desk 1's next number and advances its counter. Holds the closing's agency lock of
    // `cassaOperativa` (see TdmChiusura::BloccoPerPasso): refused with StoreError, nothing written,
    // while another operation of the agency holds it.
    void RiportoSaldi(int cassaOperativa, int cassaRiporto, const QDate& dataChiusura,
                      const QDate& dataCassa, const QDate& dataApertura);

    // The targets a desk may carry its balances onto: 1 -> 1, 4, 9; 4 -> 4; 9 -> 1.
    static bool RiportoAmmesso(int cassaOperativa, int cassaRiporto);
    static ClosingFigures FormatFigures(const TdmChiusura& dm, int cassa,
                                        const QDate& dataChiusura);

private:
    TdmChiusura& dm_;
    ClosingFigures figures_;
};
