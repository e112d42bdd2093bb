// The median of a benchmark's rounds: on a machine shared with other work a
// round that met a burst of the others' load does not move it, as it moves
// a mean.
#pragma once

#include <algorithm>
#include <vector>

namespace tvx::bench {

// The middle value, or the mean of the two middle ones of an even count;
// 0 when there is none.
inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace tvx::bench
