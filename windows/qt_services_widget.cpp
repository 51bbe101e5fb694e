#include "windows/qt_services_widget.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QUrl>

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
        m.button(QMessageBox::Yes)->setText("&Si");
        m.button(QMessageBox::No)->setText("&No");
        return m.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    m.setStandardButtons(QMessageBox::Ok);
    m.button(QMessageBox::Ok)->setText("Aceptar");
    m.exec();
    return Answer::Ok;
}

bool installQtSpanish(QTranslator& translator) {
    if (!translator.load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    return QCoreApplication::installTranslator(&translator);
}

bool QtFileOpener::open(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace tamborel::ui
