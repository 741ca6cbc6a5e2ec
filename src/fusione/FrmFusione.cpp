/*
 * Builds and runs the merge window: a title band, a middle panel holding the copy animation and
 * the blinking wait text, and a command band with "&Selezione Dir" and "&Uscita". The constructor
 * reads the agency header through FormCreate and marks the start refused on any desk but the main
 * one. On the first show the window centres itself and queues FormShow, which asks for the
 * directory and then runs FaseFusione. FaseFusione points the data module at the folder, calls
 * Fondi with a tick that keeps the window painting, and turns the outcome into a message, a close
 * or a fresh offer of "&Selezione Dir". While Fondi runs, inCorso_ makes closeEvent ignore every
 * close request.
 */
#include "FrmFusione.h"

#include "CopyAnimation.h"
#include "DmFusione.h"

#include "CommandButton.h"
#include "ErrorHandler.h"
#include "FormBuild.h"
#include "FrmSceltaDrive.h"
#include "ScreenStyle.h"

#include "foundation/CashDesk.h"
#include "foundation/NemboLib.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

const QString TFrmFusione::kTitolo =
    QStringLiteral("Fusione cassa principale con casse secondarie");
const QString TFrmFusione::kTestoScelta = QStringLiteral(
    "Selezionare la directory di residenza degli archivi della/e cassa/e secondaria/e");

namespace {

// Timer1 toggles stAttesa on each timeout, so the text is shown for 300 ms and hidden for 300 ms.
constexpr int kBlinkMs = 300;
// The tick lets events through at most once every 40 ms of copying, about 25 repaints a second;
// calls that come sooner return at once.
constexpr int kRepaintEveryMs = 40;

// The destination dialog of the closing, with the merge's own text.
bool SceltaDirectoryDialogo(QWidget* parent, const QString& testo, QString& directory) {
    TFrmSceltaDrive dialog(parent);
    dialog.lbMessaggio->setWordWrap(true);
    dialog.setMessaggio(testo);
    const bool ok = dialog.exec() == QDialog::Accepted;
    directory = dialog.Directory();
    return ok;
}

// A strip of fixed height in the given colour; the layout it is added to decides its width.
QWidget* band(QWidget* parent, const QColor& colour, int height) {
    auto* w = new QWidget(parent);
    ScreenStyle::setBackground(w, colour);
    w->setFixedHeight(height);
    return w;
}

} // namespace

TFrmFusione::TFrmFusione(TDmFusione* dm, QWidget* parent) : QWidget(parent), dm_(dm) {
    setObjectName(QStringLiteral("FrmFusione"));
    setWindowTitle(kTitolo);
    setFixedSize(kWidth, kHeight);
    ScreenStyle::setBackground(this, ScreenStyle::mergeColour());
    setFont(ScreenStyle::font(13));

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    // Two bands of kBandHeight 41 leave the middle panel, stretch factor 1, the other 270 - 82 =
    // 188 pixels of the fixed height.
    QWidget* top = band(this, ScreenStyle::mergeColour(), kBandHeight);
    top->setObjectName(QStringLiteral("PanelTitolo"));
    QLabel* title =
        Form::label(top, QStringLiteral("FUSIONE CASSA PRINCIPALE CON CASSE SECONDARIE"),
                    QPoint(0, 0), 13, "lbTitolo");
    title->setAlignment(Qt::AlignCenter);
    auto* topLay = new QHBoxLayout(top);
    topLay->addWidget(title);
    lay->addWidget(top);

    QWidget* middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("PanelCentrale"));
    ScreenStyle::setBackground(middle, ScreenStyle::bottomColour());
    auto* midLay = new QVBoxLayout(middle);
    midLay->setContentsMargins(0, 24, 0, 24);
    midLay->setSpacing(24);
    // The animation stays hidden until FaseFusione starts it.
    Animate1 = new CopyAnimation(middle);
    Animate1->setObjectName(QStringLiteral("Animate1"));
    Animate1->hide();
    midLay->addWidget(Animate1, 0, Qt::AlignHCenter);
    stAttesa = new QLabel(QStringLiteral("Attendere prego...operazione in corso..."), middle);
    stAttesa->setObjectName(QStringLiteral("stAttesa"));
    stAttesa->setFont(ScreenStyle::font(16, true));
    QPalette pal = stAttesa->palette();
    pal.setColor(QPalette::Window, ScreenStyle::hintColour());
    pal.setColor(QPalette::WindowText, ScreenStyle::navy());
    stAttesa->setPalette(pal);
    stAttesa->setAutoFillBackground(true);
    stAttesa->setAlignment(Qt::AlignCenter);
    stAttesa->setFixedSize(400, 28);
    // hidden without giving up its place, so the animation does not move when it blinks
    QSizePolicy sp = stAttesa->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    stAttesa->setSizePolicy(sp);
    sp = Animate1->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    Animate1->setSizePolicy(sp);
    // Hidden, the label keeps its 400 x 28 place in the layout, because of the size policy set
    // above.
    stAttesa->hide();
    midLay->addWidget(stAttesa, 0, Qt::AlignHCenter);
    midLay->addStretch();
    lay->addWidget(middle, 1);

    QWidget* bottom = band(this, ScreenStyle::mergeColour(), kBandHeight);
    bottom->setObjectName(QStringLiteral("PanelComandi"));
    auto* botLay = new QHBoxLayout(bottom);
    botLay->setContentsMargins(8, 4, 8, 4);
    botLay->addStretch();
    btSelezioneDir = new CommandButton(QStringLiteral("&Selezione Dir"), bottom);
    btSelezioneDir->setObjectName(QStringLiteral("btSelezioneDir"));
    btSelezioneDir->setMinimumWidth(120);
    btSelezioneDir->hide();
    botLay->addWidget(btSelezioneDir);
    btUscita = new CommandButton(QStringLiteral("&Uscita"), bottom);
    btUscita->setObjectName(QStringLiteral("btUscita"));
    btUscita->setMinimumWidth(100);
    botLay->addWidget(btUscita);
    lay->addWidget(bottom);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(kBlinkMs);
    connect(Timer1, &QTimer::timeout, this, &TFrmFusione::Timer1Timer);
    connect(btSelezioneDir, &QPushButton::clicked, this, &TFrmFusione::btSelezioneDirClick);
    connect(btUscita, &QPushButton::clicked, this, &QWidget::close);

    ScegliDirectory = [](QWidget* parent, QString& directory) {
        return SceltaDirectoryDialogo(parent, kTestoScelta, directory);
    };

    // The header check runs inside the constructor, so AvvioRifiutato already holds its answer
    // before the window is ever shown.
    FormCreate();
}

