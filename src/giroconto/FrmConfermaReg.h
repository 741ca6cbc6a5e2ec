#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QWidget;

// Asks how to resolve the imbalance of a registration before it is posted:
// "Torna", "Resto", "Compensa" or "Forza".
class TFrmConfermaReg : public QDialog {
    Q_OBJECT
public:
    enum Choice { Torna = 0, Resto = 1, Compensa = 2, Forza = 3 };

    explicit TFrmConfermaReg(QWidget* parent = nullptr);

    // Sets the caption ("€uro " + the imbalance in the general number format) and shows the
    // dialog modally; the answer is left in ImbalanceChoice.
    void Execute(const QString& Squadratura);
    int ImbalanceChoice = Torna;

    QLabel* lbSquadratura = nullptr;
    QLabel* Legenda = nullptr;
    QWidget* pnTorna = nullptr;
    QWidget* pnResto = nullptr;
    QWidget* pnCompensa = nullptr;
    QWidget* pnForza = nullptr;

    void Choose(int choice);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override; // only the four choices close the dialog
    void closeEvent(QCloseEvent* event) override;

private:
    bool handleKey(QKeyEvent* event, QWidget* panel);
    bool closing_ = false;
};
