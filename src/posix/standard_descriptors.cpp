#include "posix/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

namespace brinzel {

void open_closed_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1) continue;
    // The lowest free number is `fd` itself: the ones below are open.
    const int opened = ::open("/dev/null", O_RDWR);
    if (opened > 2) ::close(opened);
  }
}

}  // namespace brinzel
