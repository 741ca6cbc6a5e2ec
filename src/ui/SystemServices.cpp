#include "SystemServices.h"

#include "foundation/MessageService.h"
#include "foundation/NemboLib.h"

#include <QMessageBox>
#include <QPrinterInfo>
#include <QPushButton>

namespace {

class BoxService : public MessageService {
public:
    bool show(MsgKind kind, const QString& caption, const QString& text) override {
        QMessageBox box;
        box.setWindowTitle(caption);
        box.setText(text);
        switch (kind) {
        case MsgKind::Warning:
        case MsgKind::WarningOkCancel:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgKind::Information:
        case MsgKind::StartError:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgKind::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgKind::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgKind::Plain:
            box.setIcon(QMessageBox::NoIcon);
            break;
        }
        if (kind == MsgKind::Question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QStringLiteral("&Sì"));
            box.button(QMessageBox::No)->setText(QStringLiteral("&No"));
            box.setDefaultButton(QMessageBox::Yes);
            return box.exec() == QMessageBox::Yes;
        }
        if (kind == MsgKind::WarningOkCancel) {
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.button(QMessageBox::Cancel)->setText(QStringLiteral("&Annulla"));
            box.setDefaultButton(QMessageBox::Ok);
            return box.exec() == QMessageBox::Ok;
        }
        box.setStandardButtons(QMessageBox::Ok);
        box.exec();
        return true;
    }
};

PrinterList systemPrinters() {
    return {QPrinterInfo::availablePrinterNames(), QPrinterInfo::defaultPrinterName()};
}

} // namespace

void InstallSystemServices() {
    static BoxService boxes;
    MessageService::setDefault(&boxes);
    SetPrinterSource(&systemPrinters);
}
