#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The program's command line: what it was asked to do, read before anything of Qt starts,
// so that the help, the version and the exports need no display.
namespace tamborel {

// What the command line asks for. Each export is also a row of the table of exports the
// options, the help and the running go through (app/command_line.cpp).
enum class CommandKind {
    // The windows, with a session to open at start when one is named.
    Window,
    Help,
    Version,
    ExportAudio,
    ExportMidi,
    // Arguments that make no sense: `problem` says why.
    Wrong,
};

struct CommandLine {
    CommandKind kind = CommandKind::Window;
    // The export's file.
    std::string output;
    // The session exported, or opened at start.
    std::string session;
    std::string problem;
};

// Exit statuses of the commands that need no window.
constexpr int kStatusDone = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusWrongArguments = 2;

// Reads the arguments after the program's name. The options of the windowing toolkit
// (-platform NAME, -style NAME, ...) are let through for the windows; "--" ends the options.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// `tamborel --help`, in Spanish, one line per option.
std::string helpText();
// `tamborel --version`.
std::string versionText();

// Runs what needs no window (help, version, exports, wrong arguments): writes to out and
// err and returns the exit status. programDir is the folder of the executable.
int runCommand(const CommandLine& command, const std::string& programDir, std::FILE* out,
               std::FILE* err);

// The folder of the running executable, without asking Qt (none runs yet); argv0's folder
// when the system does not tell.
std::string executableDir(const char* argv0);

}  // namespace tamborel
