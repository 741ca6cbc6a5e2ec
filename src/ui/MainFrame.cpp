/*
 * Builds the fixed 800 x 553 frame the screens share: header, body, bottom band with legend and
 * buttons, and status bar, stacked with no margins or spacing. The screen fills body() and adds
 * its buttons through addCommandButton. A one-second timer and showEvent keep the status clock
 * current, and showEvent also lays out the status panels and emits shown(). The title carries the
 * version caption from activation on: changeEvent sets it, and setDesignedTitle keeps it while the
 * window is active.
 */
#include "MainFrame.h"

#include "CommandButton.h"
#include "Help.h"
#include "ScreenStyle.h"
#include "StatusBar.h"
#include "VersionInfo.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// The flags give a fixed-size window with minimize and close buttons but no maximize button.
MainFrame::MainFrame(const QString& designedTitle, int helpTopic, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      designedTitle_(designedTitle), version_(BuildVersion()), helpTopic_(helpTopic) {
    setFixedSize(kWidth, kHeight);
    // placed by the program, not by the window manager (showEvent() places it again)
    move(0, 0);
    setWindowTitle(designedTitle_);
    ScreenStyle::showFocusFrames();
    setFont(ScreenStyle::font(13));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // header band
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("pnTitolo"));
    header->setFrameStyle(QFrame::Panel | QFrame::Raised);
    header->setLineWidth(2);
    header->setFixedHeight(kBandHeight);
    ScreenStyle::setBackground(header, ScreenStyle::headerColour());
    header_ = header;
    headerLabel_ = new QLabel(designedTitle.toUpper(), header);
    headerLabel_->setObjectName(QStringLiteral("lbTitolo"));
    ScreenStyle::styleBodyLabel(headerLabel_, 16);
    headerLabel_->setAlignment(Qt::AlignCenter);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(4, 2, 4, 2);
    hl->addWidget(headerLabel_);
    column->addWidget(header);

    // body: the screen places its fields on it
    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("Panel2"));
    ScreenStyle::setBackground(body_, ScreenStyle::bodyColour());
    // The body takes what the three bands leave: 553 - 2 * 41 - 24 = 447 pixels.
    body_->setFixedHeight(kHeight - 2 * kBandHeight - kStatusHeight);
    column->addWidget(body_);

    // bottom band: legend at the left, buttons at the right
    bottom_ = new QWidget(this);
    bottom_->setObjectName(QStringLiteral("Panel3"));
    bottom_->setFixedHeight(kBandHeight);
    ScreenStyle::setBackground(bottom_, ScreenStyle::bottomColour());
    auto* bl = new QHBoxLayout(bottom_);
    bl->setContentsMargins(6, 5, 6, 5);
    legend_ = new QLabel(QStringLiteral("Legenda"), bottom_);
    legend_->setObjectName(QStringLiteral("Legenda"));
    ScreenStyle::styleLegend(legend_);
    legend_->setAlignment(Qt::AlignCenter);
    legend_->setMinimumWidth(440);
    bl->addWidget(legend_);
    // The stretch pushes the button row to the right edge whatever the legend's width.
    bl->addStretch(1);
    buttons_ = new QHBoxLayout;
    buttons_->setSpacing(6);
    bl->addLayout(buttons_);
    exit_ = new CommandButton(QStringLiteral("&Uscita"), bottom_);
    exit_->setObjectName(QStringLiteral("btUscita"));
    exit_->setFixedSize(90, 29);
    // Uscita closes the frame; Alt+U reaches it through the "&" mnemonic.
    connect(exit_, &QPushButton::clicked, this, &QWidget::close);
    buttons_->addWidget(exit_);
    column->addWidget(bottom_);

    // status bar
    status_ = new StatusBar(this, kWidth);
    column->addWidget(status_);
    // The lambda reads helpTopic_ when clicked, so the topic is the one the frame holds at that
    // moment.
    connect(status_, &StatusBar::helpRequested, this, [this] { Help::openTopic(helpTopic_); });

    clock_ = new QTimer(this);
    clock_->setObjectName(QStringLiteral("Timer1"));
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, [this] { ShowStatusClock(*status_); });
    clock_->start();
    // Shown once at once so the clock is filled before the first one-second tick.
    ShowStatusClock(*status_);
}

void MainFrame::setDesignedTitle(const QString& title) {
    designedTitle_ = title;
    // When the frame is not active the plain title is set; the next activation adds the version
    // through changeEvent.
    setWindowTitle(isActiveWindow() ? VersionCaption(designedTitle_, version_) : designedTitle_);
}

void MainFrame::setVersion(const QString& version) {
    // The title is not refreshed here; the new version shows at the next activation or
    // setDesignedTitle while active.
    version_ = version;
}

void MainFrame::setHeaderText(const QString& text) {
    headerLabel_->setText(text.toUpper());
}

void MainFrame::setLegend(const QString& text) {
    // the box is wider than its text: the text keeps clear of the box's sides
    legend_->setMinimumWidth(qMax(440, legend_->fontMetrics().horizontalAdvance(text) + 28));
    legend_->setText(text);
}

void MainFrame::addCommandButton(CommandButton* button) {
    button->setParent(bottom_);
    // Each button goes just before Uscita, so adding A then B gives A, B, Uscita.
    buttons_->insertWidget(buttons_->indexOf(exit_), button);
}

void MainFrame::setAgencyText(const QString& text) {
    status_->setPanelText(0, text);
}
void MainFrame::setDeskText(const QString& text) {
    status_->setPanelText(1, text);
}

void MainFrame::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The frame at the screen's top left corner: under a window manager the title bar stays in
    // sight, without one the header band starts on the screen's first line.
    move(0, 0);
    // Panel widths are laid out here because the status bar has its real size only once the window
    // is shown.
    LayoutStatusPanels(*status_);
    ShowStatusClock(*status_);
    emit shown();
}

void MainFrame::changeEvent(QEvent* e) {
    // Only gaining activation sets the caption; losing it leaves the title as it is.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        setWindowTitle(VersionCaption(designedTitle_, version_));
    QWidget::changeEvent(e);
}
