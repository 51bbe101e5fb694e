#include "io/file_errors.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace tamborel {

std::string fileReason(int e, const std::string& path) {
    switch (e) {
        case ENOSPC:
        case EDQUOT:
            return "el disco esta lleno";
        case EFBIG:
            return "el archivo es demasiado grande para ese disco";
        case EACCES:
        case EPERM:
            return "no tiene permiso para escribir en esa carpeta o ese archivo";
        case EROFS:
            return "el disco o la carpeta es de solo lectura";
        case ENAMETOOLONG:
            return "el nombre es demasiado largo";
        case ENOENT: {
            if (path.empty()) return "la carpeta no existe";
            std::filesystem::path folder = std::filesystem::path(path).parent_path();
            if (folder.empty()) folder = ".";
            std::error_code ec;
            return std::filesystem::is_directory(folder, ec) ? "el archivo no existe"
                                                             : "la carpeta no existe";
        }
        case ENOTDIR:
            return "una parte del camino no es una carpeta";
        case EISDIR:
            return "ese nombre es una carpeta";
        case EEXIST:
            return "ya existe un archivo con ese nombre";
        case EIO:
            return "error de lectura o escritura en el disco";
        case EMFILE:
        case ENFILE:
            return "hay demasiados archivos abiertos";
        case ENOMEM:
            return "no queda memoria";
        case ELOOP:
            return "el camino tiene demasiados enlaces";
        default:
            return "error del sistema numero " + std::to_string(e);
    }
}

}  // namespace tamborel
