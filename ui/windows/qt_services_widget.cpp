#include "ui/windows/qt_services_widget.h"

#include "ui/windows/file_chooser_widget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpacerItem>
#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace tamborel::ui {

namespace {

// A box narrower than its title has the title cut short by the window manager. The title
// bar draws it in bold beside the window's icon and its three buttons, which this leaves
// room for. Done last: setting the icon lays the box out anew.
void widenForTitle(QMessageBox& m) {
    constexpr int kTitleBarRoom = 120;
    QFont bold = m.font();
    bold.setBold(true);
    const int needed = QFontMetrics(bold).horizontalAdvance(m.windowTitle()) + kTitleBarRoom;
    auto* grid = qobject_cast<QGridLayout*>(m.layout());
    if (!grid) return;
    // The box takes the width its layout needs at least: an empty row that wide.
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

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
    if (box.buttons == Buttons::SaveDiscardCancel) {
        m.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
        m.setDefaultButton(QMessageBox::Save);
        m.setEscapeButton(QMessageBox::Cancel);
        m.button(QMessageBox::Save)->setText("&Guardar");
        m.button(QMessageBox::Discard)->setText("&No guardar");
        m.button(QMessageBox::Cancel)->setText("Cancelar");
        widenForTitle(m);
        const int answer = m.exec();
        if (answer == QMessageBox::Save) return Answer::Save;
        return answer == QMessageBox::Discard ? Answer::Discard : Answer::Cancel;
    }
    if (box.buttons == Buttons::YesNo) {
        m.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        m.setDefaultButton(QMessageBox::Yes);
        m.button(QMessageBox::Yes)->setText("&Si");
        m.button(QMessageBox::No)->setText("&No");
        widenForTitle(m);
        return m.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    m.setStandardButtons(QMessageBox::Ok);
    m.button(QMessageBox::Ok)->setText("Aceptar");
    widenForTitle(m);
    m.exec();
    return Answer::Ok;
}

std::string QtDialogs::saveFile(const SaveRequest& r) {
    FileChoice c;
    c.mode = FileChoice::Mode::Save;
    c.objectName = QStringLiteral("SaveDialog");
    c.title = QString::fromStdString(r.title);
    c.start = QDir(QString::fromStdString(r.folder)).filePath(QString::fromStdString(r.name));
    for (const std::string& f : r.filters)
        c.filters << QString::fromStdString(f);
    // A name typed without an extension gets the one of the type chosen.
    c.suffixFromType = true;
    return FileChooser::runningIn(dialogProgram_).choose(parent_, c).toStdString();
}

bool QtDialogs::askWhole(const std::string& title, const std::string& label, int& value, int lo,
                         int hi) {
    QInputDialog d(parent_);
    d.setObjectName("NumberDialog");
    d.setWindowTitle(QString::fromStdString(title));
    d.setLabelText(QString::fromStdString(label));
    d.setInputMode(QInputDialog::IntInput);
    d.setIntRange(lo, hi);
    d.setIntValue(value);
    d.setOkButtonText(QStringLiteral("Aceptar"));
    d.setCancelButtonText(QStringLiteral("Cancelar"));
    if (d.exec() != QDialog::Accepted) return false;
    value = d.intValue();
    return true;
}

int QtDialogs::chooseItem(const std::string& title, const std::string& label,
                          const std::vector<std::string>& items, int current) {
    QInputDialog d(parent_);
    d.setObjectName("ChoiceDialog");
    d.setWindowTitle(QString::fromStdString(title));
    d.setLabelText(QString::fromStdString(label));
    QStringList entries;
    for (const std::string& i : items)
        entries << QString::fromStdString(i);
    d.setComboBoxItems(entries);
    d.setComboBoxEditable(false);
    if (current >= 0 && current < entries.size()) d.setTextValue(entries[current]);
    d.setOkButtonText(QStringLiteral("Aceptar"));
    d.setCancelButtonText(QStringLiteral("Cancelar"));
    if (d.exec() != QDialog::Accepted) return -1;
    return static_cast<int>(entries.indexOf(d.textValue()));
}

std::string QtDialogs::openFile(const std::string& title, const std::string& folder,
                                const std::vector<std::string>& filters) {
    FileChoice c;
    c.title = QString::fromStdString(title);
    c.start = QString::fromStdString(folder);
    for (const std::string& f : filters)
        c.filters << QString::fromStdString(f);
    return FileChooser::runningIn(dialogProgram_).choose(parent_, c).toStdString();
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
        dialog_.setMinimumDuration(0);
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
        dialog_.setValue(0);
    }
    bool advance(double done) override {
        dialog_.setValue(static_cast<int>(std::lround(std::clamp(done, 0.0, 1.0) * 1000)));
        QCoreApplication::processEvents();
        return !dialog_.wasCanceled();
    }

  private:
    QProgressDialog dialog_;
};
}  // namespace

