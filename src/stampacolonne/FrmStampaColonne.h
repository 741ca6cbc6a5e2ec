#pragma once
#include "MainFrame.h"

#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTableView;
class ColonneGridModel;
class FocusDBDateEdit;
class StatusBar;
class TDmStampaColonne;
class TEditN;
class TQrColonne;

// "Stampa Colonne": the selection of the lines to list (cash desk, date limits, column,
// movement reason), the result grid with its totals, and the report's preview.
class TFrmStampaColonne : public MainFrame {
    Q_OBJECT
public:
    explicit TFrmStampaColonne(TDmStampaColonne* dm, QWidget* parent = nullptr);
    ~TFrmStampaColonne() override;

    TDmStampaColonne* dm() const { return dm_; }

    // kept from the agency header
    QString Citta;
    QString AgencyText, DeskText;
    int CassaOperativa = 0;
    // totals of the last generation
    double TotEntrate = 0, TotUscite = 0, TotSaldo = 0;

    // controls (objectName = member name)
    QLineEdit* edcassa = nullptr;
    QCheckBox* cbData = nullptr;
    QLabel* lbDal = nullptr;
    QLabel* lbAl = nullptr;
    FocusDBDateEdit* DataDal = nullptr;
    FocusDBDateEdit* dataAl = nullptr;
    QComboBox* cbCol = nullptr;
    QLineEdit* descol = nullptr;
    TEditN* edCau = nullptr;
    TEditN* edCM = nullptr;
    QLabel* htCausale = nullptr;
    QPushButton* btstampa = nullptr; // "&Genera"
    QFrame* pnGriglia = nullptr;
    QTableView* DBGrid1 = nullptr;
    QLabel* lbTotEntrate = nullptr;
    QLabel* lbTotUscite = nullptr;
    QLabel* lbTotSaldo = nullptr;
    QPushButton* btStampa = nullptr; // "&Stampa"
    QPushButton* btFoglio = nullptr; // "&Excel": the report's figures in a spreadsheet
    QPushButton* btUscita = nullptr;
    StatusBar* BarraDiStato = nullptr;
    ColonneGridModel* GridModel = nullptr;

    void btstampaClick(); // generation
    void btStampaClick(); // preview of the report
    void btFoglioClick(); // the report as .xlsx or .csv
    // The file the spreadsheet goes to (.csv: CSV, else .xlsx), asked of the user by default;
    // empty: nothing written. Tests may replace it.
    std::function<QString(const QString& proposed)> AskSheetPath;
    void cbColChange();
    void OpenCausaleSearch();

    // The report's preview; by default the print preview on the default printer, or on the
    // PDF-file printer when the system has none. Tests may replace it.
    std::function<void(TQrColonne&)> ShowPreview;
    // Where the PDF-file printer writes the report of the last generation: a file named after
    // its selection.
    QString PdfFilePath() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void paintCassa(bool focused); // the cash-desk box in the colours of the boxes beside it
    void buildUi();
    void readHeader();
    void windowShown();
    void cbDataClick();
    void dataAlExit();
    void edCauExit();
    bool cbColKey(QKeyEvent* e);
    void hideResult();
    void defaultPreview(TQrColonne& qr);

    TDmStampaColonne* dm_;
    bool checkingCausale_ = false;
    bool checkingDates_ = false;
};
