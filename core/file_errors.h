#pragma once

#include <string>

// The texts that tell the musician why a file could not be written, in Spanish.
namespace tamborel {

// The system's reason for an error number, in Spanish for the usual ones.
std::string systemReason(int error);
// "No se pudo escribir el archivo "PATH": REASON".
std::string cannotWriteFile(const std::string& path, int error);

}  // namespace tamborel
