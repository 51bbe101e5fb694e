/*
 * Turns an errno value into a Spanish reason and sets it into the sentence shown for a file that
 * could not be written.
 */
#include "core/file_errors.h"

#include <cerrno>
#include <cstring>

namespace tamborel {

std::string systemReason(int error) {
    switch (error) {
        case ENOSPC:
            return "no queda espacio en el disco";
        case EDQUOT:
            return "se ha agotado la cuota de disco";
        case EACCES:
        case EPERM:
            return "permiso denegado";
        case EROFS:
            return "el sistema de archivos es de solo lectura";
        // Opening a file for writing with creation fails this way when a folder of its path is
        // missing, hence the wording.
        case ENOENT:
            return "la carpeta no existe";
        case ENOTDIR:
            return "una parte de la ruta no es una carpeta";
        case EISDIR:
            return "es una carpeta";
        case ENAMETOOLONG:
            return "el nombre es demasiado largo";
        case EIO:
            return "error de entrada/salida";
        case EMFILE:
        case ENFILE:
            return "hay demasiados archivos abiertos";
        default:
            // Other numbers get the C library's own text, which need not be Spanish.
            return std::strerror(error);
    }
}

std::string cannotWriteFile(const std::string& path, int error) {
    return "No se pudo escribir el archivo \"" + path + "\": " + systemReason(error);
}

}  // namespace tamborel
