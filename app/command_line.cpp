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

// The exports the command line offers, in the order the help lists them: the option, what
// follows it, what the help says of it, why an output file's name is refused (empty: it is
// taken) and the export itself, which returns 0 when the file was written.
struct ExportCommand {
    std::string_view option;
    CommandKind kind;
    const char* arguments;
    const char* help;
    std::string (*refusal)(const std::string& output);
    int (*run)(const std::string& session, const std::string& output, const ExportJob& job,
               std::string& error);
};

std::string audioRefusal(const std::string& output) {
    if (audioFormatOf(output)) return {};
    return "el archivo \"" + output +
           "\" no es de un tipo de audio conocido: el nombre debe terminar en .wav o .flac";
}

constexpr auto kExports = std::to_array<ExportCommand>({
    {"--export-audio", CommandKind::ExportAudio, "SALIDA.wav|SALIDA.flac SESION.tamborel",
     "  --export-audio SALIDA SESION  toca la cancion de la sesion (filas Desde a Hasta,\n"
     "                                una vez) y la guarda como audio WAV o FLAC, sin\n"
     "                                abrir ventanas\n",
     audioRefusal, exportSessionFile},
    {"--export-midi", CommandKind::ExportMidi, "SALIDA.mid SESION.tamborel",
     "  --export-midi SALIDA SESION   lo mismo, en un archivo MIDI\n",
     [](const std::string&) { return std::string(); }, exportMidiSessionFile},
});

const ExportCommand* exportNamed(std::string_view option) {
    for (const ExportCommand& e : kExports)
        if (e.option == option) return &e;
    return nullptr;
}

const ExportCommand* exportOfKind(CommandKind kind) {
    for (const ExportCommand& e : kExports)
        if (e.kind == kind) return &e;
    return nullptr;
}

CommandLine wrong(std::string problem) {
    CommandLine c;
    c.kind = CommandKind::Wrong;
    c.problem = std::move(problem);
    return c;
}

CommandLine exportCommand(const std::vector<std::string>& args, const ExportCommand& e) {
    const std::string usage =
        "Uso: tamborel " + std::string(e.option) + " " + std::string(e.arguments);
    if (args.size() != 3)
        return wrong(args[0] + (args.size() < 3 ? " lleva" : " lleva solo") +
                     " el archivo de salida y la sesion\n" + usage);
    CommandLine c;
    c.kind = e.kind;
    c.output = args[1];
    c.session = args[2];
    if (c.output.empty() || c.session.empty())
        return wrong("el nombre de un archivo esta vacio\n" + usage);
    if (std::string refused = e.refusal(c.output); !refused.empty()) return wrong(refused);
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
    if (!args.empty())
        if (const ExportCommand* e = exportNamed(args[0])) return exportCommand(args, *e);

    CommandLine c;
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options && a == "--") {
            options = false;
            continue;
        }
        if (options && a.size() > 1 && a[0] == '-') {
            if (exportNamed(a)) return wrong("la opcion " + a + " va primera, sin nada antes");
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
    std::string t = "Uso: tamborel [SESION.tamborel]\n";
    for (const ExportCommand& e : kExports)
        t += "     tamborel " + std::string(e.option) + " " + e.arguments + "\n";
    t += "\n"
         "Caja de Ritmos Virtual Tamborel: un secuenciador de pasos con lineas de percusion,\n"
         "bajo y acordes y una Mesa de Control que las ordena en una cancion.\n"
         "\n"
         "Sin opciones abre las ventanas; con una sesion, las abre con esa sesion cargada.\n"
         "\n"
         "Opciones:\n";
    for (const ExportCommand& e : kExports)
        t += e.help;
    t += "  -h, --help                    muestra esta ayuda y termina\n"
         "  -V, --version                 muestra la version y termina\n"
         "\n"
         "Estado de salida: 0 si todo salio bien, 1 si la exportacion fallo (el motivo va a\n"
         "la salida de errores), 2 si los argumentos no son validos.\n";
    return t;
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
        default:
            break;
    }
    const ExportCommand* e = exportOfKind(command.kind);
    if (!e) return kStatusWrongArguments;
    ExportJob job;
    job.programDir = programDir;
    job.dataDir = installedDataDir(programDir);
    std::string error;
    const int status = e->run(command.session, command.output, job, error);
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