std::unique_ptr<Progress> QtDialogs::progress(const std::string& title, const std::string& text) {
    return std::make_unique<DialogProgress>(parent_, QString::fromStdString(title),
                                            QString::fromStdString(text));
}

namespace {

// The program's wording of Qt's texts, by Qt's context and English text.
struct Wording {
    const char* context;
    const char* source;
    const char* text;
};
constexpr Wording kWording[] = {
    // The same three labels in every file dialog; the type's label leads nowhere, so it has
    // no mnemonic.
    {"QFileDialog", "Look in:", "Buscar en:"},
    {"QFileDialog", "File &name:", "&Nombre del archivo:"},
    {"QFileDialog", "Files of type:", "Tipo de archivo:"},
    {"QFileDialog", "Show &hidden files", "Mostrar los archivos &ocultos"},
    {"QFileDialog", "Go to the parent directory", "Ir a la carpeta superior"},
    // Left in English by Qt's translation.
    {"QFileSystemModel",
     "<b>The name \"%1\" cannot be used.</b><p>Try using another name, with fewer characters "
     "or no punctuation marks.",
     "<b>El nombre \u00ab%1\u00bb no se puede usar.</b><p>Pruebe con otro nombre, con menos "
     "caracteres o sin signos de puntuaci\u00f3n."},
    {"QAbstractFileIconProvider", "Folder", "Carpeta"},
    {"QAbstractFileIconProvider", "File Folder", "Carpeta"},
    {"QAbstractFileIconProvider", "Drive", "Unidad"},
    {"QAbstractFileIconProvider", "Shortcut", "Acceso directo"},
    {"QAbstractFileIconProvider", "Alias", "Alias"},
    {"QAbstractFileIconProvider", "Unknown", "Desconocido"},
};

// Qt's translation says "fichero" and "directorio" where the program says "archivo" and
// "carpeta" (a feminine word: its article goes with it).
const std::pair<QRegularExpression, QString>* programWords(size_t& count) {
    static const std::pair<QRegularExpression, QString> kWords[] = {
        {QRegularExpression(QStringLiteral("\\b(un|Un) directorio\\b")),
         QStringLiteral("\\1a carpeta")},
        {QRegularExpression(QStringLiteral("\\bal directorio\\b")), QStringLiteral("a la carpeta")},
        {QRegularExpression(QStringLiteral("\\bdel directorio\\b")),
         QStringLiteral("de la carpeta")},
        {QRegularExpression(QStringLiteral("\\bel directorio\\b")), QStringLiteral("la carpeta")},
        {QRegularExpression(QStringLiteral("\\bEl directorio\\b")), QStringLiteral("La carpeta")},
        {QRegularExpression(QStringLiteral("\\bdirectorio")), QStringLiteral("carpeta")},
        {QRegularExpression(QStringLiteral("\\bDirectorio")), QStringLiteral("Carpeta")},
        {QRegularExpression(QStringLiteral("\\bfichero")), QStringLiteral("archivo")},
        {QRegularExpression(QStringLiteral("\\bFichero")), QStringLiteral("Archivo")},
        {QRegularExpression(QStringLiteral("\\b([Cc])arpeta no encontrado\\b")),
         QStringLiteral("\\1arpeta no encontrada")},
    };
    count = std::size(kWords);
    return kWords;
}

}  // namespace

bool QtSpanish::loadQt() {
    return qt_.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

QString QtSpanish::translate(const char* context, const char* sourceText,
                             const char* disambiguation, int n) const {
    if (!context || !sourceText) return {};
    for (const Wording& w : kWording)
        if (std::strcmp(context, w.context) == 0 && std::strcmp(sourceText, w.source) == 0)
            return QString::fromUtf8(w.text);
    QString text = qt_.translate(context, sourceText, disambiguation, n);
    size_t count = 0;
    const auto* words = programWords(count);
    for (size_t i = 0; i < count && !text.isEmpty(); ++i)
        text.replace(words[i].first, words[i].second);
    return text;
}

bool installQtSpanish(QtSpanish& texts) {
    const bool found = texts.loadQt();
    // Qt names the types of files (from the system's descriptions) in the default
    // language.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    QCoreApplication::installTranslator(&texts);
    return found;
}

bool QtFileOpener::open(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace tamborel::ui
