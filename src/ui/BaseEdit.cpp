#include "BaseEdit.h"

#include "AmountKeys.h"
#include "ControlKeys.h"
#include "ErrorHandler.h"
#include "InputLimit.h"
#include "ScreenStyle.h"
#include "store/Dataset.h"
#include "store/StoreError.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>

BaseEdit::BaseEdit(QWidget* parent) : QLineEdit(parent) {
    setFont(ScreenStyle::font(13));
    connect(this, &QLineEdit::textEdited, this, &BaseEdit::userEdited);
    // A field that lost the focus while its window was inactive (a dialog over it) heard
    // nothing of it: it is left as soon as its window gives the focus to something else.
    static bool watching = false;
    if (!watching && qApp) {
        watching = true;
        connect(qApp, &QApplication::focusChanged, qApp,
                [](QWidget*, QWidget* now) { settleLastEntered(now); });
    }
}

BaseEdit::~BaseEdit() = default;

void BaseEdit::setCharCase(CharCaseKind c) {
    charCase_ = c;
    if (c == CharCaseKind::Upper)
        setText(text().toUpper());
    else if (c == CharCaseKind::Lower)
        setText(text().toLower());
}

bool BaseEdit::tabStop() const {
    return focusPolicy() & Qt::TabFocus;
}

void BaseEdit::setTabStop(bool on) {
    setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

void BaseEdit::setSearchHint(QLabel* hint) {
    hint_ = hint;
    if (hint_)
        hint_->hide();
}

void BaseEdit::placeSearchHint() {
    if (!hint_ || !hint_->parentWidget())
        return;
    QWidget* parent = hint_->parentWidget();
    if (hintBeside_ && (hintBeside_ == parent || parent->isAncestorOf(hintBeside_))) {
        const int right = hintBeside_->mapTo(parent, QPoint(hintBeside_->width(), 0)).x();
        const int middle = mapTo(parent, QPoint(0, height() / 2)).y();
        hint_->move(right + 2, middle - hint_->height() / 2);
    } else {
        hint_->move(mapTo(parent, QPoint(0, height() + 1)));
    }
    hint_->raise();
}

void BaseEdit::hideSearchHint() {
    if (hint_)
        hint_->hide();
}

QLabel* BaseEdit::makeSearchHint(QWidget* parent, const QString& objectName) {
    auto* l = new QLabel(QStringLiteral("Digita F4 per attivare la ricerca"), parent);
    l->setObjectName(objectName);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, ScreenStyle::hintColour());
    p.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(p);
    l->setAutoFillBackground(true);
    l->setFont(ScreenStyle::font(12));
    l->setFrameShape(QFrame::Box);
    l->adjustSize();
    l->hide();
    return l;
}

// ------------------------------------------------------------------ keys

bool BaseEdit::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            keyPressEvent(k);
            return true;
        }
    }
    return QLineEdit::event(e);
}

void BaseEdit::moveToNextField(bool forward) {
    if (ControlKeyRouter* grid = ControlKeyRouter::of(this)) {
        QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                      forward ? Qt::NoModifier : Qt::ShiftModifier);
        if (grid->controlKey(this, &tab))
            return;
    }
    focusNextPrevChild(forward);
}

void BaseEdit::keyPressEvent(QKeyEvent* e) {
    if (OnKeyDown && OnKeyDown(e))
        return;
    if (ControlKeyRouter* grid = ControlKeyRouter::of(this)) {
        if (grid->controlKey(this, e))
            return;
    }
    const int key = e->key();
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        focusNextPrevChild(key == Qt::Key_Tab && !(e->modifiers() & Qt::ShiftModifier));
        return;
    }
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter) && enterAsTab_) {
        focusNextPrevChild(true);
        return;
    }
    if (key == Qt::Key_Escape) {
        if (escapePressed())
            return;
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (handleCharacter(e))
        return;
    if (e->matches(QKeySequence::Paste) && pasteByRules())
        return;
    QLineEdit::keyPressEvent(e);
}

