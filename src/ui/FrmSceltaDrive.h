#pragma once
#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class CommandButton;

// The destination dialog of an export or a merge: "Scelta Destinazione ", a drive list `cbdr`
// bound to a directory list `dl`, "&Annulla" and "&Ok". The drives are what this workstation
// has: "a" and "b" for floppy drives (listed when the device exists, ready only with a disk
// mounted), "c" for the user's home folder, then the system's root and the mounted and
// removable media from "d" on. The caller reads Directory(), Drive() and the result.
class TFrmSceltaDrive : public QDialog {
    Q_OBJECT
public:
    struct Unita {
        QString lettera;   // "a", "b", "c", ...
        QString percorso;  // root folder; empty while no medium is in the drive
        QString etichetta; // shown beside the letter
    };
    using DriveProvider = std::function<QVector<Unita>()>;

    explicit TFrmSceltaDrive(QWidget* parent = nullptr);
    ~TFrmSceltaDrive() override;

    // The caller's own text in place of "Selezionare la directory di destinazione" /
    // "degli archivi e premere OK".
    void setMessaggio(const QString& text);
    QString messaggio() const;

    QString Directory() const { return directory_; } // the directory list's current folder
    QString Drive() const;                           // letter of the chosen drive
    static bool IsFloppy(const QString& lettera);    // "a" or "b"

    // Selects a drive by letter; a drive without a medium raises the message
    // "Inserire un dischetto nel drive prima di selezionarlo." and the list goes back to "c".
    bool selectDrive(const QString& lettera);
    // Shows `path` in the directory list (inside the current drive).
    void setDirectory(const QString& path);

    // The drives of this workstation.
    static QVector<Unita> DrivePiattaforma();
    // Tests hand in drives of their own; an empty provider puts the platform's back.
    static void setDriveProvider(DriveProvider provider);

    QLabel* lbMessaggio;
    QComboBox* cbdr;
    QListWidget* dl;
    CommandButton* btAnnulla;
    CommandButton* btOk;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void cbdrChange(int index);
    void dlOpen(QListWidgetItem* item);
    bool applyDrive(int index, bool tell);
    int indexOf(const QString& lettera) const;

    QVector<Unita> drives_;
    int current_ = -1; // index of the drive in force
    QString directory_;
    bool changing_ = false;
};
