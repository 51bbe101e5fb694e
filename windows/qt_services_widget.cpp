/*
 * Carries out the program's requests for message boxes, file names, numbers, progress and opening
 * files with Qt widgets. The dialogs take plain strings and hand back plain values, converting to
 * and from QString on the way, so callers need no Qt types. They share parent_, which main sets
 * once the frame exists. The question dialogs block until answered, while the progress window
 * stays open beside a running job that keeps reporting to it.
 */
#include "windows/qt_services_widget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace tamborel::ui {

Answer QtDialogs::show(const MessageBox& box) {
    QMessageBox m(parent_);
    m.setWindowTitle(QString::fromStdString(box.title));
    m.setText(QString::fromStdString(box.text));
    switch (box.icon) {
        case Icon::None:
            m.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Critical:
            m.setIcon(QMessageBox::Critical);
            break;
        case Icon::Exclamation:
            m.setIcon(QMessageBox::Warning);
            break;
        case Icon::Information:
            m.setIcon(QMessageBox::Information);
            break;
    }
    if (box.buttons == Buttons::YesNo) {
        m.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        m.setDefaultButton(QMessageBox::Yes);
        // button() finds a button only after setStandardButtons has created it, so the texts are
        // set last. Fixed texts keep these buttons in Spanish even without Qt's translation.
        m.button(QMessageBox::Yes)->setText("&Si");
        m.button(QMessageBox::No)->setText("&No");
        // Whatever is not Yes counts as No, including closing the box with Esc, for which Qt picks
        // the No button.
        return m.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    m.setStandardButtons(QMessageBox::Ok);
    m.button(QMessageBox::Ok)->setText("Aceptar");
    m.exec();
    return Answer::Ok;
}

std::string QtDialogs::saveFile(const SaveRequest& r) {
    QStringList filters;
    for (const std::string& f : r.filters)
        filters << QString::fromStdString(f);
    QFileDialog d(parent_, QString::fromStdString(r.title),
                  QDir(QString::fromStdString(r.folder)).filePath(QString::fromStdString(r.name)));
    d.setObjectName("SaveDialog");
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setNameFilters(filters);
    // A name typed without an extension gets the one of the type chosen.
    auto suffixOf = [](const QString& filter) {
        // Takes what follows "*." and drops the closing parenthesis: "Audio (*.wav)" gives "wav".
        // It expects a single pattern at the end of the filter; a filter without "*." gives no
        // suffix.
        int star = filter.indexOf(QStringLiteral("*."));
        return star < 0 ? QString() : filter.mid(star + 2).chopped(1);
    };
    // filterSelected is raised only when the musician picks a type, so the suffix of the first one
    // has to be set by hand.
    if (!filters.isEmpty()) d.setDefaultSuffix(suffixOf(filters.first()));
    QObject::connect(&d, &QFileDialog::filterSelected, &d,
                     [&d, suffixOf](const QString& f) { d.setDefaultSuffix(suffixOf(f)); });
    d.setLabelText(QFileDialog::Accept, QStringLiteral("&Guardar"));
    d.setLabelText(QFileDialog::Reject, QStringLiteral("Cancelar"));
    d.setLabelText(QFileDialog::FileName, QStringLiteral("&Nombre:"));
    d.setLabelText(QFileDialog::FileType, QStringLiteral("&Tipo:"));
    d.setLabelText(QFileDialog::LookIn, QStringLiteral("Buscar en:"));
    // An empty string tells the caller that no file was chosen.
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first().toStdString();
}

bool QtDialogs::askWhole(const std::string& title, const std::string& label, int& value, int lo,
                         int hi) {
    QInputDialog d(parent_);
    d.setObjectName("NumberDialog");
    d.setWindowTitle(QString::fromStdString(title));
    d.setLabelText(QString::fromStdString(label));
    d.setInputMode(QInputDialog::IntInput);
    // The range goes in before the value, because the number box clamps a value to the range in
    // force when it is set.
    d.setIntRange(lo, hi);
    d.setIntValue(value);
    d.setOkButtonText(QStringLiteral("Aceptar"));
    d.setCancelButtonText(QStringLiteral("Cancelar"));
    // On Cancel `value` keeps what the caller passed in.
    if (d.exec() != QDialog::Accepted) return false;
    value = d.intValue();
    return true;
}

namespace {
// A progress window; the events of the desktop are handled at each report, so that the bar
// moves and "Cancelar" can be pressed while the job runs.
class DialogProgress : public Progress {
  public:
    DialogProgress(QWidget* parent, const QString& title, const QString& text)
        : dialog_(text, QStringLiteral("Cancelar"), 0, 1000, parent) {
        dialog_.setObjectName("ProgressDialog");
        dialog_.setWindowTitle(title);
        dialog_.setWindowModality(Qt::WindowModal);
        // Without this Qt waits a few seconds before showing the window, and a short job would
        // never show it.
        dialog_.setMinimumDuration(0);
        // Qt would otherwise reset and hide the window on reaching 1000; with both settings off it
        // stays until this object is destroyed.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
    }
    bool advance(double done) override {
        // The share done is held within 0 and 1 and scaled to the bar's 1000 steps, so 0.256 shows
        // as 256 and 1.2 as 1000.
        dialog_.setValue(static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 1000)));
        // Other handlers of the program can run inside this call, timers included, so a job must
        // be ready for that at each report. Window modality keeps input away from the parent
        // window meanwhile.
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog dialog_;
};
}  // namespace

// The caller owns the result and closes the window by destroying it. That must happen before the
// parent goes, since a Qt parent deletes its children and this dialog is a member, not a heap
// object of its own.
std::unique_ptr<Progress> QtDialogs::progress(const std::string& title, const std::string& text) {
    return std::make_unique<DialogProgress>(parent_, QString::fromStdString(title),
                                            QString::fromStdString(text));
}

// The application keeps only a pointer, so `translator` must stay alive while its texts are in
// use. An application object must already exist, and dialogs built earlier keep their texts.
bool installQtSpanish(QTranslator& translator) {
    if (!translator.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

bool QtFileOpener::open(const std::string& path) {
    // fromLocalFile escapes characters such as # and %, which would be misread if the path were
    // parsed as a URL. True means the desktop took the request, not that the file was shown.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace tamborel::ui
