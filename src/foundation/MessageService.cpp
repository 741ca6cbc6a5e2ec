/*
 * Chooses which MessageService answers MessageService::instance(): an installed service first,
 * then the registered default, then a stream writer that prints to stderr. The two choices live in
 * function-local static pointers that install() and setDefault() overwrite. The recording service
 * keeps every message and answers questions from its queue.
 */
#include "MessageService.h"

#include <cstdio>

namespace {

// Without windows: each message goes to the error stream; a question is answered No, so that
// nothing is done that nobody confirmed.
class StreamService : public MessageService {
public:
    // Prints one "caption: text" line; non-question kinds return true and questions return false.
    bool show(MsgKind kind, const QString& caption, const QString& text) override {
        std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
        return !isQuestion(kind);
    }
};

MessageService*& current() {
    static MessageService* s = nullptr;
    return s;
}

MessageService*& fallback() {
    static MessageService* s = nullptr;
    return s;
}

} // namespace

// A null installed pointer falls through to the default; a null default falls through to the
// static stream service.
MessageService& MessageService::instance() {
    static StreamService stream;
    if (current())
        return *current();
    return fallback() ? *fallback() : stream;
}

void MessageService::install(MessageService* service) {
    current() = service;
}

void MessageService::setDefault(MessageService* service) {
    fallback() = service;
}

// Questions are recorded too, before they are answered; kinds that are only shown always return
// true.
bool RecordingMessageService::show(MsgKind kind, const QString& caption, const QString& text) {
    records.append({kind, caption, text});
    if (!isQuestion(kind))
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
