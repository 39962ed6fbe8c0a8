// Closing every window of the program a test left open. A window deleted
// takes the windows it owns with it, so the list of top-level windows taken
// before the first delete may already hold deleted ones: each is checked
// again, through a guarded pointer, before it is deleted.
#pragma once

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace vn::test {

inline void delete_program_windows() {
    QList<QPointer<QWidget>> open;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().startsWith(QLatin1String("VN")))
            open.append(w);
    }
    for (const QPointer<QWidget>& w : open)
        delete w.data();
}

}  // namespace vn::test
