#pragma once

#include "engine/player.h"
#include "ui/desk/mesa.h"

// What the lines' steps write to when the desk plays them.
namespace tamborel {

// The song's output: each note and program goes to the device and, while "Grabar Sesion" is
// set, into the recording. One the device refuses is told, and neither sent nor recorded;
// the step goes on (ui/desk/cancion.cpp).
class Mesa::SongOutput final : public StepSink {
  public:
    explicit SongOutput(Mesa& mesa) : mesa_(mesa) {}
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t length) override;
    bool program(const LineModel& line, int16_t program, int16_t channel) override;

  private:
    Mesa& mesa_;
};

}  // namespace tamborel
