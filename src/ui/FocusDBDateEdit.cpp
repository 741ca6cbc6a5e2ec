#include "FocusDBDateEdit.h"

#include "foundation/Clock.h"
#include "foundation/NemboLib.h"
#include "store/Dataset.h"
#include "store/Format.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QStyle>

FocusDBDateEdit::FocusDBDateEdit(QWidget* parent) : FocusDBEdit(parent) {
    changeFontColour_ = false;
    QAction* button =
        addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    button->setObjectName(QStringLiteral("calendarButton"));
    button->setToolTip(QStringLiteral("Calendario"));
    connect(button, &QAction::triggered, this, &FocusDBDateEdit::openCalendar);
}

void FocusDBDateEdit::openCalendar() {
    if (calendar_)
        return;
    calendar_ = new QCalendarWidget(this);
    calendar_->setWindowFlags(Qt::Popup);
    calendar_->setAttribute(Qt::WA_DeleteOnClose);
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    const QDate shown = store::strToDate(text());
    calendar_->setSelectedDate(shown.isValid() ? shown : Clock::today());
    calendar_->move(mapToGlobal(QPoint(0, height())));
    auto take = [this](const QDate& d) {
        setText(store::dateToStr(d));
        Q_EMIT textEdited(text());
        calendar_->close();
    };
    connect(calendar_, &QCalendarWidget::activated, this, take);
    connect(calendar_, &QCalendarWidget::clicked, this, take);
    connect(calendar_, &QObject::destroyed, this, [this] { calendar_ = nullptr; });
    calendar_->show();
    calendar_->setFocus();
}

void FocusDBDateEdit::focusOutEvent(QFocusEvent* e) {
    // A box the focus only passed through (a rule of the field before it sent the focus back
    // before this box was entered) hears a leaving without an entering: nothing to complete.
    if (isEntered() && e->reason() != Qt::ActiveWindowFocusReason &&
        e->reason() != Qt::PopupFocusReason)
        complete();
    FocusDBEdit::focusOutEvent(e);
}

void FocusDBDateEdit::complete() {
    // The box of an impossible date comes once the box holds today's date: while it is shown,
    // nothing can store the impossible text.
    bool possible = true;
    const QDate d = CompleteDateQuietly(text(), &possible);
    const QString full = store::dateToStr(d);
    if (full != text()) {
        setText(full);
        Q_EMIT textEdited(full);
    } else if (store::Field* f = field()) {
        if (f->asDate() != d)
            Q_EMIT textEdited(full);
    }
    if (!possible)
        ShowInvalidDate();
    emit completed();
}
