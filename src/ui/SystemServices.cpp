/*
 * Connects the window layer to the foundation's services. Messages become modal QMessageBox
 * dialogs with Italian button texts, and each returns the user's choice. The printer list comes
 * from the print system's printer names and its default. A FocusReturn lives for the whole of each
 * box's exec(), and its destructor gives the keyboard back to the window and field that had it.
 * InstallSystemServices registers one function-static service object, so later calls register that
 * same instance again.
 */
#include "SystemServices.h"

#include "ScreenStyle.h"
#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>

namespace {

// Gives the keyboard back after a box: the window that was active is activated again and the
// field that had the focus gets it back (no window manager may do it for us).
class FocusReturn {
public:
    // Both are captured before the box exists, so they record the caller's window and field, not
    // the box. When no window is active but a widget has focus, that widget's top-level window is
    // used.
    FocusReturn() : window_(QApplication::activeWindow()), field_(QApplication::focusWidget()) {
        if (!window_ && field_)
            window_ = field_->window();
    }
    ~FocusReturn() {
        // The QPointer members become null if the window was destroyed while the box was open, and
        // a hidden window is left alone.
        if (!window_ || !window_->isVisible())
            return;
        window_->activateWindow();
        QApplication::setActiveWindow(window_);
        // The field is refocused only if it is still shown, enabled, inside the same window and
        // not already the focus widget.
        if (field_ && field_->isVisible() && field_->isEnabled() && field_->window() == window_ &&
            QApplication::focusWidget() != field_)
            field_->setFocus(Qt::ActiveWindowFocusReason);
    }

private:
    QPointer<QWidget> window_;
    QPointer<QWidget> field_;
};

// A narrow box would show its caption cut in the title bar ("Infor…zione"): the box is made
// at least as wide as the caption needs beside the window manager's icon and buttons.
void widenForCaption(QMessageBox& box, const QString& caption) {
    QFont bold = box.font();
    bold.setBold(true);
    // A bold caption 100 pixels wide asks for a spacer 260 wide.
    const int need = QFontMetrics(bold).horizontalAdvance(caption) + 160;
    // Only a grid layout is widened. The spacer has zero height and spans every column of a new
    // bottom row, so it adds width without adding visible height.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

class BoxService : public MessageService {
public:
    // Returns true for Yes or Ok, false for any other way of closing a two-button box, and always
    // true for the single-Ok box.
    bool show(MsgKind kind, const QString& caption, const QString& text) override {
        FocusReturn back;
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        switch (kind) {
        case MsgKind::Warning:
        case MsgKind::WarningOkCancel:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgKind::Information:
        // StartError gets the same information icon as Information.
        case MsgKind::StartError:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgKind::Question:
        case MsgKind::QuestionDefaultNo:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgKind::Plain:
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        if (kind == MsgKind::Question || kind == MsgKind::QuestionDefaultNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sì"));
            box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
            // Question makes Yes the default and QuestionDefaultNo makes No the default. Any
            // result other than Yes, such as Escape on a box with No, counts as no.
            box.setDefaultButton(kind == MsgKind::Question ? QMessageBox::Yes : QMessageBox::No);
            widenForCaption(box, caption);
            return box.exec() == QMessageBox::Yes;
        }
        if (kind == MsgKind::WarningOkCancel) {
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            // Only Cancel is relabelled; Ok keeps Qt's own text.
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Annulla"));
            box.setDefaultButton(QMessageBox::Ok);
            widenForCaption(box, caption);
            return box.exec() == QMessageBox::Ok;
        }
        box.setStandardButtons(QMessageBox::Ok);
        widenForCaption(box, caption);
        // The result is discarded because a plain box has only one answer.
        box.exec();
        return true;
    }
};

PrinterList systemPrinters() {
    // The name list and the default name are given in PrinterList's member order.
    return {QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()};
}

} // namespace

void InstallSystemServices() {
    // Being static, the service outlives every caller, so the pointer handed to setDefault stays
    // valid until the program exits.
    static BoxService boxes;
    ScreenStyle::showFocusFrames();
    MessageService::setDefault(&boxes);
    SetPrinterSource(&systemPrinters);
}
