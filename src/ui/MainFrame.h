#pragma once
#include <QWidget>

class QLabel;
class QTimer;
class QHBoxLayout;
class CommandButton;
class StatusBar;

// The main window of giroconto, stampacolonne and chiusura: client area 800 x 553, fixed, its
// frame placed at the screen's top left corner (title bar in sight). Top to bottom: header band
// (41, the title in upper case, yellow bold 16 px), body (the screen's own fields), bottom band
// (41, the "Legenda" box at the left, the command buttons at the right ending with "&Uscita"),
// status bar (24, four panels, clock every second, "Aiuto" opening the program's help topic). On
// every activation the title becomes VersionCaption(designed title).
class MainFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 553;
    static constexpr int kBandHeight = 41;
    static constexpr int kStatusHeight = 24;

    MainFrame(const QString& designedTitle, int helpTopic, QWidget* parent = nullptr);

    QString designedTitle() const { return designedTitle_; }
    void setDesignedTitle(const QString& title);
    void setVersion(const QString& version); // default: the build's version
    int helpTopic() const { return helpTopic_; }

    QWidget* header() const { return header_; }
    QLabel* headerLabel() const { return headerLabel_; }
    void setHeaderText(const QString& text); // shown in upper case
    QWidget* body() const { return body_; }
    QWidget* bottom() const { return bottom_; }
    QLabel* legend() const { return legend_; }
    void setLegend(const QString& text);
    StatusBar* statusBar() const { return status_; }
    CommandButton* exitButton() const { return exit_; }
    // Adds a command button at the left of the ones already there ("&Uscita" stays last).
    void addCommandButton(CommandButton* button);

    // Panels 0 and 1 (agency, cash desk); laid out when the window is shown.
    void setAgencyText(const QString& text);
    void setDeskText(const QString& text);

    QTimer* clockTimer() const { return clock_; }

signals:
    void shown();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    QString designedTitle_;
    QString version_;
    int helpTopic_;
    QWidget* header_;
    QLabel* headerLabel_;
    QWidget* body_;
    QWidget* bottom_;
    QLabel* legend_;
    QHBoxLayout* buttons_;
    CommandButton* exit_;
    StatusBar* status_;
    QTimer* clock_;
};
