#include "app/command_line.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "app/audio_export.h"
#include "app/midi_export.h"
#include "io/patches.h"
#include "platform/audio_render.h"

namespace tamborel {

namespace {

constexpr const char* kUsage = "Pruebe 'tamborel --help' para ver las opciones.";

// The windowing toolkit's own options: those followed by a value, then those alone.
constexpr std::array<std::string_view, 10> kToolkitWithValue = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "display"};
constexpr std::array<std::string_view, 3> kToolkitAlone = {"reverse", "widgetcount", "nograb"};

template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view option) {
    // The toolkit takes its options with one dash or two.
    if (option.rfind("--", 0) == 0)
        option.remove_prefix(2);
    else
        option.remove_prefix(1);
    for (std::string_view n : names)
        if (n == option) return true;
    return false;
}

CommandLine wrong(std::string problem) {
    CommandLine c;
    c.kind = CommandKind::Wrong;
    c.problem = std::move(problem);
    return c;
}

CommandLine exportCommand(const std::vector<std::string>& args, bool midi) {
    const std::string usage =
        midi ? "Uso: tamborel --export-midi SALIDA.mid SESION.tamborel"
             : "Uso: tamborel --export-audio SALIDA.wav|SALIDA.flac SESION.tamborel";
    if (args.size() != 3)
        return wrong(args[0] + (args.size() < 3 ? " lleva" : " lleva solo") +
                     " el archivo de salida y la sesion\n" + usage);
    CommandLine c;
    c.kind = midi ? CommandKind::ExportMidi : CommandKind::ExportAudio;
    c.output = args[1];
    c.session = args[2];
    if (c.output.empty() || c.session.empty())
        return wrong("el nombre de un archivo esta vacio\n" + usage);
    if (!midi && !audioFormatOf(c.output))
        return wrong("el archivo \"" + c.output +
                     "\" no es de un tipo de audio conocido: el nombre debe terminar en .wav "
                     "o .flac");
    return c;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    // Help and version win over anything else on the line.
    for (const std::string& a : args) {
        if (a == "--") break;
        if (a == "--help" || a == "-h") {
            CommandLine c;
            c.kind = CommandKind::Help;
            return c;
        }
        if (a == "--version" || a == "-V") {
            CommandLine c;
            c.kind = CommandKind::Version;
            return c;
        }
    }
    if (!args.empty() && args[0] == "--export-audio") return exportCommand(args, false);
    if (!args.empty() && args[0] == "--export-midi") return exportCommand(args, true);

    CommandLine c;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && a.size() > 1 && a[0] == '-') {
            if (a == "--export-audio" || a == "--export-midi")
                return wrong("la opcion " + a + " va primera, sin nada antes");
            if (among(kToolkitAlone, a)) continue;
            if (among(kToolkitWithValue, a)) {
                if (++i == args.size()) return wrong("a la opcion " + a + " le falta su valor");
                continue;
            }
            return wrong("opcion desconocida: " + a);
        }
        if (!c.session.empty())
            return wrong("se abre una sola sesion por vez: \"" + c.session + "\" y \"" + a + "\"");
        if (a.empty()) return wrong("el nombre de la sesion esta vacio");
        c.session = a;
    }
    return c;
}

std::string helpText() {
    return "Uso: tamborel [SESION.tamborel]\n"
           "     tamborel --export-audio SALIDA.wav|SALIDA.flac SESION.tamborel\n"
           "     tamborel --export-midi SALIDA.mid SESION.tamborel\n"
           "\n"
           "Caja de Ritmos Virtual Tamborel: un secuenciador de pasos con lineas de percusion,\n"
           "bajo y acordes y una Mesa de Control que las ordena en una cancion.\n"
           "\n"
           "Sin opciones abre las ventanas; con una sesion, las abre con esa sesion cargada.\n"
           "\n"
           "Opciones:\n"
           "  --export-audio SALIDA SESION  toca la cancion de la sesion (filas Desde a Hasta,\n"
           "                                una vez) y la guarda como audio WAV o FLAC, sin\n"
           "                                abrir ventanas\n"
           "  --export-midi SALIDA SESION   lo mismo, en un archivo MIDI\n"
           "  -h, --help                    muestra esta ayuda y termina\n"
           "  -V, --version                 muestra la version y termina\n"
           "\n"
           "Estado de salida: 0 si todo salio bien, 1 si la exportacion fallo (el motivo va a\n"
           "la salida de errores), 2 si los argumentos no son validos.\n";
}

std::string versionText() {
    return "Caja de Ritmos Virtual Tamborel, version " TAMBOREL_VERSION " beta\n";
}

int runCommand(const CommandLine& command, const std::string& programDir, std::FILE* out,
               std::FILE* err) {
    switch (command.kind) {
        case CommandKind::Help:
            std::fputs(helpText().c_str(), out);
            return kStatusDone;
        case CommandKind::Version:
            std::fputs(versionText().c_str(), out);
            return kStatusDone;
        case CommandKind::Wrong:
            std::fprintf(err, "tamborel: %s\n%s\n", command.problem.c_str(), kUsage);
            return kStatusWrongArguments;
        case CommandKind::ExportAudio:
        case CommandKind::ExportMidi:
            break;
        case CommandKind::Window:
            return kStatusWrongArguments;
    }
    ExportJob job;
    job.programDir = programDir;
    job.dataDir = installedDataDir(programDir);
    std::string error;
    const int status = command.kind == CommandKind::ExportMidi
                           ? exportMidiSessionFile(command.session, command.output, job, error)
                           : exportSessionFile(command.session, command.output, job, error);
    if (!error.empty()) std::fprintf(err, "tamborel: %s\n", error.c_str());
    return status == 0 ? kStatusDone : kStatusFailed;
}

std::string executableDir(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && self.has_parent_path()) return self.parent_path().string();
    std::filesystem::path given = argv0 ? std::filesystem::path(argv0) : std::filesystem::path();
    std::filesystem::path dir = std::filesystem::absolute(given, ec).parent_path();
    return ec || dir.empty() ? std::string(".") : dir.string();
}

}  // namespace tamborel
