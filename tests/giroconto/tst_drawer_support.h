#pragma once
// Helpers of the giro GUI tests: a giro environment over a fixture, keys to the focused
// widget, and scripts that run when a modal dialog comes up.
#include "DmGiroContoFinanziario.h"
#include "Fixture.h"
#include "FrmGiroContoFinanziario.h"

#include "foundation/Clock.h"
#include "store/Table.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

namespace giro_test {

// The focused widget. Offscreen, a window whose modal child closed is not activated again
// by a window manager: the test does it, as the user's click would.
inline QWidget* focused() {
    if (!QApplication::focusWidget()) {
        QWidget* top = QApplication::activeModalWidget();
        if (!top)
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == QLatin1String("FrmGiroContoFinanziario"))
                    top = w;
        if (top)
            QApplication::setActiveWindow(top);
    }
    return QApplication::focusWidget();
}
inline QString focusName() { return focused() ? focused()->objectName() : QStringLiteral("<none>"); }

inline void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    QTest::keyClick(w, Qt::Key(k), m);
}

inline void type(const QString& text) {
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    QTest::keyClicks(w, text);
}

// Selects the focused box's text and types over it.
inline void overtype(const QString& text) {
    QWidget* w = focused();
    QVERIFY2(w, "no widget has the focus");
    QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(w, Qt::Key_Backspace);
    QTest::keyClicks(focused(), text);
}

// Runs script(dialog) once the active modal widget has the given objectName. The timer
// polls the event loop that the modal dialog runs.
inline void whenModal(const QString& name, std::function<void(QWidget*)> script) {
    auto* t = new QTimer;
    t->setInterval(10);
    QObject::connect(t, &QTimer::timeout, t, [t, name, script] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || w->objectName() != name || !w->isVisible())
            return;
        t->stop();
        t->deleteLater();
        QApplication::setActiveWindow(w);
        QPointer<QWidget> guard(w);
        script(w);
        // a failed check leaves the script early: the dialog must not stay open
        if (guard && guard->isVisible())
            if (auto* d = qobject_cast<QDialog*>(guard.data()))
                d->done(QDialog::Rejected);
    });
    t->start();
}

// Number of rows of a table of an alias.
inline int rows(const char* alias, const char* table) { return Fixture::count(alias, table); }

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
                        {{"ImportoEuro", euro}, {"ImportoLire", 0.0}, {"ABI", abi}, {"CAB", cab},
                         {"TipoPagamento", "B"}, {"NumeroAssegno", "0000000001"}});
    }
};

} // namespace giro_test
