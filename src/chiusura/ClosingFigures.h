#pragma once
#include <QString>

// The texts the closing reports print, prepared at the end of the balance computation.
struct ClosingFigures {
    QString TotaleGenerale;  // "#,##0.00"
    QString TotaleBanche;    // "#,##0.00"
    QString ContantiLire;    // "#,##0"
    QString AssegniLire;     // "#,##0"
    QString ContantiEuro;    // "#,##0.00"
    QString AssegniEuro;     // "#,##0.00"
    QString TotaleCassaEuro; // "#,##0.00"
    QString TotaleCassaLire; // "#,##0"
    QString TotaleEntrate;   // "#,##0.00"
    QString TotaleUscite;    // "#,##0.00"
    QString TotaleSaldo;     // "#,##0.00"
    QString Cassa;           // the cash desk's number
    QString DataChiusura;    // dd/MM/yyyy
    QString Sigillo;         // the first 16 hex digits of the day's seal
};
