// The messages of the codecs' failures: the one place where a codec_status
// (image/codec_status.h) becomes text on the console and in the log.
#pragma once

#include <string>

#include "image/codec_status.h"

namespace brinzel {

// Prints the message of `status` (nothing when it is ok); `name` is the
// file the codec read, for the messages that name it. One-piece messages go
// to the console, then to the log; the two-piece ones ("End of file
// reached", "NULL pointer returned for row") piece by piece to the console,
// then to the log; the two lines of "not a palette image" each to both.
void report_codec_failure(const codec_status& status, const std::string& name = "");

}  // namespace brinzel
