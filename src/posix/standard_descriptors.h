// Standard input, output and error that the caller left closed.
#pragma once

namespace brinzel {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, before
// any file is opened: otherwise the first file the run opens would take the
// free number, and console text would go into the sheet or a question would
// read from a file. A closed standard input then reads as end of input, so
// the questions decline.
void open_closed_standard_descriptors();

}  // namespace brinzel
