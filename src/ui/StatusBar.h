#pragma once
#include "VersionCaption.h"

#include <QDateTime>
#include <QVector>
#include <QWidget>

// The four-panel status bar of the main windows: 0 agency, 1 cash desk and working date,
// 2 clock, 3 "Aiuto" (raised, centred). Over the help area the pointer becomes the help
// pointer; releasing the left button there emits helpRequested(). The help area runs from
// the bar's width less panel 3's width, as measured when the bar was created, to the right.
class StatusBar : public QWidget {
    Q_OBJECT
public:
    struct Panel {
        QString text;
        int width = 50;
        Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
        bool raised = false;
    };

    explicit StatusBar(QWidget* parent = nullptr, int designedWidth = 800);

    int panelCount() const { return int(panels_.size()); }
    QString panelText(int i) const { return panels_[i].text; }
    void setPanelText(int i, const QString& text);
    int panelWidth(int i) const { return panels_[i].width; }
    void setPanelWidth(int i, int width);
    Qt::Alignment panelAlignment(int i) const { return panels_[i].alignment; }
    void setPanelAlignment(int i, Qt::Alignment a);
    QRect panelRect(int i) const;
    int helpEdge() const { return helpEdge_; }

signals:
    void helpRequested();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    bool inHelpArea(const QPoint& p) const;
    QVector<Panel> panels_;
    int helpEdge_;
};

// The clock text: long date, " ... ", hh.mm.ss; the first letter and every letter after a
// blank in upper case (a to z only).
QString StatusClockText(const QDateTime& moment);
// Panel 2 := " " + the clock text of now.
void ShowStatusClock(StatusBar& bar);
// Panels 0 and 1 widened to their texts (+35) and centred, panel 2 takes what is left.
void LayoutStatusPanels(StatusBar& bar);
