/*
 * Raises the soft limit on open file descriptors to the hard limit; nothing changes if the limit
 * cannot be read or is already at the maximum, and a failed setrlimit is ignored.
 */
#include "core/FileLimit.h"

#include <sys/resource.h>

namespace core {

void RaiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace core
