#pragma once
#include "BaseEdit.h"

// Edit field that takes aqua and black with the focus and gives back its own colours when
// left. Input kind: text (no filter), integer or real (amount-key rule).
class FocusEdit : public BaseEdit {
    Q_OBJECT
    Q_PROPERTY(QColor FocusedColor READ focusedColor WRITE setFocusedColor)
    Q_PROPERTY(QColor FocusedFontColor READ focusedFontColor WRITE setFocusedFontColor)
public:
    explicit FocusEdit(QWidget* parent = nullptr, InputKind kind = InputKind::Text);

    QColor focusedColor() const { return focusedColor_; }
    void setFocusedColor(const QColor& c) { focusedColor_ = c; }
    QColor focusedFontColor() const { return focusedFontColor_; }
    void setFocusedFontColor(const QColor& c) { focusedFontColor_ = c; }

protected:
    void applyFocusColours() override;
    void applyNoFocusColours() override;
    // The date field keeps its text colour with the focus.
    bool changeFontColour_ = true;

private:
    QColor focusedColor_{0, 255, 255};
    QColor focusedFontColor_{Qt::black};
    QColor savedBackground_;
    QColor savedText_;
};
