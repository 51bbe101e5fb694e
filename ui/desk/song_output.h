#pragma once

#include "engine/player.h"
#include "ui/desk/mesa.h"

// What the lines' steps write to when the desk plays them.
namespace tamborel {

// The file of a recording as the lines' steps write to it: each event on its line's track,
// taking the delta the track still owes. Nothing while no file is open (ui/desk/grabacion.cpp).
class Mesa::RecordingSink final : public StepSink {
  public:
    explicit RecordingSink(Mesa& mesa) : mesa_(mesa) {}
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t length) override;
    bool program(const LineModel& line, int16_t program, int16_t channel) override;

  private:
    Mesa& mesa_;
};

// The song's output: each note and program goes to the device and, while "Grabar Sesion" is
// set, into the recording. One the device refuses is told, and neither sent nor recorded;
// the step goes on (ui/desk/cancion.cpp).
class Mesa::SongOutput final : public StepSink {
  public:
    explicit SongOutput(Mesa& mesa) : mesa_(mesa), file_(mesa) {}
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t length) override;
    bool program(const LineModel& line, int16_t program, int16_t channel) override;

  private:
    Mesa& mesa_;
    RecordingSink file_;
};

}  // namespace tamborel
