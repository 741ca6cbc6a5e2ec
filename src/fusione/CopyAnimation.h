#pragma once
#include <QWidget>

class QTimer;

// The copying-files animation of the merge window: a sheet flies from one folder to the other
// while the animation runs; stopped, it shows the two folders still.
class CopyAnimation : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 272;
    static constexpr int kHeight = 60;

    explicit CopyAnimation(QWidget* parent = nullptr);
    void start();
    void stop();
    bool running() const;
    int frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QTimer* timer_;
    int frame_ = 0;
};
