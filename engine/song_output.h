#pragma once

#include <cstdint>

#include "engine/comun.h"
#include "engine/player.h"
#include "engine/song_player.h"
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

// The song's start on the run's output, at step `step` of row `row`, once what played has
// stopped: each line's counter goes to `step` owing nothing, the song player begins at `row`,
// the device opens and gets every line's program (a recording's file has its own), a device
// that follows the song's clock learns where it begins, and the first step is marked and
// played into `out`. A row whose entries are no patterns holds the song there in silence. A
// failure (a device that cannot be opened, a box that holds no number) is thrown.
void startSong(Comun& comun, StepClock& clock, SongPlayer& player, StepSink& out, int16_t row,
               int step, int32_t length);

}  // namespace tamborel
