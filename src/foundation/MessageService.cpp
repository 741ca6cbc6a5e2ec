#include "MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

namespace {

// Gives the keyboard back after a box: the window that was active is activated again and the
// field that had the focus gets it back (no window manager may do it for us).
class FocusReturn {
public:
    FocusReturn() : window_(QApplication::activeWindow()), field_(QApplication::focusWidget()) {
        if (!window_ && field_)
            window_ = field_->window();
    }
    ~FocusReturn() {
        if (!window_ || !window_->isVisible())
            return;
        window_->activateWindow();
        QApplication::setActiveWindow(window_);
        if (field_ && field_->isVisible() && field_->isEnabled() && field_->window() == window_ &&
            QApplication::focusWidget() != field_)
            field_->setFocus(Qt::ActiveWindowFocusReason);
    }

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> field_;
};

class BoxService : public MessageService {
public:
    bool show(MsgKind kind, const QString& caption, const QString& text) override {
        FocusReturn back;
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        switch (kind) {
        case MsgKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgKind::Information:
        case MsgKind::StartError:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgKind::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgKind::Plain:
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        if (kind == MsgKind::Question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sì"));
            box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
            box.setDefaultButton(QMessageBox::Yes);
            return box.exec() == QMessageBox::Yes;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return true;
    }
};

MessageService*& current() {
    static MessageService* s = nullptr;
    return s;
}

} // namespace

MessageService& MessageService::instance() {
    static BoxService boxes;
    return current() ? *current() : boxes;
}

void MessageService::install(MessageService* service) {
    current() = service;
}

bool RecordingMessageService::show(MsgKind kind, const QString& caption, const QString& text) {
    records.append({kind, caption, text});
    if (kind != MsgKind::Question)
        return true;
    if (!answers.isEmpty())
        return answers.takeFirst();
    return defaultAnswer;
}

QStringList RecordingMessageService::texts() const {
    QStringList out;
    for (const MessageRecord& r : records)
        out << r.text;
    return out;
}
