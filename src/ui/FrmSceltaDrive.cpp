/*
 * Builds a drive and folder chooser. Drives come from a replaceable static provider or from the
 * platform scan and fill the combo box, and the first usable drive (A, else C, else the first)
 * sets the starting folder. Choosing a drive runs cbdrChange, which applies it, or shows a message
 * and falls back to C. setDirectory rebuilds the list as the root, the chain of folders down to
 * the current one, then its sub-folders, and each item keeps its full path. Enter and double-click
 * open folders, and changing_ stops programmatic combo changes from re-entering cbdrChange.
 */
#include "FrmSceltaDrive.h"

#include "CommandButton.h"
#include "ScreenStyle.h"

#include "foundation/NemboLib.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QStorageInfo>

#include <algorithm>

namespace {

// A function-local static, created on first use and shared by every dialog; while empty, the
// platform scan is used.
TFrmSceltaDrive::DriveProvider& provider() {
    static TFrmSceltaDrive::DriveProvider p;
    return p;
}

const QString kDischetto = QStringLiteral("Inserire un dischetto nel drive prima di selezionarlo.");

// Media mounted by the desktop or by hand.
bool isMediaMount(const QString& root) {
    // Only roots under /media/, /run/media/ or /mnt/, or /mnt itself, count as media; /mnt2, for
    // example, does not.
    return root.startsWith(QLatin1String("/media/")) ||
           root.startsWith(QLatin1String("/run/media/")) ||
           root.startsWith(QLatin1String("/mnt/")) || root == QLatin1String("/mnt");
}

// Combo text: the letter, a colon, the label in brackets, then the root when known, e.g. "c:
// [Cartella personale] /home/u"; a floppy drive without a disk shows "a: [Dischetto]".
QString driveText(const TFrmSceltaDrive::Unita& d) {
    QString t = d.lettera + QStringLiteral(": [") + d.etichetta + QLatin1Char(']');
    if (!d.percorso.isEmpty())
        t += QLatin1Char(' ') + d.percorso;
    return t;
}

} // namespace

