#pragma once
#include <QColor>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <functional>

#include <QLabel>

#include "store/Dataset.h"

// The common ground of the suite's edit fields: focus colours, the key that moves on like
// Tab (and Enter as Tab), upper-case code fields, input kinds (text, integer, amount), the
// F4 hint box and, for the data-aware fields, the link to a field of a dataset.
//
// Key order: OnKeyDown (the screen's handler) first; then, inside a PanelGrid, the grid's
// handler and its own keys; then the field's own keys.
class BaseEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QChar EditKeyByTab READ editKeyByTab WRITE setEditKeyByTab)
    Q_PROPERTY(bool EnterAsTab READ enterAsTab WRITE setEnterAsTab)
    Q_PROPERTY(CharCaseKind CharCase READ charCase WRITE setCharCase)
    Q_PROPERTY(bool TabStop READ tabStop WRITE setTabStop)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    enum class CharCaseKind { Normal, Upper, Lower };
    Q_ENUM(CharCaseKind)
    enum class InputKind { Text, Integer, Real };
    Q_ENUM(InputKind)

    explicit BaseEdit(QWidget* parent = nullptr);
    ~BaseEdit() override;

    QChar editKeyByTab() const { return editKeyByTab_; }
    void setEditKeyByTab(QChar c) { editKeyByTab_ = c; }
    bool enterAsTab() const { return enterAsTab_; }
    void setEnterAsTab(bool on) { enterAsTab_ = on; }
    CharCaseKind charCase() const { return charCase_; }
    void setCharCase(CharCaseKind c);
    bool tabStop() const;
    void setTabStop(bool on);
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    InputKind inputKind() const { return inputKind_; }
    void setInputKind(InputKind k) { inputKind_ = k; }

    // The hint box "Digita F4 per attivare la ricerca": shown under the field while it has
    // the focus, hidden when it is left or when hideSearchHint() is called (search opened).
    void setSearchHint(QLabel* hint);
    QLabel* searchHint() const { return hint_; }
    void hideSearchHint();
    // Puts the hint box right under the field where it is now (after a grid moved the field),
    // or, with a neighbour set, at the field's height just right of that neighbour (the grid a
    // field lies in, whose other boxes and next row the hint must not cover).
    void placeSearchHint();
    void setSearchHintBeside(QWidget* neighbour) { hintBeside_ = neighbour; }
    // A hint box in the suite's colours, ready for setSearchHint.
    static QLabel* makeSearchHint(QWidget* parent, const QString& objectName = {});

    // Data link (public in the data-aware subclasses).
    store::Dataset* dataset() const { return ds_; }
    QString dataField() const { return fieldName_; }
    store::Field* field() const;
    // Writes the typed text into the field now (Field::setText); no-op when nothing is pending.
    void updateField();
    bool pending() const { return dirty_; }
    // Entered and not yet left (the focus colours are on).
    bool isEntered() const { return focused_; }

    // The screen's key handler; returning true consumes the key.
    std::function<bool(QKeyEvent*)> OnKeyDown;

    // Moves the focus on as Tab does (through the PanelGrid when the field is in one).
    void moveToNextField(bool forward = true);

signals:
    void entered(); // after the focus colours are taken
    void exited();  // after the no-focus colours are taken

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

    // Colour rules of the subclasses.
    virtual void applyFocusColours() = 0;
    virtual void applyNoFocusColours() = 0;
    // Escape: what the field does with it; true when handled.
    virtual bool escapePressed() { return false; }
    void setColours(const QColor& background, const QColor& text);
    QColor backgroundColour() const;
    QColor textColour() const;

    // Data link for the data-aware subclasses.
    void bind(store::Dataset* ds, const QString& fieldName);
    void refreshFromField();      // shows the field's value (edit text with focus)
    void restoreFieldFromEntry(); // puts back the value the field had on entry
    bool isFloatField() const;
    // Called once the bound field is first seen (at binding, or when the dataset opens).
    virtual void fieldFound(store::Field& f);
    QVariant entryValue_;
    QString entryText_;

private:
    void userEdited(const QString& text);
    void onDataChanged();
    void onFieldChanged(int index);
    bool handleCharacter(QKeyEvent* e);
    bool pasteByRules();
    void refuse(const std::exception& err);
    static void settleLastEntered(QWidget* now);
    void enterField();
    void leaveField();

    QChar editKeyByTab_ = QLatin1Char('\t');
    bool enterAsTab_ = true;
    CharCaseKind charCase_ = CharCaseKind::Normal;
    InputKind inputKind_ = InputKind::Text;
    int tag_ = 0;
    QPointer<QLabel> hint_;
    QPointer<QWidget> hintBeside_;
    QPointer<store::Dataset> ds_;
    QString fieldName_;
    bool writing_ = false;
    bool dirty_ = false;
    bool fieldSeen_ = false;
    bool focused_ = false;
};
