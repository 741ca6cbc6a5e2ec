/*
 * Builds a print preview that works from the keyboard alone: a row of buttons, a
 * QPrintPreviewWidget that asks for its pages through paintRequested, and a legend of keys
 * beneath. Each button and window-wide shortcut calls one of the navigation, zoom or print slots.
 * Every page move goes through goTo, which clamps to the page range and refreshes the "Pagina x di
 * n" label. The label is also refreshed whenever the preview changes. Printing opens the print
 * dialog on the same printer the preview was built with; once accepted, the preview is printed and
 * the dialog closes as Accepted.
 */
#include "PreviewDialog.h"

#include "FocusBack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

namespace report {

namespace {
// Each press of + or − scales the view up or down by this factor.
constexpr double kZoomStep = 1.25;
}

PreviewDialog::PreviewDialog(QPrinter* printer, QWidget* parent)
    : QDialog(parent), printer_(printer) {
    setObjectName(QStringLiteral("AnteprimaStampa"));
    setWindowTitle(QStringLiteral("Anteprima di stampa"));

    // The preview is built on the caller's printer, so what it shows and what printDocument sends
    // share one set of printer settings; FitInView shows a whole page at opening.
    view_ = new QPrintPreviewWidget(printer, this);
    view_->setObjectName(QStringLiteral("Anteprima"));
    view_->setZoomMode(QPrintPreviewWidget::FitInView);
    // The dialog re-emits the preview's request, so callers connect to the dialog and never need
    // the inner widget.
    connect(view_, &QPrintPreviewWidget::paintRequested, this, &PreviewDialog::paintRequested);
    // previewChanged also follows repaints that change the page count, so the label never shows a
    // stale total.
    connect(view_, &QPrintPreviewWidget::previewChanged, this, &PreviewDialog::showPageNumber);

    auto* buttons = new QHBoxLayout;
    printButton_ = addButton("btAnteprimaStampa", QStringLiteral("&Stampa"));
    buttons->addWidget(printButton_);
    buttons->addSpacing(12);
    // One row per button: object name, caption and slot. The buttons are created in table order
    // after the print button, which also gives their Tab order.
    const struct {
        const char* name;
        const char* text;
        void (PreviewDialog::*slot)();
    } commands[] = {
        {"btPrimaPagina", "Prima pagina", &PreviewDialog::firstPage},
        {"btPaginaPrecedente", "Pagina precedente", &PreviewDialog::previousPage},
        {"btPaginaSuccessiva", "Pagina successiva", &PreviewDialog::nextPage},
        {"btUltimaPagina", "Ultima pagina", &PreviewDialog::lastPage},
        {"btRiduci", "Riduci", &PreviewDialog::zoomOut},
        {"btIngrandisci", "Ingrandisci", &PreviewDialog::zoomIn},
        {"btPaginaIntera", "Pagina intera", &PreviewDialog::wholePage},
    };
    for (const auto& c : commands) {
        QPushButton* b = addButton(c.name, QString::fromUtf8(c.text));
        connect(b, &QPushButton::clicked, this, c.slot);
        buttons->addWidget(b);
    }
    // The print button is made before the table, so it is wired here rather than in the loop.
    connect(printButton_, &QPushButton::clicked, this, &PreviewDialog::printDocument);
    buttons->addStretch(1);
    pageLabel_ = new QLabel(this);
    pageLabel_->setObjectName(QStringLiteral("lbPagina"));
    buttons->addWidget(pageLabel_);
    buttons->addSpacing(12);
    // Close rejects, so exec() ends as Rejected, the same as Esc on a QDialog.
    QPushButton* close = addButton("btAnteprimaChiudi", QStringLiteral("&Chiudi"));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);

