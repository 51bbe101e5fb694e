#include "io/midi_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "io/file_errors.h"
#include "io/recording_folder.h"
#include "model/errors.h"
#include "model/numbers.h"

namespace tamborel {

namespace {

// A failure of the file system: the text says what failed and why, in the musician's
// words. The code is the classic run-time error number closest to it.
ProgramError systemError(int e, const std::string& what) {
    int code = 75;  // error accessing the path or file
    switch (e) {
        case ENOENT:
        case ENOTDIR:
            code = 76;
            break;  // path not found
        case EACCES:
        case EPERM:
        case EROFS:
            code = 70;
            break;  // permission denied
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            code = 61;
            break;  // disk full
        case EIO:
            code = 57;
            break;  // device input/output error
        default:
            break;
    }
    return ProgramError(code, what + ": " + fileReason(e) + ".");
}

std::string cannotCreate(const std::string& path) {
    return "No se puede crear el archivo \"" + path + "\"";
}

std::string cannotWrite(const std::string& path) {
    return "No se pudo escribir el archivo \"" + path + "\"";
}

// Creates an empty temporary file beside `path` (so that the final rename stays within one
// file system and replaces the real name in one step); returns its descriptor and sets
// `temp` to its name. Throws with `what` when the folder cannot take it.
int createTemporary(const std::string& path, std::string& temp, const std::string& what) {
    if (path.empty() || path.back() == '/') throw systemError(EISDIR, what);
    // The name the next start removes when this run ends before the file is complete.
    const std::string prefix = temporaryPrefix(path);
    static unsigned counter = 0;
    auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = prefix + std::to_string((stamp + counter++) % 1000000007ULL);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp = candidate;
            return fd;
        }
        if (errno != EEXIST) throw systemError(errno, what);
    }
    throw systemError(EEXIST, what);
}

// The whole number of a member's value, halves to even; outside lo..hi it is not a value a
// Standard MIDI File can hold.
int whole(double v, int lo, int hi) {
    if (!std::isfinite(v)) throw err::invalidValue();
    double r = num::roundHalfEven(v);
    if (r < lo || r > hi) throw err::invalidValue();
    return static_cast<int>(r);
}

// A variable-length quantity: seven bits a byte, most significant first, every byte but the
// last with its top bit set.
void putVarLen(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n > 1)
        out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

void putTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

// Writes everything or returns false with errno set.
bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes `bytes` into the temporary file open on `fd` (closed either way), makes it durable
// and renames it to `path`; returns 0, or the error number of the step that failed.
int writeAndRename(int fd, const std::string& temp, const std::string& path,
                   const std::vector<uint8_t>& bytes) {
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return e;
    }
    if (::close(fd) != 0) return errno;
    if (::rename(temp.c_str(), path.c_str()) != 0) return errno;
    // Make the new name itself durable; a failure here leaves a complete file all the same.
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

}  // namespace

Midifile::~Midifile() {
    discard();
}

void Midifile::setTicksPerQuarter(int16_t ticks) {
    if (ticks < 1) throw err::invalidValue();
    division_ = ticks;
}

void Midifile::setTrack(int16_t track) {
    if (track < 1 || track > kMaxTracks) throw err::invalidValue();
    track_ = track;
}

void Midifile::setData1(const std::string& text) {
    data1_ = num::value(text);
}

void Midifile::setTimeSignature(int numerator, int denominator) {
    if (numerator < 1 || numerator > 255 || denominator < 1 || denominator > 128 ||
        (denominator & (denominator - 1)) != 0)
        throw err::invalidValue();
    numerator_ = numerator;
    denominator_ = denominator;
}

void Midifile::setDelta(int32_t ticks) {
    if (ticks < 0 || ticks > 0x0FFFFFFF) throw err::invalidValue();
    delta_ = ticks;
}

void Midifile::action(int16_t a) {
    switch (a) {
        case fileaction::kNew:
            start();
            return;
        case fileaction::kEvent:
        case fileaction::kAddTrack:
        case fileaction::kEndTracks:
        case fileaction::kClose:
            break;
        default:
            throw err::invalidValue();
    }
    // The failure to start this file has been reported; the rest of it is dropped quietly.
    if (state_ == State::Failed) return;
    if (state_ == State::Idle) throw err::invalidCall();
    switch (a) {
        case fileaction::kEvent:
            appendEvent();
            break;
        case fileaction::kAddTrack:
            if (declared_ >= kMaxTracks) throw err::invalidValue();
            trackFor(++declared_);
            break;
        case fileaction::kEndTracks:
            endTracks();
            break;
        case fileaction::kClose:
            finish();
            break;
        default:
            break;
    }
}

Midifile::Track& Midifile::trackFor(int number) {
    if (tracks_.size() < static_cast<size_t>(number)) tracks_.resize(static_cast<size_t>(number));
    return tracks_[static_cast<size_t>(number - 1)];
}

