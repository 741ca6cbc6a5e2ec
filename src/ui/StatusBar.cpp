/*
 * Draws a fixed-height bar split into side-by-side panels, each with its own text, width,
 * alignment and raised or sunken bevel. Mouse activity over the right-hand help area changes the
 * cursor and can emit helpRequested. The setters change one panel and schedule a repaint.
 * paintEvent finds each panel's rectangle through panelRect, which adds up the widths of the
 * panels before it. The free functions build panel 2's clock text and size panels 0 to 2.
 * LayoutStatusPanels measures whatever panels 0 and 1 hold when it runs, so their texts must be
 * set first.
 */
#include "StatusBar.h"

#include "ScreenStyle.h"
#include "foundation/Clock.h"
#include "foundation/NemboLib.h"

#include <QCursor>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

StatusBar::StatusBar(QWidget* parent, int designedWidth) : QWidget(parent) {
    setObjectName(QStringLiteral("BarraDiStato"));
    setFont(ScreenStyle::font(12, true));
    setFixedHeight(24);
    resize(designedWidth, 24);
    // Without mouse tracking, mouseMoveEvent would arrive only while a button is held, so the help
    // cursor would not appear on a plain hover.
    setMouseTracking(true);
    // Only panel 3 is raised and centred; the others keep Panel's default left, vertically centred
    // alignment.
    panels_ = {Panel{{}, 30}, Panel{{}, 30}, Panel{{}, 700},
               Panel{QStringLiteral("Aiuto"), 50, Qt::AlignCenter, true}};
    // With the default 800 and panel 3 at 50, helpEdge_ is 750, and it stays 750 whatever width
    // the bar has later.
    helpEdge_ = designedWidth - panels_[3].width;
}

// The index is not checked, so i must lie in 0..panelCount()-1. Identical text returns before
// update(), so repeating the same string costs no repaint.
void StatusBar::setPanelText(int i, const QString& text) {
    if (panels_[i].text == text)
        return;
    panels_[i].text = text;
    update();
}

// Unlike setPanelText, this repaints even when the width is unchanged.
void StatusBar::setPanelWidth(int i, int width) {
    panels_[i].width = width;
    update();
}

void StatusBar::setPanelAlignment(int i, Qt::Alignment a) {
    panels_[i].alignment = a;
    update();
}

QRect StatusBar::panelRect(int i) const {
    int x = 0;
    // x is the sum of the earlier panels' widths; with the constructor's widths, panel 2 starts at
    // 30 + 30 = 60.
    for (int k = 0; k < i; ++k)
        x += panels_[k].width;
    // the last panel runs to the bar's right edge
    const int w = i == panelCount() - 1 ? qMax(panels_[i].width, width() - x) : panels_[i].width;
    // On a bar 900 wide, panel 3 starts at 760 and is max(50, 140) = 140 wide. Every other panel
    // keeps its own width.
    return QRect(x, 0, w, height());
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The whole background is filled first, so the gaps left by each bevel's inset show the window
    // colour.
    p.fillRect(rect(), palette().color(QPalette::Window));
    for (int i = 0; i < panelCount(); ++i) {
        // The 1/2/-2/-2 inset keeps neighbouring bevels from touching.
        const QRect r = panelRect(i).adjusted(1, 2, -2, -2);
        const QColor light = palette().color(QPalette::Light),
                     dark = palette().color(QPalette::Dark);
        // A raised panel is light on its top and left edges and dark on its bottom and right; a
        // sunken panel is the reverse.
        const QColor topLeft = panels_[i].raised ? light : dark;
        const QColor bottomRight = panels_[i].raised ? dark : light;
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
        p.setPen(palette().color(QPalette::WindowText));
        // The text sits 2 pixels further in on each side than the bevel.
        p.drawText(r.adjusted(2, 0, -2, 0), int(panels_[i].alignment), panels_[i].text);
    }
}

bool StatusBar::inHelpArea(const QPoint& p) const {
    // Both ends are inclusive and the point is in widget coordinates, so x equal to width() still
    // counts.
    return p.x() >= helpEdge_ && p.y() >= 0 && p.x() <= width() && p.y() <= height();
}

void StatusBar::mouseMoveEvent(QMouseEvent* e) {
    if (inHelpArea(e->position().toPoint()))
        setCursor(Qt::WhatsThisCursor);
    else
        unsetCursor();
    // The event is passed on so the base class handling still runs after the cursor choice.
    QWidget::mouseMoveEvent(e);
}

void StatusBar::leaveEvent(QEvent* e) {
    // No move event arrives once the pointer has left, so the help cursor would otherwise stay
    // set.
    unsetCursor();
    QWidget::leaveEvent(e);
}

void StatusBar::mouseReleaseEvent(QMouseEvent* e) {
    // Only the release position is tested, so a left press made elsewhere and released over the
    // help area also emits.
    if (e->button() == Qt::LeftButton && inHelpArea(e->position().toPoint()))
        emit helpRequested();
    QWidget::mouseReleaseEvent(e);
}

QString StatusClockText(const QDateTime& moment) {
    QString s = LongDate(moment.date()) + QStringLiteral(" ... ") +
                moment.time().toString(QStringLiteral("HH.mm.ss"));
    // Raises only a to z at the start of the text or after a blank: "abc def" becomes "Abc Def",
    // accented letters stay as they are, and the HH.mm.ss digits are unaffected.
    for (int i = 0; i < s.size(); ++i) {
        if ((i == 0 || s.at(i - 1) == QLatin1Char(' ')) && s.at(i) >= QLatin1Char('a') &&
            s.at(i) <= QLatin1Char('z'))
            s[i] = s.at(i).toUpper();
    }
    return s;
}

void ShowStatusClock(StatusBar& bar) {
    bar.setPanelText(2, QLatin1Char(' ') + StatusClockText(Clock::now()));
}

void LayoutStatusPanels(StatusBar& bar) {
    const QFontMetrics fm(bar.font());
    for (int i = 0; i < 2; ++i) {
        // Panels only grow: text 40 wide in a panel of 30 makes it 75, while the same text in a
        // panel of 80 leaves it at 80.
        const int w = fm.horizontalAdvance(bar.panelText(i));
        if (bar.panelWidth(i) < w)
            bar.setPanelWidth(i, w + 35);
        bar.setPanelAlignment(i, Qt::AlignCenter);
    }
    // Panel 2 takes the rest of the live width: 800 - 75 - 30 - 50 = 645.
    bar.setPanelWidth(2, bar.width() - bar.panelWidth(0) - bar.panelWidth(1) - bar.panelWidth(3));
}
