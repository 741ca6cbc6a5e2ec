#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class CommandButton;
class TEditN;

// "Scelta riporto saldi": the cash desk that receives the balances (`edcassa`) and the date
// of the carry-forward (`lbData`). From desk 1 the keys "1", "4" and "9" are taken, from
// desk 4 only "4", from desk 9 only "1"; the balances carried onto desk 9 are dated on the
// closing day.
class TFrmRiportoSaldi : public QDialog {
    Q_OBJECT
public:
    explicit TFrmRiportoSaldi(QWidget* parent = nullptr);

    // Proposes the target of `cassaOperativa` and shows the dialog modally; gives its result.
    int Mostra(int cassaOperativa, const QString& dataApertura, const QString& dataChiusura);

    int Cassa() const;                                // the number in edcassa (0 when empty)
    static QString TastiAmmessi(int cassaOperativa);  // "149", "4", "1"; none for other desks
    static QString CassaProposta(int cassaOperativa); // "1" for desk 9, else its own number

    TEditN* edcassa;
    QLabel* lbData;
    CommandButton* btAnnulla;
    CommandButton* btOk;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void edcassaEnter();
    bool edcassaExit(); // false: the focus stays in the field

    int cassaOperativa_ = 0;
    QString dataApertura_;
    QString dataChiusura_;
};
