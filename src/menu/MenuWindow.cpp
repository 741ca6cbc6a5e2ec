/*
 * Shows the general menu: a column of buttons, one for each entry of entries(), each starting its
 * program from binDir as a detached process through launcher. The window takes a ProgramLock under
 * its own title when it is built and keeps it while it lives, and main uses ownsLock to refuse a
 * second menu. Buttons whose file is absent or not executable are disabled, and a note then
 * explains the grey ones. Closing asks first while any entry's program holds its lock.
 */
#include "MenuWindow.h"

#include "CommandButton.h"
#include "ScreenStyle.h"
#include "foundation/NemboLib.h"
#include "foundation/StartupGuard.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>

const char* const MenuWindow::kTitle = "Velmora - Menu Generale";

MenuWindow::~MenuWindow() = default;

bool MenuWindow::ownsLock() const {
    return lock_->held();
}

// Two entries share one program and one lock title: the historical print runs stampacolonne with
// argument S, the plain one without it.
QVector<MenuWindow::Entry> MenuWindow::entries() {
    return {
        {QStringLiteral("btGiroconto"),
         QStringLiteral("&Giro/Conto Finanziario"),
         QStringLiteral("giroconto"),
         {},
         QStringLiteral("Giro/Conto Finanziario")},
        {QStringLiteral("btStampaColonne"),
         QStringLiteral("&Stampa colonne"),
         QStringLiteral("stampacolonne"),
         {},
         QStringLiteral("Stampa colonne")},
        {QStringLiteral("btStampaColonneStorico"),
         QStringLiteral("Stampa colonne (s&torico)"),
         QStringLiteral("stampacolonne"),
         {QStringLiteral("S")},
         QStringLiteral("Stampa colonne")},
        {QStringLiteral("btChiusura"),
         QStringLiteral("&Chiusura Giornata di Cassa"),
         QStringLiteral("chiusura"),
         {},
         QStringLiteral("Chiusura")},
        {QStringLiteral("btFusione"),
         QStringLiteral("&Fusione casse secondarie"),
         QStringLiteral("fusione"),
         {},
         QStringLiteral("Fusione cassa principale con casse secondarie")},
    };
}

// Each title is checked only once, so "Stampa colonne", shared by two entries, is listed once.
QStringList MenuWindow::runningPrograms() {
    QStringList running;
    for (const Entry& e : entries())
        if (!running.contains(e.title) && ProgramLock::isHeld(e.title))
            running << e.title;
    return running;
}

void MenuWindow::closeEvent(QCloseEvent* e) {
    const QStringList running = runningPrograms();
    // With nothing running the menu closes without asking. Otherwise No, the default, ignores the
    // close and keeps the menu open.
    if (!running.isEmpty() &&
        !AskYesNoDefaultNo(QStringLiteral("Sono ancora aperti: %1.\nChiudo comunque il menu?")
                               .arg(running.join(QStringLiteral(", "))))) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

MenuWindow::MenuWindow(const QString& binDir, QWidget* parent)
    : QWidget(parent), binDir_(binDir),
      lock_(std::make_unique<ProgramLock>(QString::fromUtf8(kTitle))) {
    // The lock is taken before the window is built. When it is not obtained, ownsLock reports
    // false and main leaves without showing the window.
    lock_->acquire();
    setWindowTitle(QString::fromUtf8(kTitle));
    setObjectName(QStringLiteral("FrmMenu"));
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());
    setFont(ScreenStyle::font(13));
    // The program starts detached, so it outlives the menu, which follows it only through its
    // lock.
    launcher = [](const QString& program, const QStringList& args) {
        return QProcess::startDetached(program, args);
    };

    auto* lay = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("VELMORA - MENU GENERALE"), this);
    ScreenStyle::styleBodyLabel(title, 16);
    title->setAlignment(Qt::AlignCenter);
    lay->addWidget(title);
    int missing = 0;
    for (const Entry& e : entries()) {
        auto* b = new CommandButton(e.caption, this);
        b->setObjectName(e.objectName);
        b->setMinimumHeight(32);
        // The path is made absolute within binDir_, e.g. binDir "/opt/x/bin" and program "fusione"
        // give "/opt/x/bin/fusione".
        const QString path = QDir(binDir_).absoluteFilePath(e.program);
        const QFileInfo fi(path);
        const bool available = fi.exists() && fi.isExecutable();
        b->setEnabled(available);
        if (!available) {
            b->setToolTip(
                QStringLiteral("Programma non ancora disponibile in questa installazione"));
            ++missing;
        }
        // Path and arguments are captured by value, so each button keeps its own copy after the
        // loop's Entry is gone.
        const QStringList args = e.arguments;
        connect(b, &QPushButton::clicked, this, [this, path, args] {
            // launcher is read at click time, so a replacement set after construction still takes
            // effect.
            if (!launcher(path, args))
                ShowWarning(QStringLiteral("Impossibile avviare il programma ") +
                            QFileInfo(path).fileName());
        });
        lay->addWidget(b);
    }
    if (missing > 0) {
        auto* note =
            new QLabel(QStringLiteral("In grigio i programmi non ancora disponibili"), this);
        note->setObjectName(QStringLiteral("lbNonDisponibili"));
        ScreenStyle::styleBodyLabel(note, 12);
        note->setAlignment(Qt::AlignCenter);
        lay->addWidget(note);
    }
    auto* exit = new CommandButton(QStringLiteral("&Uscita"), this);
    exit->setObjectName(QStringLiteral("btUscita"));
    exit->setMinimumHeight(32);
    // Uscita goes through close(), so it too passes the running-programs question of closeEvent.
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    lay->addWidget(exit);
    resize(360, 300);
}
