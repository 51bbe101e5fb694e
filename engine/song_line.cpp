#include "engine/song_line.h"

#include <algorithm>

#include "model/music.h"
#include "model/numbers.h"

namespace tamborel {

int16_t SongLine::channelNow() const {
    return pitched ? num::toInt16(pitched->channelBox) : info.channel;
}

int16_t SongLine::releaseChannel() const {
    return pitched ? model->releaseChannel(pitched->channelBox) : info.channel;
}

std::string SongLine::boxProblem() const {
    if (!pitched) return {};
    return music::lineBoxProblem(info.names.window, info.names.octaveLabel, pitched->octaveBox,
                                 info.names.channelLabel, pitched->channelBox);
}

std::vector<const SongLine*> inWindowOrder(const SongLines& lines) {
    std::vector<const SongLine*> order;
    for (const SongLine& line : lines)
        order.push_back(&line);
    std::stable_sort(order.begin(), order.end(), [](const SongLine* a, const SongLine* b) {
        return static_cast<int>(a->info.mode) < static_cast<int>(b->info.mode);
    });
    return order;
}

}  // namespace tamborel
