#pragma once
#include <QDialog>
#include <QString>

#include "store/Dataset.h"

class TDmGiroContoFinanziario;
class ChequeReader;
class PanelGrid;
class TDBEditN;
class FocusDBEdit;
class FocusDBDateEdit;
class QLabel;
class QTimer;
class QKeyEvent;

// The cheque list of the registration ("Distinta Assegni"), typed or read from the reader.
// It opens over the window of totalLine, just under that line (at the top without one).
class TFrmDSTdaGCF : public QDialog {
    Q_OBJECT
public:
    TFrmDSTdaGCF(TDmGiroContoFinanziario* dm, const QWidget* totalLine, QWidget* parent = nullptr);
    ~TFrmDSTdaGCF() override;

    void Execute(double Squadratura);
    void TotalCheques(); // sums of the list into the drawer's cheque amounts (the data module)

    double Residual = 0;
    bool readerOn() const { return ReaderOn; }
    bool reading() const { return Reading; }
    bool closingAllowed() const { return CanClose; }
    ChequeReader* reader() const { return reader_; }

    static const char* const kWarning; // "ATTENZIONE!!! Totale Assegni > Totale Colonne"
    static const char* const kInsert;  // "Inserire documento nel Lettore!"

    // controls (objectName = member name)
    PanelGrid* GrigliaPGM = nullptr;
    FocusDBEdit* DBEditN5 = nullptr;        // ImportoEuro
    FocusDBEdit* DBEditN3 = nullptr;        // ImportoLire
    TDBEditN* dbTipo = nullptr;             // TipoPagamento
    FocusDBDateEdit* DBDateEdit1 = nullptr; // DataAssegno
    TDBEditN* DBEditN2 = nullptr;           // ABI
    TDBEditN* DBEditN4 = nullptr;           // Banca
    TDBEditN* DBEditN6 = nullptr;           // NumeroAssegno
    TDBEditN* DBEditN7 = nullptr;           // CAB
    TDBEditN* DBEditN8 = nullptr;           // Filiale
    QLabel* stFunzioni = nullptr;
    QLabel* Legenda = nullptr;
    QLabel* stAttenzione = nullptr;
    QTimer* Timer1 = nullptr;

signals:
    void abandoned(); // left with ESC: the list was emptied

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildUi();
    void applyFormats();
    void editRow();
    bool GrigliaPGMKeyDown(QKeyEvent* e);
    void EuroExit();
    void LireExit();
    void TipoExit();
    void DateExit();
    void AbiEnter();
    void AbiExit();
    bool codeKey(QKeyEvent* e);
    void AfterChequePosted();
    void SwitchWarning(bool on);
    void StartReading();
    void CancelReading();
    void LineRead(const QString& line);
    void Finish();
    void Abandon();
    void restoreHooks();

    TDmGiroContoFinanziario* dm_;
    ChequeReader* reader_ = nullptr;
    bool ReaderOn = false;
    bool Reading = false;
    bool CanClose = false;
    bool ClosingByEsc = false;
    bool ShiftHeld = false;
    QString SavedCaption;
    bool hooked_ = false;
    QMetaObject::Connection chequePosted_;
    store::Dataset::Event savedAfterOpen_;
};
