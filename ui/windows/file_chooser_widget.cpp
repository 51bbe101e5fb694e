#include "ui/windows/file_chooser_widget.h"

#include <unistd.h>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>

namespace tamborel::ui {

namespace {

// Where a name typed without an extension gets the one of the type chosen: "*.mid" of
// "Archivos MIDI (*.mid)", none for "Todos los archivos (*)".
QString suffixOf(const QString& filter) {
    const qsizetype star = filter.indexOf(QStringLiteral("*."));
    return star < 0 ? QString() : filter.mid(star + 2).chopped(1);
}

bool onX() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// The window manager's frame as a dialog of this process allows for it when it centres
// itself: the widest and tallest of the shown windows' frames, or 10 by 40 where they
// give none or one out of reason.
QSize windowFrame() {
    int w = 0, h = 0;
    for (const QWidget* t : QApplication::topLevelWidgets())
        if (t->isVisible()) {
            w = std::max(w, t->geometry().x() - t->pos().x());
            h = std::max(h, t->geometry().y() - t->pos().y());
        }
    if (w == 0 || h == 0 || w >= 10 || h >= 40) return {10, 40};
    return {w, h};
}

// The dialog centred on the place's window, kept on the screen.
void placeOver(QDialog& d, const DialogPlace& place) {
    if (!d.testAttribute(Qt::WA_Resized)) d.adjustSize();
    const QSize frame = place.frame;
    const QPoint centre =
        place.over.topLeft() + QPoint(place.over.width() / 2, place.over.height() / 2);
    QPoint p(centre.x() - d.width() / 2 - frame.width(),
             centre.y() - d.height() / 2 - frame.height());
    const QScreen* screen = QGuiApplication::screenAt(centre);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect desk = screen->availableGeometry();
        if (p.x() + frame.width() + d.width() > desk.x() + desk.width())
            p.setX(desk.x() + desk.width() - d.width() - frame.width());
        if (p.x() < desk.x()) p.setX(desk.x());
        if (p.y() + frame.height() + d.height() > desk.y() + desk.height())
            p.setY(desk.y() + desk.height() - d.height() - frame.height());
        if (p.y() < desk.y()) p.setY(desk.y());
    }
    d.move(p);
}

}  // namespace

QByteArray encodeChoice(const FileChoice& c, const DialogPlace& place) {
    QJsonObject o;
    o["mode"] = c.mode == FileChoice::Mode::Save ? "save" : "open";
    o["name"] = c.objectName;
    o["title"] = c.title;
    o["start"] = c.start;
    o["filters"] = QJsonArray::fromStringList(c.filters);
    o["suffix"] = c.defaultSuffix;
    o["suffixFromType"] = c.suffixFromType;
    // As text: a window's id need not fit a JSON number exactly.
    o["above"] = QString::number(place.window);
    o["over"] = QJsonArray{place.over.x(), place.over.y(), place.over.width(), place.over.height()};
    o["frame"] = QJsonArray{place.frame.width(), place.frame.height()};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

bool decodeChoice(const QByteArray& text, FileChoice& c, DialogPlace& place) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonObject o = doc.object();
    const QString mode = o["mode"].toString();
    if (mode != QLatin1String("open") && mode != QLatin1String("save")) return false;
    bool number = false;
    const quintptr above = o["above"].toString(QStringLiteral("0")).toULongLong(&number);
    if (!number) return false;
    FileChoice read;
    read.mode = mode == QLatin1String("save") ? FileChoice::Mode::Save : FileChoice::Mode::Open;
    read.objectName = o["name"].toString();
    read.title = o["title"].toString();
    read.start = o["start"].toString();
    for (const QJsonValue& f : o["filters"].toArray())
        read.filters << f.toString();
    read.defaultSuffix = o["suffix"].toString();
    read.suffixFromType = o["suffixFromType"].toBool();
    const QJsonArray over = o["over"].toArray();
    const QJsonArray frame = o["frame"].toArray();
    c = read;
    place.window = above;
    place.over =
        QRect(over.at(0).toInt(), over.at(1).toInt(), over.at(2).toInt(), over.at(3).toInt());
    place.frame = QSize(frame.at(0).toInt(), frame.at(1).toInt());
    return true;
}

