/*
 * Shows a fixed-size modal prompt with four choice panels in a row and records the one picked in
 * ImbalanceChoice. makePanel builds each panel: it tags the panel with its choice, recolours it
 * and sets the legend as focus enters and leaves, and routes its clicks and keys to Choose.
 * Execute resets the choice and closing_ before exec. Choose is the only place that sets closing_
 * and calls done, so until a choice is made reject does nothing and closeEvent refuses every
 * close. T, R, C and F pick from anywhere, Enter picks the focused panel, and focus cycles among
 * the four panels only.
 */
#include "FrmConfermaReg.h"

#include "FocusPanel.h"
#include "FormBuild.h"
#include "ScreenStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

namespace {
// Background of the focused panel; each panel's exited handler puts the body colour back.
const QColor kFocused = ScreenStyle::grey();
} // namespace

TFrmConfermaReg::TFrmConfermaReg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FrmConfermaReg"));
    // a dialog border without the close box
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(636, 81);
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());

    lbSquadratura = new QLabel(QStringLiteral("SQUADRATURA:"), this);
    lbSquadratura->setObjectName(QStringLiteral("lbSquadratura"));
    ScreenStyle::styleBodyLabel(lbSquadratura, 16);
    lbSquadratura->setGeometry(12, 8, 150, 22);

    Legenda = new QLabel(this);
    Legenda->setObjectName(QStringLiteral("Legenda"));
    ScreenStyle::styleBodyLabel(Legenda, 16);
    Legenda->setGeometry(170, 8, 456, 22);

    // Panels are 144 wide with a 12-pixel gap, so each x is the previous one plus 156: 12, 168,
    // 324, 480.
    pnTorna = makePanel(QStringLiteral("Torna"), "pnTorna",
                        QStringLiteral("Torna al movimento per variazioni"), Torna, 12);
    pnResto = makePanel(QStringLiteral("Resto"), "pnResto", QStringLiteral("Resto in contanti"),
                        Resto, 168);
    pnCompensa = makePanel(QStringLiteral("Compensa"), "pnCompensa",
                           QStringLiteral("Compensa su colonna Agenzia Generale"), Compensa, 324);
    pnForza = makePanel(QStringLiteral("Forza"), "pnForza",
                        QStringLiteral("Forza operazione con squadratura"), Forza, 480);
    setTabOrder(pnTorna, pnResto);
    setTabOrder(pnResto, pnCompensa);
    setTabOrder(pnCompensa, pnForza);
    // Closes the Tab chain, so Tab from Forza comes back to Torna.
    setTabOrder(pnForza, pnTorna);
}

TFocusPanel* TFrmConfermaReg::makePanel(const QString& caption, const char* name,
                                        const QString& hint, int choice, int x) {
    auto* p = new TFocusPanel(caption, this);
    p->setObjectName(QLatin1String(name));
    // The tag carries the choice, so handleKey can read it back when Enter is pressed on a focused
    // panel.
    p->setTag(choice);
    p->setGeometry(x, 38, 144, 34);
    p->setColour(ScreenStyle::bodyColour());
    if (QLabel* l = p->captionLabel()) {
        l->setFont(ScreenStyle::font(16, true));
        Form::setTextColour(l, ScreenStyle::bodyTextColour());
    }
    connect(p, &TFocusPanel::entered, this, [this, p, hint] {
        p->setColour(kFocused);
        Legenda->setText(hint);
    });
    connect(p, &TFocusPanel::exited, this, [p] { p->setColour(ScreenStyle::bodyColour()); });
    connect(p, &TFocusPanel::clicked, this, [this, choice] { Choose(choice); });
    // A key pressed on a panel reaches handleKey together with that panel, which is what lets
    // Enter pick it.
    p->OnKeyDown = [this, p](QKeyEvent* e) { return handleKey(e, p); };
    return p;
}

void TFrmConfermaReg::Execute(const QString& Squadratura) {
    setWindowTitle(QStringLiteral("€uro ") + Squadratura);
    // Reset on every call, so a reused dialog starts again on Torna and refuses to close until a
    // new choice is made.
    ImbalanceChoice = Torna;
    closing_ = false;
    // Moves the dialog by the offset between the screen's centre and its own centre; with no
    // primary screen the position stays as it is.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->geometry().center() - rect().center());
    pnTorna->setFocus(Qt::OtherFocusReason);
    pnTorna->setColour(kFocused);
    Legenda->setText(QStringLiteral("Torna al movimento per variazioni"));
    exec();
}

void TFrmConfermaReg::Choose(int choice) {
    ImbalanceChoice = choice;
    // Set before done, so closeEvent accepts the close that follows.
    closing_ = true;
    done(QDialog::Accepted);
}

bool TFrmConfermaReg::handleKey(QKeyEvent* e, TFocusPanel* panel) {
    switch (e->key()) {
    case Qt::Key_T:
        Choose(Torna);
        return true;
    case Qt::Key_R:
        Choose(Resto);
        return true;
    case Qt::Key_C:
        Choose(Compensa);
        return true;
    case Qt::Key_F:
        Choose(Forza);
        return true;
    case Qt::Key_Right:
        // Right moves forward through the panel cycle; Left has no case here and falls to default.
        focusNextPrevChild(true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // keyPressEvent passes no panel, so Enter arriving there is not a choice.
        if (panel) {
            Choose(panel->tag());
            return true;
        }
        return false;
    case Qt::Key_Escape:
        return true; // nothing
    default:
        return false;
    }
}

void TFrmConfermaReg::keyPressEvent(QKeyEvent* e) {
    // Handles the same keys as a panel does, but with no panel Enter returns false and is
    // swallowed on the next line rather than reaching QDialog's default-button handling.
    if (handleKey(e, nullptr))
        return;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return; // no default button
    QDialog::keyPressEvent(e);
}

bool TFrmConfermaReg::focusNextPrevChild(bool next) {
    // the focus cycles through the four panels only: after "Forza" comes "Torna"
    const QList<TFocusPanel*> order{pnTorna, pnResto, pnCompensa, pnForza};
    // Example: from Forza (index 3) forward gives (3+1)%4 = 0, Torna; from Torna backward gives
    // (0+3)%4 = 3, Forza. A focus outside the four panels (index -1) always lands on Torna.
    int i = order.indexOf(qobject_cast<TFocusPanel*>(focusWidget()));
    i = i < 0 ? 0 : (i + (next ? 1 : 3)) % 4;
    order[i]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TFrmConfermaReg::reject() {}

void TFrmConfermaReg::closeEvent(QCloseEvent* e) {
    // Only a close that follows Choose is accepted.
    if (closing_)
        e->accept();
    else
        e->ignore();
}
