#pragma once
// Helpers of the giro GUI tests: a giro environment over a fixture, keys to the focused
// widget, and scripts that run when a modal dialog comes up.
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"
#include "FrmGiroContoFinanziario.h"
#include "GuiTest.h"

#include "foundation/Clock.h"
#include "store/Table.h"
#include "ui/SystemServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QtTest>
#include <functional>
#include <memory>

namespace giro_test {

using guitest::focused;
using guitest::focusName;
using guitest::key;
using guitest::overtype;
using guitest::type;

using guitest::whenModal;

// Number of rows of a table of an alias.
inline int rows(const char* alias, const char* table) {
    return Fixture::count(alias, table);
}

// The giro program's data module and entry window over a fresh installation.
struct Giro {
    Fixture fx;
    std::unique_ptr<TDmGiroContoFinanziario> dm;
    std::unique_ptr<TFrmGiroContoFinanziario> entry;

    explicit Giro(const QVariantMap& header = {}) {
        fx.loadReferenceData();
        if (!header.isEmpty())
            Fixture::setHeader(header);
        dm = std::make_unique<TDmGiroContoFinanziario>();
        entry = std::make_unique<TFrmGiroContoFinanziario>(dm.get());
        guitest::homeWindow() = entry->objectName();
        entry->show();
        entry->activateWindow();
        QApplication::setActiveWindow(entry.get());
    }
    ~Giro() {
        entry.reset();
        dm.reset();
    }
    // A cheque straight into the work table.
    static void addCheque(double euro, const QString& abi = QStringLiteral("3069"),
                          const QString& cab = QStringLiteral("01600")) {
        Fixture::addRow(QStringLiteral("LedoraLocale"), QStringLiteral("AssegniTmp"),
                        {{"ImportoEuro", euro},
                         {"ImportoLire", 0.0},
                         {"ABI", abi},
                         {"CAB", cab},
                         {"TipoPagamento", "B"},
                         {"NumeroAssegno", "0000000001"}});
    }
};

// Answers every real message box with OK as it comes up, noting its text.
struct BoxAnswerer {
    QStringList texts;
    guitest::ModalDriver driver{guitest::isA<QMessageBox>(),
                                [this](QWidget* w) {
                                    auto* box = static_cast<QMessageBox*>(w);
                                    texts << box->text();
                                    box->accept();
                                },
                                guitest::ModalDriver::Every};
    BoxAnswerer() {
        InstallSystemServices(); // the real boxes, as the programs have them
    }
};

} // namespace giro_test
