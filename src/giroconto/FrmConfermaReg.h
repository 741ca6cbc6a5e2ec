#pragma once
#include <QDialog>
#include <QString>

class QLabel;
class QKeyEvent;
class TFocusPanel;

// Asks how to resolve the imbalance of a registration before it is posted:
// "Torna", "Resto", "Compensa" or "Forza". Only these four close it.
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
    TFocusPanel* pnTorna = nullptr;
    TFocusPanel* pnResto = nullptr;
    TFocusPanel* pnCompensa = nullptr;
    TFocusPanel* pnForza = nullptr;

    // Sets the answer and closes the dialog.
    void Choose(int choice);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override; // ESC and the window manager's close do nothing
    void closeEvent(QCloseEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    bool handleKey(QKeyEvent* event, TFocusPanel* panel);
    TFocusPanel* makePanel(const QString& caption, const char* name, const QString& hint,
                           int choice, int x);
    bool closing_ = false;
};
