#pragma once

#include <string>

namespace tamborel {

// Why a file could not be made, read or written, in the musician's words, from the system's
// error number: "el disco esta lleno", "no tiene permiso para escribir en esa carpeta", ...
// A number the program has no words for is named as such. With the path of the file, a
// missing one is told apart from a missing folder.
std::string fileReason(int errnoValue, const std::string& path = {});

}  // namespace tamborel
