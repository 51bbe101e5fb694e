#include "io/soundfont.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace tamborel {

namespace {

// One record of the preset table: a 20-byte name, then the program, the bank, the index
// of its first zone and three double words nobody uses; the table ends with a record "EOP".
constexpr size_t kPresetRecord = 38;
// A preset table larger than this is no SoundFont's (a few thousand presets at most).
constexpr uint32_t kMaxPresetTable = 4 * 1024 * 1024;

uint32_t le32(const unsigned char* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const unsigned char* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A preset's name as shown: up to its first NUL, the spaces around it dropped, bytes past
// ASCII read as Latin-1, control characters as spaces.
std::string presetName(const unsigned char* p) {
    std::string name;
    for (size_t i = 0; i < 20 && p[i] != 0; ++i) {
        const unsigned char c = p[i];
        if (c < 0x20 || c == 0x7F) {
            name += ' ';
        } else if (c < 0x80) {
            name += static_cast<char>(c);
        } else {
            name += static_cast<char>(0xC0 | c >> 6);
            name += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

struct Chunk {
    std::array<char, 4> id{};
    uint32_t size = 0;
    std::streamoff data = 0;  // where its data begins
};

class Reader {
  public:
    explicit Reader(const std::string& path) : in_(path, std::ios::binary) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(path, ec);
        size_ = ec ? 0 : static_cast<std::streamoff>(size);
    }
    bool open() const { return static_cast<bool>(in_); }
    std::streamoff size() const { return size_; }
    bool read(std::streamoff at, void* into, size_t count) {
        in_.clear();
        in_.seekg(at);
        in_.read(static_cast<char*>(into), static_cast<std::streamsize>(count));
        return static_cast<size_t>(in_.gcount()) == count;
    }
    // The chunk whose header is at `at`, when the whole of it lies within `end`.
    std::optional<Chunk> chunk(std::streamoff at, std::streamoff end) {
        unsigned char h[8];
        if (at + 8 > end || !read(at, h, 8)) return std::nullopt;
        Chunk c;
        std::memcpy(c.id.data(), h, 4);
        c.size = le32(h + 4);
        c.data = at + 8;
        if (c.data + static_cast<std::streamoff>(c.size) > end) return std::nullopt;
        return c;
    }

  private:
    std::ifstream in_;
    std::streamoff size_ = 0;
};

bool is(const std::array<char, 4>& id, const char* name) {
    return std::memcmp(id.data(), name, 4) == 0;
}

// The next chunk after one: its data, padded to an even length.
std::streamoff after(const Chunk& c) {
    return c.data + static_cast<std::streamoff>(c.size) + (c.size & 1);
}

}  // namespace

std::optional<std::vector<SoundFontPreset>> readSoundFontPresets(const std::string& path,
                                                                 std::string& problem) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        problem = std::filesystem::exists(path, ec) ? "no es un archivo comun" : "no existe";
        return std::nullopt;
    }
    Reader r(path);
    if (!r.open()) {
        problem = "no se pudo leer";
        return std::nullopt;
    }
    const std::string notOne = "no es un SoundFont";
    unsigned char head[12];
    if (!r.read(0, head, sizeof head) || std::memcmp(head, "RIFF", 4) != 0 ||
        std::memcmp(head + 8, "sfbk", 4) != 0) {
        problem = notOne;
        return std::nullopt;
    }
    // A file cut short ends where the disk says it ends, whatever its header claims.
    const std::streamoff end =
        std::min<std::streamoff>(r.size(), 8 + static_cast<std::streamoff>(le32(head + 4)));
    bool info = false, samples = false;
    std::optional<Chunk> table;
    for (std::streamoff at = 12; at < end;) {
        auto c = r.chunk(at, end);
        if (!c) break;
        char form[4];
        if (is(c->id, "LIST") && c->size >= 4 && r.read(c->data, form, 4)) {
            const std::streamoff listEnd = c->data + static_cast<std::streamoff>(c->size);
            if (std::memcmp(form, "INFO", 4) == 0) {
                for (std::streamoff in = c->data + 4; in < listEnd;) {
                    auto sub = r.chunk(in, listEnd);
                    if (!sub) break;
                    info = info || is(sub->id, "ifil");
                    in = after(*sub);
                }
            } else if (std::memcmp(form, "sdta", 4) == 0) {
                samples = true;
            } else if (std::memcmp(form, "pdta", 4) == 0) {
                for (std::streamoff in = c->data + 4; in < listEnd && !table;) {
                    auto sub = r.chunk(in, listEnd);
                    if (!sub) break;
                    if (is(sub->id, "phdr")) table = sub;
                    in = after(*sub);
                }
            }
        }
        at = after(*c);
    }
    // The terminal record and at least one preset.
    if (!info || !samples || !table || table->size % kPresetRecord != 0 ||
        table->size < 2 * kPresetRecord || table->size > kMaxPresetTable) {
        problem = notOne + " (le falta parte de lo que uno lleva, o esta incompleto)";
        return std::nullopt;
    }
    std::vector<unsigned char> bytes(table->size);
    if (!r.read(table->data, bytes.data(), bytes.size())) {
        problem = "no se pudo leer";
        return std::nullopt;
    }
    std::vector<SoundFontPreset> presets;
    for (size_t at = 0; at + kPresetRecord < bytes.size(); at += kPresetRecord) {
        const unsigned char* p = bytes.data() + at;
        presets.push_back({le16(p + 22), le16(p + 20), presetName(p)});
    }
    return presets;
}

std::vector<std::string> programList(const std::vector<SoundFontPreset>& presets, int bank) {
    // The first preset of a number counts, as the synthesizer takes the first it finds.
    std::map<int, std::string> named;
    for (const SoundFontPreset& p : presets)
        if (p.bank == bank && p.program >= 0 && p.program <= 127 && !p.name.empty())
            named.try_emplace(p.program, p.name);
    std::vector<std::string> list;
    list.reserve(128);
    for (int n = 0; n <= 127; ++n) {
        auto it = named.find(n);
        list.push_back(std::to_string(n) + (it == named.end() ? "" : " " + it->second));
    }
    return list;
}

const std::vector<std::string>& soundFontFolders() {
    static const std::vector<std::string> folders{"/usr/share/sounds/sf2", "/usr/share/sounds/sf3"};
    return folders;
}

std::string findSoundFont(const std::string& path) {
    std::error_code ec;
    if (path.empty()) return {};
    if (std::filesystem::is_regular_file(path, ec)) return path;
    const auto name = std::filesystem::path(path).filename();
    if (name.empty()) return {};
    for (const std::string& folder : soundFontFolders()) {
        const auto there = std::filesystem::path(folder) / name;
        if (std::filesystem::is_regular_file(there, ec)) return there.string();
    }
    return {};
}

SessionSoundFont sessionSoundFont(const std::string& named) {
    SessionSoundFont s;
    if (named.empty()) return s;
    const std::string found = findSoundFont(named);
    if (found.empty()) {
        s.note = "no se encontro el SoundFont \"" + named + "\" de la sesion en este equipo";
        return s;
    }
    // A file of that name that is no SoundFont would leave the synthesizer without any.
    std::string problem;
    if (!readSoundFontPresets(found, problem)) {
        s.note = "el SoundFont \"" + named + "\" de la sesion " + problem;
        return s;
    }
    s.path = found;
    return s;
}

std::vector<InstalledSoundFont> installedSoundFonts() {
    static const char* const kKnown[][2] = {
        {"FluidR3_GM", "/usr/share/sounds/sf2/FluidR3_GM.sf2"},
        {"TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2"},
        {"MuseScore_General", "/usr/share/sounds/sf3/MuseScore_General.sf3"},
        {"MuseScore_General", "/usr/share/sounds/sf2/MuseScore_General.sf2"},
    };
    std::vector<InstalledSoundFont> found;
    for (const auto& [name, path] : kKnown) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) continue;
        bool named = false;
        for (const auto& f : found)
            named = named || f.name == name;
        if (!named) found.push_back({name, path});
    }
    return found;
}

}  // namespace tamborel
