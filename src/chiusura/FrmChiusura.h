#pragma once
#include "ClosingCore.h"
#include "ClosingFigures.h"
#include "MainFrame.h"
#include "QrCompostoChiusura.h"

#include <QDate>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class CommandButton;
class FocusEdit;
class StatusBar;
class TdmChiusura;

// "Chiusura Giornata di Cassa": the closing date and the proposed opening date with their
// weekdays, the printer of the closing reports, the four step indicators and the blinking
// notice; "Avvia &Chiusura" (or leaving the printer list) runs the closing sequence.
class TFrmChiusura : public MainFrame {
    Q_OBJECT
public:
    explicit TFrmChiusura(TdmChiusura* dm, QWidget* parent = nullptr);
    ~TFrmChiusura() override;

    // state of the window, from the agency header at creation
    QString NomeAgenzia;
    QString DidascaliaCassa; // "Cassa " + desk + " - " + cash date
    int CassaOperativa = 0;
    int IndiceStampante = 0;
    QDate DataCassa;
    QString Giorno; // the cash date's day of month, "dd"
    bool CogeAttiva = false;
    int CassaRiporto = 0;
    QString DirDestinazione; // ends with a separator
    QString LetteraDrive;
    bool Floppy = false;
    ClosingFigures Figure;
    int InizioPannelloAiuto = 0;
    QStringList FilePdf; // PDF files written by the PDF-file printer in this run

    bool InCorso() const { return running_; }

    // controls (objectName = member name)
    QLabel* lbRiepilogo = nullptr;
    FocusEdit* datachiusa = nullptr;
    QLabel* lbcloseday = nullptr;
    QLabel* lbRipresa = nullptr;
    FocusEdit* DataAperta = nullptr;
    QLabel* lbOpenDay = nullptr;
    QLabel* lbStampante = nullptr;
    QComboBox* Stampanti = nullptr;
    CommandButton* btChiusura = nullptr;
    QCheckBox* cbBackUp = nullptr;
    QCheckBox* cbQuadratura = nullptr;
    QCheckBox* cbStampe = nullptr;
    QCheckBox* cbRiporto = nullptr;
    QLabel* lbBackUp = nullptr;
    QLabel* lbQuadratura = nullptr;
    QLabel* lbStampe = nullptr;
    QLabel* lbRiporto = nullptr;
    QLabel* stAttesa = nullptr;
    QPushButton* btUscita = nullptr;
    StatusBar* BarraDiStato = nullptr;
    QTimer* TimerAttesa = nullptr;

    // The opening date proposed for a closing date: desk 9 opens on desk 1's date; any other
    // desk on the next day, Monday after a Friday or a Saturday.
    static QDate AperturaProposta(int cassa, const QDate& chiusura, const QDate& dataCassa1);
    static QString NomeGiorno(const QDate& d);     // "Lunedì"
    static QDate DataDaTesto(const QString& text); // dd/MM/yyyy, or typed digits completed

    // handlers
    void datachiusaChange();
    void datachiusaExit();
    void DataApertaChange();
    void DataApertaExit();
    void StampantiExit();
    void btChiusuraClick();

    // steps of the closing
    // false: the archive could not be made and the cashier chose not to go on without it
    bool SalvataggioArchivi();
    // Before the first step: the backup folder of the header can receive the archive, or
    // the cashier chose (a second, explicit question) to close without it. false: stop.
    bool CartellaSalvataggiPronta();
    void CalcoloSaldi();
    void StampaDisponibilita();
    bool PreparazioneArchivi(); // false: the sequence ends here
    bool CopiaESvuotaArchivi(); // false: the sequence ends here
    void RiportoSaldi();
    void RipristinaVideo();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    void buildUi();
    void runSequence();
    void printReports(TQrCompostoChiusura::Modo modo);
    void markStepRunning(QLabel* label);
    void markStepDone(QLabel* label, QCheckBox* box);
    void setWaiting(bool on);
    void repaintNow();
    void lockFields(bool on);

    TdmChiusura* dm_;
    ClosingCore core_;
    QDate dataChiusura_;
    QDate dataApertura_;
    bool running_ = false;
    bool senzaArchivio_ = false; // the cashier chose to close without the day's archive
    bool shownOnce_ = false;
};