// A pasted text follows the rules of typing: the field's letter case, and no further than the
// room left (what fits goes in, the beep tells of the rest). False: pasted as it is.
bool BaseEdit::pasteByRules() {
    if (isReadOnly())
        return false;
    QString clip = QGuiApplication::clipboard()->text();
    const int left = InputLimit::room(this);
    const bool cut = left >= 0 && clip.size() > left;
    if (!cut && charCase_ == CharCaseKind::Normal)
        return false;
    if (cut)
        clip = clip.left(left);
    if (charCase_ == CharCaseKind::Upper)
        clip = clip.toUpper();
    else if (charCase_ == CharCaseKind::Lower)
        clip = clip.toLower();
    insert(clip);
    if (cut)
        InputLimit::beep();
    return true;
}

// True when the character was dealt with here (inserted differently or discarded).
bool BaseEdit::handleCharacter(QKeyEvent* e) {
    if (e->text().isEmpty() || (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const QChar c = e->text().at(0);
    if (c == editKeyByTab_ && c != QLatin1Char('\t')) {
        focusNextPrevChild(true);
        return true;
    }
    if (!c.isPrint())
        return false;
    if (isReadOnly())
        return false;
    if (inputKind_ != InputKind::Text) {
        switch (AmountKeys::judge(this, c, inputKind_ == InputKind::Real)) {
        case AmountKeys::Verdict::Pass:
            break;
        case AmountKeys::Verdict::Discard:
            return true;
        case AmountKeys::Verdict::InsertSeparator:
            if (!InputLimit::overflows(this, QString(AmountKeys::decimalSeparator())))
                insert(QString(AmountKeys::decimalSeparator()));
            return true;
        }
        if (InputLimit::overflows(this, e->text()))
            return true;
        if (inputKind_ == InputKind::Integer && c == QLatin1Char('-') && maxLength() == 32767) {
            // setting the length puts the cursor at the end: the minus goes where it was typed
            const int at = hasSelectedText() ? selectionStart() : cursorPosition();
            const int selected = hasSelectedText() ? int(selectedText().size()) : 0;
            setMaxLength(11);
            setSelection(at, selected);
            if (selected == 0)
                setCursorPosition(at);
        }
        return false;
    }
    if (InputLimit::overflows(this, e->text()))
        return true; // the field is full: the beep, and the key goes nowhere
    if (charCase_ == CharCaseKind::Upper && e->text() != e->text().toUpper()) {
        insert(e->text().toUpper());
        return true;
    }
    if (charCase_ == CharCaseKind::Lower && e->text() != e->text().toLower()) {
        insert(e->text().toLower());
        return true;
    }
    return false;
}

// ------------------------------------------------------------------ focus

void BaseEdit::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (!focused_)
        enterField();
    // Entered from the keyboard or by the program (Tab, Enter, a grid move, a rule): the whole
    // text is selected, so what is typed replaces it. A click places the cursor; coming back
    // from another window keeps the selection the field had.
    const Qt::FocusReason r = e->reason();
    if (r != Qt::MouseFocusReason && r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
        selectAll();
}

void BaseEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // A window losing the activation (a message box, a popup) is no leaving of the field.
    if (e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason)
        return;
    if (focused_)
        leaveField();
}

namespace {
// The field of each window that last took the focus (for fields that lost it while their window
// was inactive, and so never heard of it).
QPointer<BaseEdit>& lastEntered() {
    static QPointer<BaseEdit> field;
    return field;
}
} // namespace

void BaseEdit::settleLastEntered(QWidget* now) {
    if (!now || !now->window())
        return;
    const QList<BaseEdit*> fields = now->window()->findChildren<BaseEdit*>();
    for (BaseEdit* e : fields)
        if (e != now && e->focused_ && !e->hasFocus() && e->window() == now->window())
            e->leaveField();
}

void BaseEdit::enterField() {
    QPointer<BaseEdit>& last = lastEntered();
    if (last && last != this && last->focused_ && !last->hasFocus() && last->window() == window())
        last->leaveField();
    last = this;
    focused_ = true;
    applyFocusColours();
    if (ds_)
        refreshFromField();
    entryText_ = text();
    if (store::Field* f = field())
        entryValue_ = f->value();
    placeSearchHint();
    if (hint_)
        hint_->show();
    emit entered();
}

void BaseEdit::leaveField() {
    if (dirty_) {
        try {
            updateField();
        } catch (const store::StoreError& err) {
            refuse(err);
            if (focused_)
                return; // the field was not left
        }
    }
    focused_ = false;
    hideSearchHint();
    applyNoFocusColours();
    if (ds_ && !dirty_)
        refreshFromField();
    emit exited();
}

// A typed text the field does not take: it is refused once. The field keeps the focus with its
// text selected for typing over; the stored value stays, so neither a later exit nor the
// storing of the row tries the text again (leaving the field untouched shows the stored value).
void BaseEdit::refuse(const std::exception& err) {
    dirty_ = false;
    QWidget* w = window();
    const bool stay = isVisible() && w && w->isVisible() && isEnabled();
    if (stay) {
        setFocus(Qt::OtherFocusReason);
        selectAll();
    } else {
        focused_ = false;
    }
    ErrorHandler::show(err);
    if (stay && hasFocus())
        selectAll();
}

void BaseEdit::setColours(const QColor& background, const QColor& text) {
    QPalette p = palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Text, text);
    setPalette(p);
}

