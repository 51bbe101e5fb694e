#pragma once

#include <QAction>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include "app/main_frame_widget.h"
#include "fixture.h"
#include "ui/windows/mdiform.h"

// The program after start-up: the frame on screen at a given size, then its loading steps,
// with an empty program folder (so the General MIDI list fills the program lists).
struct StartedFrame {
    QTemporaryDir dir;
    Fixture f{dir.path().toStdString()};
    tamborel::App& app = *f.app;
    tamborel::ui::MainFrame frame{*f.app};
    explicit StartedFrame(QSize size = {1100, 860}, bool active = false) {
        frame.resize(size);
        frame.show();
        if (active) {
            frame.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&frame));
        } else {
            QVERIFY(QTest::qWaitForWindowExposed(&frame));
        }
        app.mdi().Load();
    }
    QMdiSubWindow* sub(const tamborel::WindowState& s) { return frame.subWindow(s); }
    QAction* action(const QString& name) {
        QAction* a = frame.findChild<QAction*>(name);
        if (!a) qWarning("no menu entry %s", qPrintable(name));
        return a;
    }
    void trigger(const QString& name) {
        if (QAction* a = action(name)) a->trigger();
    }
};
