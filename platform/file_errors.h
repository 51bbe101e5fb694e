#pragma once

#include <string>

namespace tamborel {

// Why a file could not be made, read or written, in the musician's words, from the system's
// error number: "el disco esta lleno", "no tiene permiso para escribir en esa carpeta", ...
// A number the program has no words for is named as such.
std::string fileReason(int errnoValue);

}  // namespace tamborel