    // The legend sits below the preview with its own background and text colours set in the
    // palette, so it reads the same under any style.
    auto* keys = new QLabel(keysText(), this);
    keys->setObjectName(QStringLiteral("LegendaTasti"));
    keys->setAutoFillBackground(true);
    QPalette pal = keys->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 192));
    pal.setColor(QPalette::WindowText, Qt::black);
    keys->setPalette(pal);
    keys->setMargin(3);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(view_, 1);
    layout->addWidget(keys);

    // Keys of the whole window, whichever control has the focus.
    const struct {
        QList<QKeySequence> keys;
        void (PreviewDialog::*slot)();
    } shortcuts[] = {
        {{QKeySequence(Qt::Key_P), QKeySequence(Qt::CTRL | Qt::Key_P)},
         &PreviewDialog::printDocument},
        {{QKeySequence(Qt::Key_PageUp)}, &PreviewDialog::previousPage},
        {{QKeySequence(Qt::Key_PageDown)}, &PreviewDialog::nextPage},
        {{QKeySequence(Qt::Key_Home), QKeySequence(Qt::CTRL | Qt::Key_Home)},
         &PreviewDialog::firstPage},
        {{QKeySequence(Qt::Key_End), QKeySequence(Qt::CTRL | Qt::Key_End)},
         &PreviewDialog::lastPage},
        {{QKeySequence(Qt::Key_Plus), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus)},
         &PreviewDialog::zoomIn},
        {{QKeySequence(Qt::Key_Minus), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus)},
         &PreviewDialog::zoomOut},
    };
    // Each shortcut is parented to the dialog and keeps QShortcut's default window context, which
    // is what lets it fire whichever child holds the focus.
    for (const auto& s : shortcuts) {
        auto* shortcut = new QShortcut(this);
        shortcut->setKeys(s.keys);
        connect(shortcut, &QShortcut::activated, this, s.slot);
    }

    // As the default button, print answers Enter; taking the focus makes Tab start from it.
    printButton_->setDefault(true);
    printButton_->setFocus(Qt::OtherFocusReason);
    // Filled before the first show; it stays empty until the preview reports pages.
    showPageNumber();
}

PreviewDialog::~PreviewDialog() = default;

// The keys go to the preview as it opens, with or without a window manager.
void PreviewDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    activateWindow();
}

QString PreviewDialog::keysText() {
    return QStringLiteral("P o Ctrl+P: stampa    Pag\u2191/Pag\u2193: pagina precedente/successiva"
                          "    Inizio/Fine: prima/ultima pagina    + / \u2212: ingrandisce/riduce"
                          "    Tab: pulsante successivo    Esc: chiude");
}

// StrongFocus lets every button be reached both by Tab and by a click.
QPushButton* PreviewDialog::addButton(const char* name, const QString& text) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

int PreviewDialog::currentPage() const {
    return view_->currentPage();
}

int PreviewDialog::pageCount() const {
    return view_->pageCount();
}

// Clamps to 1..n, so with 5 pages, previousPage on page 1 asks for 0 and stays on 1, and nextPage
// on page 5 stays on 5. With no pages it does nothing.
void PreviewDialog::goTo(int page) {
    const int n = view_->pageCount();
    if (n <= 0)
        return;
    view_->setCurrentPage(std::clamp(page, 1, n));
    showPageNumber();
}

void PreviewDialog::firstPage() {
    goTo(1);
}

void PreviewDialog::previousPage() {
    goTo(view_->currentPage() - 1);
}

void PreviewDialog::nextPage() {
    goTo(view_->currentPage() + 1);
}

void PreviewDialog::lastPage() {
    goTo(view_->pageCount());
}

void PreviewDialog::zoomIn() {
    view_->zoomIn(kZoomStep);
}

void PreviewDialog::zoomOut() {
    view_->zoomOut(kZoomStep);
}

void PreviewDialog::wholePage() {
    view_->fitInView();
}

// For page 3 of 7 this shows "Pagina 3 di 7"; the label is blanked while there are no pages.
void PreviewDialog::showPageNumber() {
    const int n = view_->pageCount();
    pageLabel_->setText(n > 0 ? QStringLiteral("Pagina %1 di %2").arg(view_->currentPage()).arg(n)
                              : QString());
}

// The inner scope destroys the print dialog and restores the focus before the job runs. On
// acceptance the preview is printed on printer_ with the settings chosen in the dialog, and the
// preview closes as Accepted; on cancel it stays open.
void PreviewDialog::printDocument() {
    bool printed = false;
    {
        FocusBack back; // cancelled: the keys go on in the preview
        QPrintDialog dlg(printer_, this);
        dlg.setObjectName(QStringLiteral("DialogoStampa"));
        // the whole report is printed: no page range to choose
        dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
        printed = dlg.exec() == QDialog::Accepted;
    }
    if (printed) {
        view_->print();
        accept();
    }
}

} // namespace report
