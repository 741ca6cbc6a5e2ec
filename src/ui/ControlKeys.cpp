/*
 * Finds the control's nearest ancestor that is a ControlKeyRouter, looking no further than the
 * control's own window; null otherwise.
 */
#include "ControlKeys.h"

#include <QWidget>

ControlKeyRouter* ControlKeyRouter::of(const QWidget* control) {
    for (QObject* p = control ? control->parent() : nullptr; p; p = p->parent()) {
        if (auto* router = dynamic_cast<ControlKeyRouter*>(p))
            return router;
        if (auto* pw = qobject_cast<QWidget*>(p); pw && pw->isWindow())
            break;
    }
    return nullptr;
}
