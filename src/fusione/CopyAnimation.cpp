/*
 * Draws two folders and, while its timer runs, a sheet flying between them. The timer advances a
 * frame counter every 50 ms and repaints, and paintEvent derives the sheet's position from that
 * counter. start() and stop() both reset the counter, so each run begins at the left folder.
 */
#include "CopyAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

constexpr int kFrames = 24;
constexpr int kFrameMs = 50;

void paintFolder(QPainter& p, const QRectF& r) {
    const QColor edge(128, 96, 0);
    QPainterPath tab;
    tab.addRoundedRect(QRectF(r.left(), r.top(), r.width() * 0.45, r.height() * 0.3), 2, 2);
    p.setPen(QPen(edge, 1));
    p.setBrush(QColor(230, 190, 60));
    p.drawPath(tab);
    p.setBrush(QColor(255, 215, 90));
    p.drawRoundedRect(QRectF(r.left(), r.top() + r.height() * 0.18, r.width(), r.height() * 0.82),
                      2, 2);
}

void paintSheet(QPainter& p, const QPointF& centre) {
    const QRectF r(centre.x() - 9, centre.y() - 12, 18, 24);
    p.setPen(QPen(QColor(64, 64, 64), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(0, 0, 160), 1));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(r.left() + 3, r.top() + 5 + i * 4.5),
                   QPointF(r.right() - 3, r.top() + 5 + i * 4.5));
}

} // namespace

CopyAnimation::CopyAnimation(QWidget* parent) : QWidget(parent), timer_(new QTimer(this)) {
    setFixedSize(kWidth, kHeight);
    timer_->setInterval(kFrameMs);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Wraps after 24 frames, so the flight repeats every 1.2 s (24 × 50 ms).
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void CopyAnimation::start() {
    frame_ = 0;
    timer_->start();
    update();
}

void CopyAnimation::stop() {
    timer_->stop();
    frame_ = 0;
    update();
}

bool CopyAnimation::running() const {
    return timer_->isActive();
}

void CopyAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The right folder is anchored 72 px from the right edge; at the fixed width of 272 it starts
    // at x = 200.
    const QRectF left(16, 18, 56, 38), right(width() - 72, 18, 56, 38);
    paintFolder(p, left);
    paintFolder(p, right);
    if (!running())
        return;
    // the sheet leaves the left folder and drops into the right one along an arc
    const double t = double(frame_) / (kFrames - 1);
    const double x0 = left.center().x(), x1 = right.center().x();
    const double x = x0 + (x1 - x0) * t;
    // The arc peaks mid-flight: at t = 0.5, sin(π/2) = 1 lifts the sheet 20 px above its starting
    // height.
    const double y = left.top() + 8 - std::sin(t * M_PI) * 20;
    paintSheet(p, QPointF(x, y));
}