TFrmFusione::~TFrmFusione() = default;

void TFrmFusione::FormCreate() {
    dm_->LeggiIntestazione();
    if (dm_->CassaOperativa != CashDesk::kMain) {
        ShowWarning(TDmFusione::AvvisoCassaNonPrincipale(dm_->CassaOperativa));
        avvioRifiutato_ = true;
    }
}

void TFrmFusione::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The dialog and the merge run on the first show only; a later show, after a minimize and
    // restore for example, starts nothing again.
    if (mostrata_)
        return;
    mostrata_ = true;
    // The window is centred on the available area of its current screen, and only on that first
    // show.
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    // the dialog opens once the window is on the screen
    QTimer::singleShot(0, this, [this] { ErrorHandler::guard([this] { FormShow(); }); });
}

void TFrmFusione::closeEvent(QCloseEvent* e) {
    // inCorso_ is true only around PuntaCartella and Fondi; a close request that arrives while the
    // tick processes events is refused, so the window cannot go away in the middle of a merge.
    if (inCorso_) {
        e->ignore();
        return;
    }
    QWidget::closeEvent(e);
}

void TFrmFusione::FormShow() {
    // FaseFusione runs even after a Cancel: it is the step that then closes the window.
    SceltaDirectory();
    FaseFusione();
}

void TFrmFusione::SceltaDirectory() {
    // directory_ takes the dialog's value even on Cancel. annullato_ is set here and never
    // cleared, so after one Cancel every later FaseFusione closes the window.
    QString dir = directory_;
    const bool ok = ScegliDirectory(this, dir);
    directory_ = dir;
    if (!ok)
        annullato_ = true;
}

void TFrmFusione::btSelezioneDirClick() {
    SceltaDirectory();
    FaseFusione();
}

void TFrmFusione::Timer1Timer() {
    // Each timeout flips the label: shown becomes hidden and hidden becomes shown.
    stAttesa->setVisible(stAttesa->isHidden());
}

// The waiting is over: the blinking text and the animation go (the animation's place stays, so
// nothing else moves).
void TFrmFusione::FermaAttesa() {
    // The timer stops before the label is hidden, so no pending timeout can show the text again.
    Timer1->stop();
    Animate1->stop();
    Animate1->hide();
    stAttesa->hide();
}

void TFrmFusione::FaseFusione() {
    // After a Cancel the window closes without touching the data module.
    if (annullato_) {
        close();
        return;
    }
    btSelezioneDir->hide();
    Animate1->show();
    Animate1->start();
    stAttesa->show();
    Timer1->start();
    // repaint() paints at once, so the animation and the wait text are on the screen before Fondi
    // holds the event loop.
    repaint();

    // While the rows are copied the window keeps painting (animation, blinking text) but
    // answers no input until the merge is over.
    QElapsedTimer sincePaint;
    sincePaint.start();
    // Example: ticks at 10, 25 and 41 ms let events through only at 41 ms, and the 40 ms count
    // starts again from there.
    const auto tick = [&sincePaint] {
        if (sincePaint.elapsed() >= kRepaintEveryMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            sincePaint.restart();
        }
    };
    TDmFusione::Risultato r;
    try {
        // The flag is set before PuntaCartella, so closing is refused for the whole merge and not
        // only during the copy.
        inCorso_ = true;
        dm_->PuntaCartella(directory_);
        r = dm_->Fondi(tick);
        inCorso_ = false;
    } catch (const std::exception& e) {
        inCorso_ = false;
        // The waiting stops before the error box opens; "&Selezione Dir" stays hidden.
        FermaAttesa();
        // not an error of the tables: reported as it is; only "&Uscita" is left
        ErrorHandler::show(e);
        btUscita->setFocus();
        return;
    }
    // Only Fusa closes the window. SenzaCoge takes the else branch below, as kNienteDaFondere
    // followed by a new line and the reason.
    if (r.esito == TDmFusione::Esito::Fusa) {
        FermaAttesa();
        ShowPlainMessage(TDmFusione::kFusioneEffettuata);
        close();
        return;
    }
    if (r.esito == TDmFusione::Esito::Bloccata) {
        // another operation of the agency is under way: the folder itself was not read
        FermaAttesa();
        ShowWarning(r.motivo);
    } else {
        // what was wrong with the folder, under the program's own words
        ShowPlainMessage(r.motivo.isEmpty() ? TDmFusione::kNienteDaFondere
                                            : TDmFusione::kNienteDaFondere + '\n' + r.motivo);
        // Here the wait display goes on behind the message and stops only once the user has closed
        // it; for Bloccata it stops first.
        FermaAttesa();
    }
    // After Bloccata, Rifiutata or SenzaCoge another folder may be chosen; a click runs
    // SceltaDirectory and FaseFusione again.
    btSelezioneDir->show();
    btSelezioneDir->setFocus();
}
