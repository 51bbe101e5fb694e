#pragma once

#include <stdexcept>
#include <string>

namespace tamborel {

// A run-time error of the program. Its text is what a message box shows the musician;
// the code is informative only (the classic run-time error numbers where one exists).
class ProgramError : public std::runtime_error {
  public:
    ProgramError(int code, const std::string& text) : std::runtime_error(text), code_(code) {}
    int code() const { return code_; }

  private:
    int code_;
};

namespace err {
inline ProgramError typeMismatch() {
    return ProgramError(13, "No coinciden los tipos");
}
inline ProgramError overflow() {
    return ProgramError(6, "Desbordamiento");
}
inline ProgramError divisionByZero() {
    return ProgramError(11, "Division por cero");
}
inline ProgramError subscript() {
    return ProgramError(9, "El subindice esta fuera del intervalo");
}
inline ProgramError invalidValue() {
    return ProgramError(380, "El valor de la propiedad no es valido");
}
inline ProgramError invalidCall() {
    return ProgramError(5, "Llamada a procedimiento o argumento no validos");
}
}  // namespace err

}  // namespace tamborel
