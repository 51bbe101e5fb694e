#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame_widget.h"
#include "testing/recording_output.h"
#include "testing/test_services.h"
#include "ui/desk/mesa.h"
#include "ui/windows/app.h"
#include "ui/windows/mdiform.h"

namespace bench {

// The program with its frame, its line windows and the desk on the offscreen platform, as
// a musician has them, and a song whose three lists hold `rows` rows of pattern 1.
struct DeskOnScreen {
    explicit DeskOnScreen(int rows)
        : app(tamborel::AppServices{dialogs, random, opener,
                                    [] { return std::make_unique<tamborel::RecordingOutput>(); },
                                    (QCoreApplication::applicationDirPath() + "/..").toStdString(),
                                    TAMBOREL_SOURCE_DATA}),
          frame(app),
          desk(app.mesa()) {
        app.quit = [] {};
        app.mdi().Load();
        frame.showMaximized();
        desk.Show();
        auto quiet = desk.edits.quiet();
        for (auto& list : desk.List1)
            list.setItems(std::vector<std::string>(static_cast<size_t>(rows), "1"));
    }

    tamborel::RecordingDialogs dialogs;
    tamborel::SequenceRandom random;
    tamborel::RecordingFileOpener opener;
    tamborel::App app;
    tamborel::ui::MainFrame frame;
    tamborel::Mesa& desk;
};

}  // namespace bench
