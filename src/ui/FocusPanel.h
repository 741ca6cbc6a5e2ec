#pragma once
#include <QFrame>
#include <functional>

class QLabel;

// A raised panel with a caption that is a tab stop, takes the focus on a left click and
// raises enter, exit, click and key events like an edit field.
class TFocusPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(int Tag READ tag WRITE setTag)
public:
    explicit TFocusPanel(const QString& caption = {}, QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& text);
    QLabel* captionLabel() const { return label_; }
    void setColour(const QColor& background);
    QColor colour() const;
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }

    // The screen's key handler; returning true consumes the key.
    std::function<bool(QKeyEvent*)> OnKeyDown;

signals:
    void entered();
    void exited();
    void clicked();
    void keyPressed(int key);

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    QLabel* label_;
    int tag_ = 0;
};