TFrmSceltaDrive::TFrmSceltaDrive(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FrmSceltaDrive"));
    setWindowTitle(QStringLiteral("Scelta Destinazione "));
    // a title and no buttons: the dialog's own keys are its ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(423, 322);
    ScreenStyle::setBackground(this, ScreenStyle::mergeColour());

    lbMessaggio = new QLabel(this);
    lbMessaggio->setObjectName(QStringLiteral("lbMessaggio"));
    ScreenStyle::styleBodyLabel(lbMessaggio, 15);
    lbMessaggio->setAlignment(Qt::AlignCenter);
    lbMessaggio->setGeometry(0, 8, width(), 42);
    setMessaggio(
        QStringLiteral("Selezionare la directory di destinazione\ndegli archivi e premere OK"));

    cbdr = new QComboBox(this);
    cbdr->setObjectName(QStringLiteral("cbdr"));
    cbdr->setGeometry(20, 58, 383, 24);
    cbdr->setFont(ScreenStyle::font(13));

    dl = new QListWidget(this);
    dl->setObjectName(QStringLiteral("dl"));
    dl->setGeometry(20, 90, 383, 180);
    dl->setFont(ScreenStyle::font(13));

    btAnnulla = new CommandButton(QStringLiteral("&Annulla"), this);
    btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
    btAnnulla->setGeometry(112, 282, 90, 28);
    btOk = new CommandButton(QStringLiteral("&Ok"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(222, 282, 90, 28);
    // Enter on a focused button presses it
    btAnnulla->setAutoDefault(true);
    btOk->setAutoDefault(true);
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(cbdr, dl);
    setTabOrder(dl, btAnnulla);
    setTabOrder(btAnnulla, btOk);

    // Drives are read once, here; volumes mounted later do not appear in this dialog.
    drives_ = provider() ? provider()() : DrivePiattaforma();
    for (const Unita& d : drives_)
        cbdr->addItem(driveText(d), d.lettera);

    // Drive A first; without a disk in it, drive C.
    int start = indexOf(QStringLiteral("a"));
    // If A has no disk, applyDrive with tell false fails silently and C is tried; with no C the
    // first drive is used, and if that has no folder either, current_ stays -1.
    if (start < 0 || !applyDrive(start, false)) {
        start = indexOf(QStringLiteral("c"));
        if (start < 0 && !drives_.isEmpty())
            start = 0;
        if (start >= 0)
            applyDrive(start, false);
    }
    // changing_ keeps cbdrChange from acting on this programmatic selection.
    changing_ = true;
    cbdr->setCurrentIndex(current_);
    changing_ = false;

    // Connected after the initial selection, so start-up never shows the no-disk message.
    connect(cbdr, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &TFrmSceltaDrive::cbdrChange);
    connect(dl, &QListWidget::itemDoubleClicked, this, &TFrmSceltaDrive::dlOpen);
    // Enter in both lists is handled in eventFilter before the widgets see it.
    cbdr->installEventFilter(this);
    dl->installEventFilter(this);
}

TFrmSceltaDrive::~TFrmSceltaDrive() = default;

void TFrmSceltaDrive::setMessaggio(const QString& text) {
    lbMessaggio->setText(text);
}

QString TFrmSceltaDrive::messaggio() const {
    return lbMessaggio->text();
}

QString TFrmSceltaDrive::Drive() const {
    // Empty while no drive has been applied.
    return current_ >= 0 && current_ < drives_.size() ? drives_[current_].lettera : QString();
}

bool TFrmSceltaDrive::IsFloppy(const QString& lettera) {
    const QString l = lettera.toLower();
    // Case-insensitive, so "A" and "B" count too.
    return l == QLatin1String("a") || l == QLatin1String("b");
}

int TFrmSceltaDrive::indexOf(const QString& lettera) const {
    for (int i = 0; i < drives_.size(); ++i)
        if (drives_[i].lettera.compare(lettera, Qt::CaseInsensitive) == 0)
            return i;
    // -1 when no drive has that letter; the match ignores case.
    return -1;
}

bool TFrmSceltaDrive::applyDrive(int index, bool tell) {
    if (index < 0 || index >= drives_.size())
        return false;
    const Unita& d = drives_[index];
    // A drive is usable only when its root is an existing folder; a floppy drive without a mounted
    // disk has an empty root.
    if (d.percorso.isEmpty() || !QFileInfo(d.percorso).isDir()) {
        if (tell)
            ShowPlainMessage(kDischetto);
        return false;
    }
    current_ = index;
    setDirectory(d.percorso);
    return true;
}

bool TFrmSceltaDrive::selectDrive(const QString& lettera) {
    const int i = indexOf(lettera);
    if (i < 0)
        return false;
    // currentIndexChanged fires only when the index changes, so choosing the drive already shown
    // calls cbdrChange directly.
    cbdr->setCurrentIndex(i); // runs cbdrChange
    if (i == current_)
        cbdrChange(i);
    // False when the drive had no medium and cbdrChange fell back.
    return current_ == i;
}

void TFrmSceltaDrive::cbdrChange(int index) {
    if (changing_)
        return;
    // tell is true here, so a drive without a medium raises the disk message before the fallback.
    if (applyDrive(index, true))
        return;
    // no medium: back to drive C
    int c = indexOf(QStringLiteral("c"));
    // Without a drive C, the combo returns to the drive in force, which the failed applyDrive left
    // unchanged.
    if (c < 0)
        c = current_;
    // The guard stops this programmatic change from calling cbdrChange again.
    changing_ = true;
    cbdr->setCurrentIndex(c);
    changing_ = false;
    // Applied again so that the folder list matches the restored drive.
    applyDrive(c, false);
    cbdr->setFocus();
}

void TFrmSceltaDrive::setDirectory(const QString& path) {
    // Nothing to show before any drive has been applied.
    if (current_ < 0)
        return;
    const QString root = QDir::cleanPath(drives_[current_].percorso);
    // A relative path is taken from the drive root, and any path outside the drive or not a folder
    // falls back to the root. For example, root /media/usb with /etc gives the relative path
    // "../../etc", so the list shows /media/usb.
    QString dir = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    const QString rel = QDir(root).relativeFilePath(dir);
    if (rel.startsWith(QLatin1String("..")) || QDir::isAbsolutePath(rel) || !QFileInfo(dir).isDir())
        dir = root;
    directory_ = dir;

    // The drive's root, the folders down to the current one, then its sub-folders.
    dl->clear();
    // Each item is indented three spaces per level and keeps its full path in UserRole, which
    // dlOpen reads.
    auto add = [this](const QString& text, const QString& full, int depth) {
        auto* it = new QListWidgetItem(QString(depth * 3, QLatin1Char(' ')) + text, dl);
        it->setData(Qt::UserRole, full);
        return it;
    };
    add(root, root, 0);
    QString walk = root;
    int depth = 0;
    const QString relDir = QDir(root).relativeFilePath(dir);
    // When dir is the root, no chain is added and the root item is the current one.
    if (relDir != QLatin1String(".")) {
        for (const QString& part : relDir.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            walk = QDir(walk).filePath(part);
            add(part, walk, ++depth);
        }
    }
    // The last item added so far is the current folder, which is shown bold and selected.
    QListWidgetItem* currentItem = dl->item(dl->count() - 1);
    QFont bold = dl->font();
    bold.setBold(true);
    currentItem->setFont(bold);
    const QStringList subs =
        QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& s : subs)
        add(s, QDir(dir).filePath(s), depth + 1);
    dl->setCurrentItem(currentItem);
}

void TFrmSceltaDrive::dlOpen(QListWidgetItem* item) {
    // Opening an item rebuilds the list on its path, so double-clicking a folder in the chain
    // moves back up.
    if (item)
        setDirectory(item->data(Qt::UserRole).toString());
}

bool TFrmSceltaDrive::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        // Enter is consumed here, so it never reaches the dialog's own Enter handling.
        if (enter && watched == dl) {
            dlOpen(dl->currentItem()); // Enter opens the highlighted folder
            return true;
        }
        // Enter in the drive list moves the focus to the next control in the tab order, the folder
        // list.
        if (enter && watched == cbdr) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

void TFrmSceltaDrive::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Each time the dialog is shown, it is centred on the screen that holds it, or on the primary
    // screen.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect area = s->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    activateWindow();
    // The focus starts on the drive list.
    cbdr->setFocus();
}

