#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/random.h"

// Services the window logic needs from the outside world, behind small interfaces so that
// tests can stand in for the musician (their stand-ins are in testing/test_services.h): message
// boxes, opening a file; random numbers are model/random.h.
namespace tamborel {

inline const std::string kProgramTitle = "Caja de Ritmos Virtual Tamborel";

// SaveDiscardCancel: "Guardar", "No guardar" and "Cancelar".
enum class Buttons { Ok, YesNo, SaveDiscardCancel };
enum class Icon { None, Critical, Exclamation, Information };
enum class Answer { Ok, Yes, No, Save, Discard, Cancel };

struct MessageBox {
    std::string text;
    Buttons buttons = Buttons::Ok;
    Icon icon = Icon::None;
    std::string title = kProgramTitle;
    bool operator==(const MessageBox&) const = default;
};

// A long job's progress shown to the musician, with a way to cancel it.
class Progress {
  public:
    virtual ~Progress() = default;
    // How far the job has come, 0 to 1. Returns false once the musician has cancelled.
    virtual bool advance(double done) = 0;
};

// What a save dialog offers: its title, the folder and name it starts with, and the file
// types, each as "Name (*.ext)", the first one chosen at first.
struct SaveRequest {
    std::string title;
    std::string folder;
    std::string name;
    std::vector<std::string> filters;
};

// Shows a message box and returns the answer; the other dialogs the window logic opens.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    virtual Answer show(const MessageBox& box) = 0;
    // A save dialog: the chosen path, empty when the musician cancels.
    virtual std::string saveFile(const SaveRequest& request) {
        (void)request;
        return {};
    }
    // Asks for a whole number from lo to hi; false when the musician cancels.
    virtual bool askWhole(const std::string& title, const std::string& label, int& value, int lo,
                          int hi) {
        (void)title;
        (void)label;
        (void)value;
        (void)lo;
        (void)hi;
        return false;
    }
    // A list to pick one entry from, `current` picked at first: the entry's index, -1 when
    // the musician cancels.
    virtual int chooseItem(const std::string& title, const std::string& label,
                           const std::vector<std::string>& items, int current) {
        (void)title;
        (void)label;
        (void)items;
        (void)current;
        return -1;
    }
    // An open dialog: the chosen path, empty when the musician cancels.
    virtual std::string openFile(const std::string& title, const std::string& folder,
                                 const std::vector<std::string>& filters) {
        (void)title;
        (void)folder;
        (void)filters;
        return {};
    }
    // A progress window with a bar and "Cancelar", shown while the returned object lives.
    virtual std::unique_ptr<Progress> progress(const std::string& title, const std::string& text);
};

// Opens a file in the desktop's program for it (the text editor for a text file).
class FileOpener {
  public:
    virtual ~FileOpener() = default;
    // Returns false when nothing could open it.
    virtual bool open(const std::string& path) = 0;
};

}  // namespace tamborel
