#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

namespace bench {

// Runs the event loop until `done` holds or `ms` have passed, looking every `every` ms.
template <typename F>
bool spin(F&& done, int ms, int every = 50) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (done() || t.elapsed() > ms) loop.quit();
    });
    look.start(every);
    if (!done()) loop.exec();
    return done();
}

}  // namespace bench
