#pragma once
#include "FocusDBEdit.h"

class QCalendarWidget;

// Data-aware date field with a calendar button. On leaving, the typed text is completed into
// a full date (CompleteDate) and stored.
class FocusDBDateEdit : public FocusDBEdit {
    Q_OBJECT
public:
    explicit FocusDBDateEdit(QWidget* parent = nullptr);

    void openCalendar();
    QCalendarWidget* calendar() const { return calendar_; } // while open

signals:
    void completed(); // after the completed date was stored

protected:
    void focusOutEvent(QFocusEvent* e) override;

private:
    void complete();
    QCalendarWidget* calendar_ = nullptr;
};
