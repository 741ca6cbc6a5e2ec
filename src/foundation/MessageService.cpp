#include "MessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

class BoxService : public MessageService {
public:
    bool show(MsgKind kind, const QString& caption, const QString& text) override {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        switch (kind) {
        case MsgKind::Warning:
        case MsgKind::WarningOkCancel:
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
        if (kind == MsgKind::WarningOkCancel) {
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Annulla"));
            box.setDefaultButton(QMessageBox::Ok);
            return box.exec() == QMessageBox::Ok;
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

void MessageService::install(MessageService* service) { current() = service; }

bool RecordingMessageService::show(MsgKind kind, const QString& caption, const QString& text) {
    records.append({kind, caption, text});
    if (kind != MsgKind::Question && kind != MsgKind::WarningOkCancel)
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
