#pragma once

#include "engine/comun.h"
#include "engine/player.h"
#include "engine/step_clock.h"

namespace tamborel {

// The song's output: each note and program the song's steps play goes to the run's device
// and, while the song is recorded, into the recording, on the track of the line that plays
// it. One the device refuses is told and neither sent nor recorded; the step goes on. The
// desk and the exports play the song through it.
class SongOutput final : public StepSink {
  public:
    // `recording`: none while the song is not recorded.
    SongOutput(Comun& comun, Messages& messages, StepSink* recording)
        : comun_(comun), messages_(messages), recording_(recording) {}
    void note(const LineModel& line, int16_t key, int16_t velocity, int16_t channel,
              int32_t length) override;
    bool program(const LineModel& line, int16_t program, int16_t channel) override;

  private:
    Comun& comun_;
    Messages& messages_;
    StepSink* recording_;
};

}  // namespace tamborel