void Midifile::start() {
    // A file still open is finished as it stands, so that what it holds is not lost.
    std::exception_ptr previous;
    if (state_ == State::Open) {
        try {
            finish();
        } catch (const std::exception&) {
            previous = std::current_exception();
        }
    }
    discard();
    dropUnsaved();
    state_ = State::Failed;

    const std::string what = cannotCreate(path_);
    if (path_.empty()) throw systemError(ENOENT, what);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw systemError(EISDIR, what);
        if (::access(path_.c_str(), W_OK) != 0) throw systemError(errno, what);
    } else if (errno != ENOENT) {
        // A name the folder cannot hold (too long) would only fail at the final rename,
        // with the whole recording made.
        throw systemError(errno, what);
    }
    fd_ = createTemporary(path_, tempPath_, what);
    openPath_ = path_;
    state_ = State::Open;
    if (previous) std::rethrow_exception(previous);
}

void Midifile::appendEvent() {
    Track& t = trackFor(track_);
    if (t.ended) throw err::invalidCall();
    int status = whole(status_, 0, 255);
    std::vector<uint8_t> event;
    if (status >= 0x80 && status <= 0xEF) {
        event.push_back(static_cast<uint8_t>(status));
        event.push_back(static_cast<uint8_t>(whole(data1_, 0, 127)));
        int kind = status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0)
            event.push_back(static_cast<uint8_t>(whole(data2_, 0, 127)));
    } else if (status == meta::kStatus) {
        int type = whole(data1_, 0, 127);
        if (type == meta::kEndOfTrack) {
            // Kept apart: it is written when the file is, as the track's last event.
            t.ended = true;
            t.endDelta = static_cast<uint32_t>(delta_);
            return;
        }
        event.push_back(0xFF);
        event.push_back(static_cast<uint8_t>(type));
        if (type == meta::kTempo) {
            auto us = static_cast<uint32_t>(whole(tempo_, 1, 0xFFFFFF));
            event.push_back(3);
            event.push_back(static_cast<uint8_t>(us >> 16));
            event.push_back(static_cast<uint8_t>(us >> 8));
            event.push_back(static_cast<uint8_t>(us));
        } else if (type == meta::kTimeSignature) {
            // Numerator, the denominator as a power of two, 24 MIDI clocks to the
            // metronome's click, 8 thirty-seconds to the quarter note.
            int power = 0;
            while ((1 << power) < denominator_)
                ++power;
            event.push_back(4);
            event.push_back(static_cast<uint8_t>(numerator_));
            event.push_back(static_cast<uint8_t>(power));
            event.push_back(24);
            event.push_back(8);
        } else if (type >= 1 && type <= 15) {
            // The text events (track name, lyric, marker, ...) carry the text of setText.
            putVarLen(event, static_cast<uint32_t>(text_.size()));
            event.insert(event.end(), text_.begin(), text_.end());
        } else {
            throw err::invalidValue();
        }
    } else {
        throw err::invalidValue();
    }
    putVarLen(t.bytes, static_cast<uint32_t>(delta_));
    t.bytes.insert(t.bytes.end(), event.begin(), event.end());
}

void Midifile::endTracks() {
    for (Track& t : tracks_) {
        if (t.ended) continue;
        t.ended = true;
        t.endDelta = 0;
    }
}

void Midifile::finish() {
    endTracks();
    if (tracks_.empty()) tracks_.resize(1);

    std::vector<uint8_t> out;
    putTag(out, "MThd");
    put32(out, 6);
    put16(out, 1);  // format 1: tracks played together
    put16(out, static_cast<uint16_t>(tracks_.size()));
    put16(out, static_cast<uint16_t>(division_));
    for (const Track& t : tracks_) {
        std::vector<uint8_t> end;
        putVarLen(end, t.endDelta);
        end.insert(end.end(), {0xFF, 0x2F, 0x00});
        putTag(out, "MTrk");
        put32(out, static_cast<uint32_t>(t.bytes.size() + end.size()));
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
        out.insert(out.end(), end.begin(), end.end());
    }

    const int fd = fd_;
    fd_ = -1;
    if (int e = writeAndRename(fd, tempPath_, openPath_, out)) {
        // The take stays in memory, so that it can still be saved elsewhere.
        unsaved_ = std::move(out);
        unsavedPath_ = openPath_;
        std::string what = cannotWrite(openPath_);
        discard();
        throw systemError(e, what);
    }
    tempPath_.clear();
    discard();
}

void Midifile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
    tempPath_.clear();
    openPath_.clear();
    tracks_.clear();
    declared_ = 0;
    state_ = State::Idle;
}

void Midifile::saveUnsavedAs(const std::string& path) {
    const std::string what = cannotWrite(path);
    if (path.empty()) throw systemError(ENOENT, what);
    std::string temp;
    const int fd = createTemporary(path, temp, what);
    if (int e = writeAndRename(fd, temp, path, unsaved_)) {
        ::unlink(temp.c_str());
        throw systemError(e, what);
    }
    dropUnsaved();
}

void Midifile::dropUnsaved() {
    unsaved_.clear();
    unsaved_.shrink_to_fit();
    unsavedPath_.clear();
}

int Midifile::removeStaleTemporaries(const std::string& folder) {
    return tamborel::removeStaleTemporaries(folder, {".mid"});
}

}  // namespace tamborel
