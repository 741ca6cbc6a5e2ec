#pragma once
#include <QWidget>
#include <functional>

class CommandButton;
class CopyAnimation;
class QLabel;
class QTimer;
class TDmFusione;

// The merge window "Fusione cassa principale con casse secondarie": asks for the directory of a
// secondary desk's archives as soon as it is shown, merges them with the data module while the
// animation plays and the wait text blinks, and closes (ending the program) once merged. After a
// refused merge it waits for "&Selezione Dir" (another directory, merged at once) or "&Uscita".
class TFrmFusione : public QWidget {
    Q_OBJECT
public:
    static const QString kTitolo;      // "Fusione cassa principale con casse secondarie"
    static const QString kTestoScelta; // the directory dialog's label
    static constexpr int kWidth = 544;
    static constexpr int kHeight = 270;
    static constexpr int kBandHeight = 41;

    // Reads the agency header; on any cash desk but 1 shows the warning and refuses to start.
    explicit TFrmFusione(TDmFusione* dm, QWidget* parent = nullptr);
    ~TFrmFusione() override;

    // True when the window was created on a cash desk other than 1: the program ends (code 0).
    bool AvvioRifiutato() const { return avvioRifiutato_; }

    // Shows the directory dialog with kTestoScelta and gives back its current directory (also
    // on Cancel); true when the dialog closed with "&Ok". Tests may replace it.
    std::function<bool(QWidget* parent, QString& directory)> ScegliDirectory;

    QString Directory() const { return directory_; }
    bool Annullato() const { return annullato_; }

    // The directory choice and the merge step, as the window runs them.
    void SceltaDirectory();
    void FaseFusione();

    CopyAnimation* Animate1;
    QLabel* stAttesa;
    CommandButton* btSelezioneDir;
    CommandButton* btUscita;
    QTimer* Timer1;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override; // not while the rows are being copied

private:
    void FormCreate();
    void FormShow();
    void btSelezioneDirClick();
    void Timer1Timer();
    void FermaAttesa();

    TDmFusione* dm_;
    QString directory_;
    bool annullato_ = false;
    bool avvioRifiutato_ = false;
    bool mostrata_ = false;
    bool inCorso_ = false; // the merge is running
};
