#pragma once

namespace tamborel {

// The longest text a text box, a combo box or a list entry holds, in characters as Qt counts
// them (UTF-16 code units), and the most entries of a song list: what a session file keeps.
// A longer text is cut at that length, as a text box with a maximum length cuts it.
constexpr int kMaxText = 1024;
constexpr int kMaxListRows = 32768;

}  // namespace tamborel
