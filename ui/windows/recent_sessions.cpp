#include "ui/windows/recent_sessions.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <algorithm>

namespace tamborel {

namespace {

const QString kKey = QStringLiteral("sesiones/recientes");

std::string absolute(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
}

}  // namespace

RecentSessions::RecentSessions(std::string settingsPath) : file_(std::move(settingsPath)) {
    const QString at = QString::fromStdString(file_);
    // Something else in the file's place (a folder, a named pipe) is left alone.
    if (!QFileInfo(at).isFile()) return;
    QSettings s(at, QSettings::IniFormat);
    for (const QString& p : s.value(kKey).toStringList()) {
        const std::string path = p.toStdString();
        if (path.empty() || std::find(paths_.begin(), paths_.end(), path) != paths_.end()) continue;
        paths_.push_back(path);
        if (static_cast<int>(paths_.size()) == kMax) break;
    }
}

void RecentSessions::add(const std::string& path) {
    const std::string p = absolute(path);
    paths_.erase(std::remove(paths_.begin(), paths_.end(), p), paths_.end());
    paths_.insert(paths_.begin(), p);
    if (static_cast<int>(paths_.size()) > kMax) paths_.resize(kMax);
    save();
}

void RecentSessions::remove(const std::string& path) {
    const std::string p = absolute(path);
    const auto end = std::remove(paths_.begin(), paths_.end(), p);
    if (end == paths_.end()) return;
    paths_.erase(end, paths_.end());
    save();
}

void RecentSessions::save() const {
    if (file_.empty()) return;
    const QString at = QString::fromStdString(file_);
    if (const QFileInfo info(at); info.exists() && !info.isFile()) return;
    QStringList list;
    for (const std::string& p : paths_)
        list << QString::fromStdString(p);
    QSettings s(at, QSettings::IniFormat);
    s.setValue(kKey, list);
    s.sync();
}

}  // namespace tamborel
