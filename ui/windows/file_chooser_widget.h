#pragma once

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class QFileDialog;
class QIODevice;

namespace tamborel::ui {

// What a file dialog asks for: a file to open or a name to save under.
struct FileChoice {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString objectName;
    QString title;
    // The folder to start in; for a save, the folder with the name offered.
    QString start;
    // "Sesiones de Tamborel (*.tamborel)", ...; the first one is chosen at first.
    QStringList filters;
    // A name typed without an extension gets this one; with suffixFromType, the one of the
    // type chosen in the dialog instead (none for a type of "*").
    QString defaultSuffix;
    bool suffixFromType = false;
};

// Where the dialog of another process goes: above the X window `window` (0 for none),
// centred on `over` (that window's inside, on the screen) as a dialog of this process is,
// which allows for the window manager's frame around this process's windows (`frame`).
struct DialogPlace {
    quintptr window = 0;
    QRect over;
    QSize frame;
};

// The choice as the dialog's own process reads it (one line of JSON), with its place;
// false when the text holds no choice.
QByteArray encodeChoice(const FileChoice& choice, const DialogPlace& place);
bool decodeChoice(const QByteArray& text, FileChoice& choice, DialogPlace& place);

// The dialog for the choice: title, start, types, the save mode and its extension. The
// save mode asks before a file is replaced.
std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileChoice& choice);

// The chosen file, or an empty text when the musician cancels, from a dialog in this
// process, modal over `parent`.
QString chooseHere(QWidget* parent, const FileChoice& choice);

// While it lives, the program's windows take no input from the musician (keys, the mouse,
// shortcuts, a close from the window manager), as when a modal dialog is open over them;
// timers and the sound go on.
class InputBlock : public QObject {
  public:
    InputBlock();
    ~InputBlock() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The file dialogs run in a short-lived process of their own, the program started again
// with kChooserArgument, so that what a dialog loads (the sorting of names in the
// desktop's language, the file types, its threads) goes away with it. That process shows
// the same dialog in the same words, above the frame; the frame takes no input meanwhile.
// Where that process cannot start or gives no answer, the dialog opens in this process.
inline constexpr char kChooserArgument[] = "--dialogo-de-archivo";

class FileChooser {
  public:
    // The chooser whose dialogs run in `program`, which is this program and reads
    // kChooserArgument; with no program, and where windows are not on X (nothing keeps
    // another process's window above the frame there), they stay in this process.
    static FileChooser runningIn(const QString& program);

    // The program and the arguments before the request; an empty program: in this process.
    QString program;
    QStringList arguments;

    QString choose(QWidget* parent, const FileChoice& choice) const;
    // The dialog's own process alone; `answered` is false when it did not start or ended
    // without an answer.
    QString chooseInProcess(QWidget* parent, const FileChoice& choice, bool& answered) const;
};

// The dialog's own process: shows the dialog for `request` (encodeChoice's text) and
// writes the chosen file (empty when cancelled) to `out` as encodeAnswer's text. The
// dialog closes, as cancelled, when the file descriptor `watched` ends (the standard input
// the program that asked holds open: it went away); -1 watches nothing. 0 when it
// answered, 2 for a request it cannot read.
int runFileChooser(const QByteArray& request, QIODevice& out, int watched);

// The answer's text, and the file it names: false when the text is no answer.
QByteArray encodeAnswer(const QString& chosen);
bool decodeAnswer(const QByteArray& text, QString& chosen);

}  // namespace tamborel::ui
