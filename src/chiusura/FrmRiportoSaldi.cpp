/*
 * Modal dialog in which the closing picks the cash desk that receives the carried balances and
 * sees the date they carry on. Mostra stores the operative desk and both dates, fills the field
 * with CassaProposta and the label with the opening date, then runs exec and returns its result;
 * Cassa reads the chosen number afterwards. While it runs, the event filter lets into the field
 * only the digits from TastiAmmessi and checks the field each time it loses focus within the
 * dialog, and choosing "9" turns the label to the closing date.
 */
#include "FrmRiportoSaldi.h"

#include "ClosingCore.h"
#include "CommandButton.h"
#include "EditN.h"
#include "ScreenStyle.h"

#include "foundation/CashDesk.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTimer>

TFrmRiportoSaldi::TFrmRiportoSaldi(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("FrmRiportoSaldi"));
    setWindowTitle(QStringLiteral("Scelta riporto saldi"));
    // a title and no buttons: the dialog's own keys are its ways out
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(330, 130);
    ScreenStyle::setBackground(this, ScreenStyle::bodyColour());

    auto* l1 = new QLabel(QStringLiteral("Riporto saldi su cassa"), this);
    ScreenStyle::styleBodyLabel(l1, 15);
    l1->setGeometry(16, 20, 190, 24);
    edcassa = new TEditN(this);
    edcassa->setObjectName(QStringLiteral("edcassa"));
    // One character only: with the text selected on show, a single permitted digit replaces the
    // proposal.
    edcassa->setMaxLength(1);
    edcassa->setFont(ScreenStyle::font(15, true));
    edcassa->setAlignment(Qt::AlignCenter);
    edcassa->setGeometry(214, 18, 30, 26);
    auto* l2 = new QLabel(QStringLiteral("in data"), this);
    ScreenStyle::styleBodyLabel(l2, 15);
    l2->setGeometry(16, 54, 190, 24);
    lbData = new QLabel(this);
    lbData->setObjectName(QStringLiteral("lbData"));
    ScreenStyle::styleBodyLabel(lbData, 15);
    lbData->setGeometry(214, 54, 110, 24);

    btAnnulla = new CommandButton(QStringLiteral("&Annulla"), this);
    btAnnulla->setObjectName(QStringLiteral("btAnnulla"));
    btAnnulla->setGeometry(70, 92, 90, 28);
    btOk = new CommandButton(QStringLiteral("&Ok"), this);
    btOk->setObjectName(QStringLiteral("btOk"));
    btOk->setGeometry(170, 92, 90, 28);
    btAnnulla->setAutoDefault(true); // Enter on a focused button presses it
    btOk->setAutoDefault(true);
    // These two connections end exec, so Mostra returns QDialog::Accepted from "&Ok" and
    // QDialog::Rejected from "&Annulla".
    connect(btAnnulla, &QPushButton::clicked, this, &QDialog::reject);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    // Enter in the field goes on to "&Ok"
    setTabOrder(edcassa, btOk);
    setTabOrder(btOk, btAnnulla);

    edcassa->installEventFilter(this);
    connect(edcassa, &BaseEdit::entered, this, &TFrmRiportoSaldi::edcassaEnter);
}

QString TFrmRiportoSaldi::TastiAmmessi(int cassaOperativa) {
    // the digits of the desks the operative desk may carry its balances to; none from other
    // desks
    QString tasti;
    // The digits follow the order of this list, and each desk that ClosingCore::RiportoAmmesso
    // refuses adds nothing, so the string can be empty and then no digit can be typed.
    for (const int cassa : {CashDesk::kMain, CashDesk::kSupplementary, CashDesk::kSuppletivo})
        if (ClosingCore::RiportoAmmesso(cassaOperativa, cassa))
            tasti += QString::number(cassa);
    return tasti;
}

QString TFrmRiportoSaldi::CassaProposta(int cassaOperativa) {
    // Only kSuppletivo proposes another desk, kMain; every other desk, even one with no allowed
    // target, proposes itself.
    return QString::number(cassaOperativa == CashDesk::kSuppletivo ? CashDesk::kMain
                                                                   : cassaOperativa);
}

int TFrmRiportoSaldi::Mostra(int cassaOperativa, const QString& dataApertura,
                             const QString& dataChiusura) {
    cassaOperativa_ = cassaOperativa;
    dataApertura_ = dataApertura;
    dataChiusura_ = dataChiusura;
    edcassa->setText(CassaProposta(cassaOperativa));
    lbData->setText(dataApertura);
    return exec();
}

int TFrmRiportoSaldi::Cassa() const {
    return edcassa->text().toInt();
}

void TFrmRiportoSaldi::edcassaEnter() {
    // Coming back into the field puts back the opening date, undoing the switch edcassaExit makes
    // for "9".
    lbData->setText(dataApertura_);
}

bool TFrmRiportoSaldi::edcassaExit() {
    if (edcassa->text().isEmpty()) {
        // the proposed desk again, and the field keeps the focus
        edcassa->setText(CassaProposta(cassaOperativa_));
        return false;
    }
    // Only the literal text "9" switches the label to the closing date; any other accepted text
    // leaves the label as it is.
    if (edcassa->text() == QLatin1String("9"))
        lbData->setText(dataChiusura_);
    return true;
}

bool TFrmRiportoSaldi::eventFilter(QObject* watched, QEvent* e) {
    if (watched == edcassa && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Enter is consumed so the edit never sees it; moving the focus on triggers the FocusOut
        // check below.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
        // Editing and navigation keys, and any Alt combination so the buttons' mnemonics keep
        // working, reach the edit untouched.
        if (k->key() == Qt::Key_Backspace || k->key() == Qt::Key_Tab ||
            k->key() == Qt::Key_Backtab || k->key() == Qt::Key_Escape || k->key() == Qt::Key_Left ||
            k->key() == Qt::Key_Right || k->key() == Qt::Key_Delete ||
            (k->modifiers() & Qt::AltModifier))
            return false;
        // every other key is refused unless it is a desk this one may carry onto
        if (t.size() != 1 || !TastiAmmessi(cassaOperativa_).contains(t))
            return true;
        return false;
    }
    if (watched == edcassa && e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Losing focus to another window or to a popup is not an exit, so the check runs only for
        // moves inside the dialog; an empty field gets the proposal back and the focus returns to
        // it.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !edcassaExit())
            QTimer::singleShot(0, edcassa, [this] {
                edcassa->setFocus(Qt::TabFocusReason);
                edcassa->selectAll();
            });
    }
    return QDialog::eventFilter(watched, e);
}

void TFrmRiportoSaldi::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Centred on the available area of the dialog's screen, or of the primary screen while the
    // dialog has none.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    activateWindow();
    edcassa->setFocus(Qt::TabFocusReason);
    edcassa->selectAll();
}
