#include "app/load_job.h"

#include <algorithm>

namespace tessik {

void LoadJob::report(std::size_t done, std::size_t total, int from, int to)
{
    const double share = total == 0 ? 1.0 : std::min(1.0, double(done) / double(total));
    percent.store(from + static_cast<int>(share * (to - from)), std::memory_order_relaxed);
}

}  // namespace tessik