void TFrmSceltaDrive::setDriveProvider(DriveProvider p) {
    // An empty function makes provider() test false, so the constructor goes back to
    // DrivePiattaforma.
    provider() = std::move(p);
}

QVector<TFrmSceltaDrive::Unita> TFrmSceltaDrive::DrivePiattaforma() {
    QVector<Unita> out;
    const QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();

    // Floppy drives keep the letters a and b; a drive without a disk has no folder.
    const char* const floppies[] = {"/dev/fd0", "/dev/fd1"};
    // /dev/fd0 and /dev/fd1 become a and b only when the device file exists, and the root comes
    // only from a ready volume on that device, so a drive with no disk has an empty root.
    for (int i = 0; i < 2; ++i) {
        const QString dev = QString::fromLatin1(floppies[i]);
        if (!QFileInfo::exists(dev))
            continue;
        Unita d{QString(QLatin1Char(char('a' + i))), QString(), QStringLiteral("Dischetto")};
        for (const QStorageInfo& v : volumes)
            if (QString::fromLocal8Bit(v.device()) == dev && v.isReady())
                d.percorso = v.rootPath();
        out << d;
    }

    // Home is always c and the system root is always d, whatever else is mounted.
    out << Unita{QStringLiteral("c"), QDir::homePath(), QStringLiteral("Cartella personale")};
    char next = 'd';
    out << Unita{QString(QLatin1Char(next++)), QStringLiteral("/"), QStringLiteral("Sistema")};

    // Ready media under the mount folders, excluding floppy devices, are sorted by root path so
    // that letters from e follow root-path order.
    QVector<QStorageInfo> media;
    for (const QStorageInfo& v : volumes) {
        const QString dev = QString::fromLocal8Bit(v.device());
        if (v.isValid() && v.isReady() && isMediaMount(v.rootPath()) &&
            !dev.startsWith(QLatin1String("/dev/fd")))
            media << v;
    }
    std::sort(media.begin(), media.end(), [](const QStorageInfo& a, const QStorageInfo& b) {
        return a.rootPath() < b.rootPath();
    });
    for (const QStorageInfo& v : media) {
        // Letters stop at z; any further media are left out.
        if (next > 'z')
            break;
        QString label = v.displayName();
        // Without a usable display name, the last folder of the mount point is shown, e.g. "USB"
        // for /media/u/USB.
        if (label.isEmpty() || label == v.rootPath())
            label = QFileInfo(v.rootPath()).fileName();
        out << Unita{QString(QLatin1Char(next++)), v.rootPath(), label};
    }
    return out;
}
