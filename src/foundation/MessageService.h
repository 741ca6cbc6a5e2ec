#pragma once
#include <QList>
#include <QString>
#include <QVector>

// Every message box of the suite goes through here, so tests can record and answer them. The
// boxes themselves belong to the window layer, which registers them as the default service
// (ui/SystemServices.h); a program without windows writes each message to the error stream.
// WarningOkCancel: a warning with OK and Cancel, answered like a question (true: OK).
// QuestionDefaultNo: a question whose button taken by Enter is No.
enum class MsgKind {
    Warning,
    Information,
    Question,
    StartError,
    Plain,
    Error,
    WarningOkCancel,
    QuestionDefaultNo
};
// The kinds that are answered (the others only shown).
inline bool isQuestion(MsgKind k) {
    return k == MsgKind::Question || k == MsgKind::WarningOkCancel ||
           k == MsgKind::QuestionDefaultNo;
}

struct MessageRecord {
    MsgKind kind;
    QString caption;
    QString text;
};

class MessageService {
public:
    virtual ~MessageService() = default;
    // Shows the box and waits; for a question, true means Yes.
    virtual bool show(MsgKind kind, const QString& caption, const QString& text) = 0;

    static MessageService& instance();
    static void install(MessageService* service); // nullptr: the default service again
    // The service used when none is installed; nullptr: the error stream (questions get No).
    static void setDefault(MessageService* service);
};

// Records every message instead of showing it; questions are answered from `answers`
// (first in, first out), then with `defaultAnswer`.
class RecordingMessageService : public MessageService {
public:
    bool show(MsgKind kind, const QString& caption, const QString& text) override;
    QVector<MessageRecord> records;
    QList<bool> answers;
    bool defaultAnswer = true;
    QStringList texts() const;
    void clear() { records.clear(); }
};

// Installs a recorder for the life of a scope.
class ScopedMessageRecorder {
public:
    ScopedMessageRecorder() { MessageService::install(&recorder); }
    ~ScopedMessageRecorder() { MessageService::install(nullptr); }
    RecordingMessageService recorder;
};
