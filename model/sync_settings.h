#pragma once

namespace tamborel {

// What the "Sincronizacion" window is set to, and what a session keeps of it: a shared Link
// session, its start and stop, the MIDI beat clock, the JACK transport followed or served.
struct SyncSettings {
    bool link = false;
    bool inicioFin = false;
    bool relojMidi = false;
    bool seguirJack = false;
    bool maestroJack = false;
    bool operator==(const SyncSettings&) const = default;
};

}  // namespace tamborel
