#include "io/session_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QString>
#include <cerrno>

#include "io/file_errors.h"

namespace tamborel {

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

[[noreturn]] void fail(const std::string& what) {
    throw SessionError{what, {}};
}

}  // namespace

SessionData readSessionFile(const std::string& path) {
    QFile file(qs(path));
    QFileInfo info(file);
    // A named pipe, a device or a folder is no session, and opening one could wait
    // for ever.
    if (info.exists() && !info.isFile())
        fail("no es un archivo comun sino una carpeta, una tuberia o un dispositivo");
    if (info.exists() && info.size() > kMaxSessionBytes)
        fail("el archivo mide " + std::to_string(info.size()) + " bytes y una sesion no pasa de " +
             std::to_string(kMaxSessionBytes));
    // Why the file cannot be read, in Spanish when the system said why.
    auto unreadable = [&file, &path, &info](int e) {
        // Nothing there is said plainly, the folder apart from the file.
        if (e == ENOENT)
            fail(QFileInfo(info.absolutePath()).isDir()
                     ? "no existe el archivo"
                     : "no existe la carpeta " + info.absolutePath().toStdString());
        fail("no se pudo leer el archivo (" +
             (e != 0 ? fileReason(e, path) : file.errorString().toStdString()) + ")");
    };
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) unreadable(errno);
    // One byte more than a session may have tells a file that grew meanwhile.
    errno = 0;
    QByteArray bytes = file.read(kMaxSessionBytes + 1);
    if (file.error() != QFileDevice::NoError) unreadable(errno);
    return decodeSession(bytes);
}

std::string writeSessionFile(const std::string& path, const SessionData& session) {
    const QByteArray bytes = encodeSession(session);
    // What is saved must open again: the file is checked as opening checks it.
    try {
        decodeSession(bytes);
    } catch (const SessionError& e) {
        return e.message();
    }
    // The text goes into a temporary file beside the target, which replaces the old file
    // only once it is complete.
    QSaveFile file(qs(path));
    // The system's error number of the step that failed, for a reason in Spanish.
    int failure = 0;
    errno = 0;
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (!written) failure = errno;
    // Unbuffered, each write tells how much really reached the file: a buffered flush that
    // ends short (a full disk) can pass for success, and the old file would be replaced by
    // a piece of the new one.
    for (qsizetype done = 0; written && done < bytes.size();) {
        errno = 0;
        qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        written = n > 0;
        if (written)
            done += static_cast<qsizetype>(n);
        else
            failure = errno;
    }
    if (written) {
        errno = 0;
        written = file.commit();
        if (!written) failure = errno;
    }
    if (!written) {
        std::string reason =
            failure != 0 ? fileReason(failure, path) : file.errorString().toStdString();
        file.cancelWriting();
        return reason + ".";
    }
    return {};
}

}  // namespace tamborel
