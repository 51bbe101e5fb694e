#pragma once

#include <string>

#include "io/session_codec.h"

// The session file on disk: read and checked, or written so that the old file stays as it
// was unless the new one is complete.
namespace tamborel {

// Reads and checks a session file: only a regular file of at most kMaxSessionBytes, its
// reasons in Spanish. Throws SessionError.
SessionData readSessionFile(const std::string& path);
// Writes a session into path: the text is checked as opening checks it, then goes into a
// temporary file beside the target, which replaces the old file only once it is complete.
// Returns why it could not be written, as a sentence, or an empty text when it was.
std::string writeSessionFile(const std::string& path, const SessionData& session);

}  // namespace tamborel
