// The process's resident memory, for the benchmarks that watch it grow: read
// at a moment, and the highest seen, sampled by a thread of its own so that a
// process whose main loop does not come round is measured too. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace qel::bench {

// Resident memory now, in megabytes (10^6 bytes).
inline double residentMegabytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

// The highest resident memory seen while it lives, every 100 ms.
class PeakMemory {
public:
    PeakMemory()
        : m_thread([this] {
              while (!m_stop) {
                  const double now = residentMegabytes();
                  double seen = m_peak.load();
                  while (now > seen && !m_peak.compare_exchange_weak(seen, now)) {
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              }
          })
    {
    }
    ~PeakMemory()
    {
        m_stop = true;
        m_thread.join();
    }
    PeakMemory(const PeakMemory&) = delete;
    PeakMemory& operator=(const PeakMemory&) = delete;

    double peak() const { return m_peak.load(); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_peak{0};
    std::thread m_thread;
};

} // namespace qel::bench