QColor BaseEdit::backgroundColour() const {
    return palette().color(QPalette::Base);
}
QColor BaseEdit::textColour() const {
    return palette().color(QPalette::Text);
}

// ------------------------------------------------------------------ data link

void BaseEdit::bind(store::Dataset* ds, const QString& fieldName) {
    if (ds_)
        disconnect(ds_, nullptr, this, nullptr);
    ds_ = ds;
    fieldName_ = fieldName;
    dirty_ = false;
    fieldSeen_ = false;
    if (ds_) {
        connect(ds_, &store::Dataset::dataChanged, this, &BaseEdit::onDataChanged);
        connect(ds_, &store::Dataset::stateChanged, this, &BaseEdit::onDataChanged);
        connect(ds_, &store::Dataset::fieldChanged, this, &BaseEdit::onFieldChanged);
        connect(ds_, &store::Dataset::updateRecordRequested, this, &BaseEdit::updateField);
    }
    refreshFromField();
}

store::Field* BaseEdit::field() const {
    if (!ds_ || !ds_->active() || fieldName_.isEmpty())
        return nullptr;
    return ds_->findField(fieldName_);
}

bool BaseEdit::isFloatField() const {
    store::Field* f = field();
    return f && f->type() == store::FieldType::Float;
}

// A text field takes no more characters than its table field holds, so the store never cuts
// what was typed.
void BaseEdit::fieldFound(store::Field& f) {
    if (f.type() == store::FieldType::String && f.size() > 0 && maxLength() > f.size())
        setMaxLength(f.size());
}

void BaseEdit::refreshFromField() {
    if (writing_)
        return;
    store::Field* f = field();
    if (f && !fieldSeen_) {
        fieldSeen_ = true;
        fieldFound(*f);
    }
    QString t;
    if (f)
        t = focused_ ? f->editText() : f->displayText();
    if (t != text()) {
        setText(t);
        // a value put in by the program (a proposal, another row) is typed over
        if (focused_ && hasFocus())
            selectAll();
    }
}

void BaseEdit::onDataChanged() {
    if (writing_)
        return;
    if (dirty_ && ds_ && ds_->editing())
        return; // the user's text waits for updateField
    dirty_ = false;
    refreshFromField();
}

void BaseEdit::onFieldChanged(int index) {
    if (writing_)
        return;
    store::Field* f = field();
    if (f && f->index() == index) {
        dirty_ = false;
        refreshFromField();
    }
}

void BaseEdit::userEdited(const QString&) {
    if (!ds_)
        return;
    if (!field())
        return;
    writing_ = true;
    try {
        if (!ds_->editing())
            ds_->edit();
        dirty_ = true;
    } catch (const store::StoreError& err) {
        writing_ = false;
        ErrorHandler::show(err);
        refreshFromField();
        return;
    }
    writing_ = false;
}

void BaseEdit::updateField() {
    if (!dirty_ || writing_)
        return;
    store::Field* f = field();
    if (!f || !ds_->editing()) {
        dirty_ = false;
        return;
    }
    writing_ = true;
    auto refused = qScopeGuard([this] {
        // the stored value stays and the text is not tried again by a later store
        writing_ = false;
        dirty_ = false;
        if (hasFocus())
            selectAll();
    });
    f->setText(text());
    refused.dismiss();
    writing_ = false;
    dirty_ = false;
    if (!focused_)
        refreshFromField();
}

void BaseEdit::restoreFieldFromEntry() {
    dirty_ = false;
    store::Field* f = field();
    if (f && ds_->editing() && f->value() != entryValue_) {
        writing_ = true;
        f->setValue(entryValue_);
        writing_ = false;
    }
    refreshFromField();
    selectAll();
}
