#pragma once
#include <QDialog>
#include <QString>

class TDmGiroContoFinanziario;
class TFrmGiroContoFinanziario;
class TFrmGCFDaGCF;
class ChequeReader;
class QTimer;

// The cheque list of the registration ("Distinta Assegni"), typed or read from the reader.
class TFrmDSTdaGCF : public QDialog {
    Q_OBJECT
public:
    TFrmDSTdaGCF(TDmGiroContoFinanziario* dm, TFrmGiroContoFinanziario* entry, TFrmGCFDaGCF* drawer,
                 QWidget* parent = nullptr);
    ~TFrmDSTdaGCF() override;

    void Execute(double Squadratura);
    void TotalCheques(); // sums of the list into the drawer's cheque amounts

    double Residual = 0;
    bool readerOn() const { return ReaderOn; }
    bool reading() const { return Reading; }
    ChequeReader* reader() const { return reader_; }

    static const char* const kWarning; // "ATTENZIONE!!! Totale Assegni > Totale Colonne"

protected:
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    TDmGiroContoFinanziario* dm_;
    TFrmGiroContoFinanziario* entry_;
    TFrmGCFDaGCF* drawer_;
    ChequeReader* reader_ = nullptr;
    bool ReaderOn = false;
    bool Reading = false;
    bool CanClose = false;
    bool ClosingByEsc = false;
    bool ShiftHeld = false;
};
