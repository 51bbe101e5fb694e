#include "model/song.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "model/errors.h"
#include "model/numbers.h"

namespace tamborel::song {

int rows(const ListsView& lists) {
    size_t n = 0;
    for (const auto* list : lists)
        n = std::max(n, list->size());
    return static_cast<int>(n);
}

int16_t pattern(const std::vector<std::string>& entries, int row) {
    if (row < 0 || row >= static_cast<int>(entries.size())) throw err::invalidCall();
    const int16_t index = num::toInt16(num::leading(entries[static_cast<size_t>(row)]) - 1);
    if (index < 0 || index > 15) throw err::subscript();
    return static_cast<int16_t>(index + 1);
}

bool holdsWholeNumber(const std::string& text, double lo, double hi) {
    try {
        double v = num::value(text);
        return v == std::floor(v) && v >= lo && v <= hi;
    } catch (const std::exception&) {
        return false;
    }
}

bool holdsNumber(const std::string& text) {
    try {
        (void)num::value(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

Row lastRow(const std::string& hasta, int rows) {
    const double last = rows - 1;
    if (!holdsNumber(hasta)) return {static_cast<int>(last), false};
    const double h = num::value(hasta);
    return {h < last ? static_cast<int>(std::max(std::floor(h), -1.0)) : static_cast<int>(last)};
}

Row returnRow(const std::string& desde, int rows, int began) {
    if (!holdsWholeNumber(desde, 0, rows - 1)) return {began, false};
    return {num::toInt16(desde)};
}

int rowsToPlayOnce(const Lists& lists, const std::string& desde, const std::string& hasta,
                   std::string& problem) {
    const int n = rows(lists);
    if (n == 0) {
        problem = "La cancion no tiene ninguna fila: no hay nada que exportar.";
        return 0;
    }
    if (!holdsWholeNumber(desde, -32768, 32767) || !holdsWholeNumber(hasta, -32768, 32767)) {
        problem =
            "Los cuadros \"Desde:\" y \"Hasta:\" deben contener los numeros de la primera "
            "y la ultima fila a exportar.";
        return 0;
    }
    const int from = static_cast<int>(num::value(desde));
    // The song ends at its last row.
    const int last = std::min(static_cast<int>(num::value(hasta)), n - 1);
    if (from < 0 || from > last) {
        problem =
            "Las filas de \"Desde:\" a \"Hasta:\" no son filas de la cancion: no hay "
            "nada que exportar.";
        return 0;
    }
    return last - from + 1;
}

}  // namespace tamborel::song
