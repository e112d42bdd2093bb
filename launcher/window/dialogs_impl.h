// The template part of dialogs.h.
#pragma once

#include <QEventLoop>
#include <QMetaObject>

namespace tvx::rizuzi {

// Turns a blocking job into a modal wait: reports and the final quit come back as queued events,
// so widgets are touched only in the window thread.
template <class R>
R with_progress(QWidget* parent, const std::function<R(const Progress&)>& work) {
    ProgressWindow window(parent);
    window.show();
    QEventLoop loop;
    std::optional<R> result;
    std::thread worker([&] {
        result.emplace(work([&window](int percent) {
            QMetaObject::invokeMethod(
                &window, [&window, percent] { window.set_percent(percent); }, Qt::QueuedConnection);
        }));
        // Being queued, a quit sent before exec() starts still waits for the loop.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return std::move(*result);
}

}  // namespace tvx::rizuzi
