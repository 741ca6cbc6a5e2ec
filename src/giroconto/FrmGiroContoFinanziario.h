#pragma once
#include "MainFrame.h"

#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QFrame;
class QPushButton;
class StatusBar;
class TDBEditN;
class TEditN;
class TDmGiroContoFinanziario;

// The giro entry window: causale and description of the registration, the imbalance, the
// key legend of the mode; F9 registers, ESC abandons.
class TFrmGiroContoFinanziario : public MainFrame {
    Q_OBJECT
public:
    explicit TFrmGiroContoFinanziario(TDmGiroContoFinanziario* dm, QWidget* parent = nullptr);
    ~TFrmGiroContoFinanziario() override;

    TDmGiroContoFinanziario* dm() const { return dm_; }

    // kept for the whole run, from the agency header at start
    int Cassa = 0;
    bool CogeOn = false;
    QString AgencyText, DeskText;
    // from the last ShowImbalance
    double Squadratura = 0;
    // mode flags
    bool EntryMode = true;
    bool F3Allowed = false;
    bool F9Allowed = false;

    double ComputeImbalance(); // the data module's, which also keeps the columns' net
    void ShowImbalance();
    void EnterEntryMode();
    void EnterReviewMode();
    void AbandonRegistration();
    void RegisterEntry();
    // Posts with the given operation total and opens the next registration; false when the
    // store refused it (the error has been shown and the registration stays on screen).
    bool PostRegistration(double totaleOperazione);

    // controls (objectName = member name)
    QWidget* Panel2 = nullptr; // body
    QFrame* Bevel3 = nullptr;  // the drawer dialog opens under its top
    QLabel* LbNumero = nullptr;
    QLabel* LbData = nullptr;
    QLabel* lbMovimento = nullptr;
    TDBEditN* DbCM = nullptr;
    QLabel* htCausale = nullptr;
    TEditN* edCM = nullptr;
    QLabel* edSquadratura = nullptr;
    TDBEditN* dbDsOperazione = nullptr;
    QLineEdit* TF8 = nullptr;
    QLabel* Legenda = nullptr;
    QPushButton* btUscita = nullptr;
    StatusBar* BarraDiStato = nullptr;

    // The cash drawer dialog; by default TFrmGCFDaGCF. Tests may replace it.
    std::function<void()> DrawerDialog;
    // The causale search list; by default TFrmRicercaCausaliMastrinoDaGCF.
    std::function<void()> CausaleSearch;

    static QString legendEntry(); // "F2 = Termina - ESC = Abbandona - ALT+U = Uscita"
    static QString
    legendReview(); // "F3 = Modifica - F9 = Registra - ESC = Abbandona - ALT+U = Uscita"

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Coming back to the window: the desk's number and date as they are now.
    void changeEvent(QEvent* e) override;

private:
    void buildUi();
    // The desk's number and date shown as the archive has them now (see RefreshDeskStatus).
    void refreshDeskStatus();
    void DbCMEnter();
    bool DbCMExit(); // false when the focus has to go back to the field
    void showCausaleDescription();
    // The reason on screen or in the header row is the carry-forward's.
    bool carryForwardReason() const;
    // When it is: the warning, and true (the caller keeps or puts the focus in DbCM).
    bool refuseCarryForward();
    // Entry mode, the focus in DbCM with its text selected for typing over.
    void backToCausale();
    bool windowKey(int key);
    void saveColumnRow();
    void openDrawer();
    void openCausaleSearch();
    void storeHeader();

    TDmGiroContoFinanziario* dm_;
    bool checkingCausale_ = false;
};
