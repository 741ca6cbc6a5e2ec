#pragma once
#include <QDialog>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;

namespace report {

// The print preview, used from the keyboard alone: P or Ctrl+P prints (through the print
// dialog, on the printer the preview was set up with), PgUp/PgDn turn the pages, Home and End
// go to the first and last page, + and − zoom, Esc closes. Every command is also a button that
// Tab reaches, and a line of the window names the keys. The pages are painted by whoever
// answers paintRequested.
class PreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit PreviewDialog(QPrinter* printer, QWidget* parent = nullptr);
    ~PreviewDialog() override;

    QPrintPreviewWidget* view() const { return view_; }
    int currentPage() const;
    int pageCount() const;

    void printDocument(); // the print dialog, then the job; the preview closes when printed
    void firstPage();
    void previousPage();
    void nextPage();
    void lastPage();
    void zoomIn();
    void zoomOut();
    void wholePage();

    // The line that names the keys.
    static QString keysText();

signals:
    void paintRequested(QPrinter* printer);

protected:
    void showEvent(QShowEvent* e) override;

private:
    void goTo(int page);
    void showPageNumber();
    QPushButton* addButton(const char* name, const QString& text);

    QPrinter* printer_;
    QPrintPreviewWidget* view_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QPushButton* printButton_ = nullptr;
};

} // namespace report