QByteArray encodeAnswer(const QString& chosen) {
    QJsonObject o;
    o["chosen"] = chosen;
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

bool decodeAnswer(const QByteArray& text, QString& chosen) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return false;
    const QJsonValue v = doc.object()["chosen"];
    if (!v.isString()) return false;
    chosen = v.toString();
    return true;
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget* parent, const FileChoice& c) {
    auto d = std::make_unique<QFileDialog>(parent, c.title, c.start, c.filters.join(";;"));
    if (!c.objectName.isEmpty()) d->setObjectName(c.objectName);
    if (c.mode == FileChoice::Mode::Open) {
        d->setFileMode(QFileDialog::ExistingFile);
        return d;
    }
    d->setAcceptMode(QFileDialog::AcceptSave);
    if (!c.suffixFromType) {
        d->setDefaultSuffix(c.defaultSuffix);
        return d;
    }
    if (!c.filters.isEmpty()) d->setDefaultSuffix(suffixOf(c.filters.first()));
    QFileDialog* dialog = d.get();
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog](const QString& f) { dialog->setDefaultSuffix(suffixOf(f)); });
    return d;
}

QString chooseHere(QWidget* parent, const FileChoice& choice) {
    const std::unique_ptr<QFileDialog> d = makeFileDialog(parent, choice);
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty()) return {};
    return d->selectedFiles().first();
}

InputBlock::InputBlock() {
    qApp->installEventFilter(this);
}

InputBlock::~InputBlock() {
    qApp->removeEventFilter(this);
}

bool InputBlock::eventFilter(QObject*, QEvent* e) {
    switch (e->type()) {
        // A shortcut comes of a key the filter has let through already; none is let
        // through, and none comes from code.
        case QEvent::Shortcut:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Enter:
        case QEvent::Leave:
        // The window manager's close; the program's own closes go through.
        case QEvent::Close:
            return e->spontaneous();
        default:
            return false;
    }
}

FileChooser FileChooser::runningIn(const QString& program) {
    FileChooser c;
    if (onX()) c.program = program;
    return c;
}

QString FileChooser::choose(QWidget* parent, const FileChoice& choice) const {
    if (!program.isEmpty()) {
        bool answered = false;
        const QString chosen = chooseInProcess(parent, choice, answered);
        if (answered) return chosen;
    }
    return chooseHere(parent, choice);
}

QString FileChooser::chooseInProcess(QWidget* parent, const FileChoice& choice,
                                     bool& answered) const {
    answered = false;
    if (program.isEmpty()) return {};
    // Above the frame's window, when it has one already (nothing is created here).
    DialogPlace place;
    if (parent && onX()) {
        const QWidget* frame = parent->window();
        place = {quintptr(frame->internalWinId()),
                 QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()), windowFrame()};
    }
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments + QStringList{QString::fromLatin1(kChooserArgument),
                                               QString::fromUtf8(encodeChoice(choice, place))});
    // Its complaints go where this program's go.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QEventLoop wait;
    QObject::connect(&child, &QProcess::finished, &wait, &QEventLoop::quit);
    // The frame takes no input while the dialog is open; its timers run on in the loop.
    const InputBlock block;
    // Its standard input stays open until it ends: it sees this program go away.
    child.start(QIODevice::ReadWrite);
    if (!child.waitForStarted(-1)) return {};
    wait.exec();
    if (child.state() != QProcess::NotRunning) {
        // The program is leaving (its loops are told to end): the dialog closes as
        // cancelled, and none opens here in its place.
        answered = true;
        child.closeWriteChannel();
        child.waitForFinished(2000);
        return {};
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) return {};
    QString chosen;
    answered = decodeAnswer(child.readAllStandardOutput(), chosen);
    return answered ? chosen : QString();
}

int runFileChooser(const QByteArray& request, QIODevice& out, int watched) {
    FileChoice choice;
    DialogPlace place;
    if (!decodeChoice(request, choice, place)) return 2;
    // The asking program's window, which the dialog stays above and is centred on; made
    // before the dialog, which refers to it until it goes.
    std::unique_ptr<QWindow> above;
    if (place.window != 0 && onX()) above.reset(QWindow::fromWinId(WId(place.window)));
    const std::unique_ptr<QFileDialog> d = makeFileDialog(nullptr, choice);
    if (above) {
        d->winId();
        d->windowHandle()->setTransientParent(above.get());
    }
    if (place.over.isValid()) placeOver(*d, place);
    std::unique_ptr<QSocketNotifier> gone;
    if (watched >= 0) {
        gone = std::make_unique<QSocketNotifier>(watched, QSocketNotifier::Read);
        QObject::connect(gone.get(), &QSocketNotifier::activated, d.get(), [&gone, &d, watched] {
            char c = 0;
            if (::read(watched, &c, 1) > 0) return;
            gone->setEnabled(false);
            d->reject();
        });
    }
    QString chosen;
    if (d->exec() == QDialog::Accepted && !d->selectedFiles().isEmpty())
        chosen = d->selectedFiles().first();
    out.write(encodeAnswer(chosen));
    return 0;
}

}  // namespace tamborel::ui
