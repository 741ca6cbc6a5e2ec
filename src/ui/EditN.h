/*
 * Declares TEditN with four colour properties whose setters store the colour and repaint through
 * refreshColours, and overrides BaseEdit's two colour hooks and its Escape handler.
 */
#pragma once
#include "BaseEdit.h"

// The suite's edit field: white background and red text with the focus, silver and black
// without; Escape puts back the text the field had when it was entered.
class TEditN : public BaseEdit {
    Q_OBJECT
    Q_PROPERTY(QColor ColorOnFocus READ colorOnFocus WRITE setColorOnFocus)
    Q_PROPERTY(QColor ColorOnNotFocus READ colorOnNotFocus WRITE setColorOnNotFocus)
    Q_PROPERTY(QColor FontColorOnFocus READ fontColorOnFocus WRITE setFontColorOnFocus)
    Q_PROPERTY(QColor FontColorOnNotFocus READ fontColorOnNotFocus WRITE setFontColorOnNotFocus)
public:
    explicit TEditN(QWidget* parent = nullptr);

    QColor colorOnFocus() const { return colorOnFocus_; }
    // Setting the focus background while the field has no focus only stores it, because
    // refreshColours still paints the no-focus pair; the colour appears on the next focus gain.
    void setColorOnFocus(const QColor& c) {
        colorOnFocus_ = c;
        refreshColours();
    }
    QColor colorOnNotFocus() const { return colorOnNotFocus_; }
    void setColorOnNotFocus(const QColor& c) {
        colorOnNotFocus_ = c;
        refreshColours();
    }
    QColor fontColorOnFocus() const { return fontColorOnFocus_; }
    void setFontColorOnFocus(const QColor& c) {
        fontColorOnFocus_ = c;
        refreshColours();
    }
    QColor fontColorOnNotFocus() const { return fontColorOnNotFocus_; }
    void setFontColorOnNotFocus(const QColor& c) {
        fontColorOnNotFocus_ = c;
        refreshColours();
    }

protected:
    void applyFocusColours() override;
    void applyNoFocusColours() override;
    // Always returns true, so Escape counts as used even when the text had not changed.
    bool escapePressed() override;

private:
    void refreshColours();
    QColor colorOnFocus_{Qt::white};
    // Default no-focus background: the silver named in the class comment.
    QColor colorOnNotFocus_{192, 192, 192};
    QColor fontColorOnFocus_{Qt::red};
    QColor fontColorOnNotFocus_{Qt::black};
};
