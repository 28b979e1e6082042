/*
 * A repeating high-priority timer compares each tick's monotonic time with the moment it was due
 * and collects the late ones in memory. The file is written only by the destructor, so measuring
 * causes no disk stalls of its own.
 */
#include "main_loop_probe.hpp"

#include <glib.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace larkspen::platform {

namespace {
constexpr int kIntervalMs = 5;
constexpr double kReportOverMs = 2.0;
}  // namespace

struct MainLoopProbe::State {
  std::string path;
  guint source = 0;
  gint64 expected_us = 0;
  std::vector<std::pair<gint64, double>> stalls;  // wall-clock ms, stall ms

  static gboolean tick(gpointer data) {
    auto* self = static_cast<State*>(data);
    const gint64 now = g_get_monotonic_time();
    const double late_ms = static_cast<double>(now - self->expected_us) / 1000.0;
    if (late_ms > kReportOverMs) self->stalls.emplace_back(g_get_real_time() / 1000, late_ms);
    // Counted from this tick, not the missed one, so a stall is noted once: due at 5000 us but run
    // at 45000, it records 40.0 and expects 50000 next.
    self->expected_us = now + kIntervalMs * 1000;
    return G_SOURCE_CONTINUE;
  }
};

MainLoopProbe::MainLoopProbe(std::string report_path) : state_(new State) {
  state_->path = std::move(report_path);
  state_->expected_us = g_get_monotonic_time() + kIntervalMs * 1000;
  state_->source = g_timeout_add_full(G_PRIORITY_HIGH, kIntervalMs, State::tick, state_, nullptr);
}

MainLoopProbe::~MainLoopProbe() {
  // The source holds a bare pointer to the state, so it goes before the delete.
  g_source_remove(state_->source);
  if (FILE* out = std::fopen(state_->path.c_str(), "w")) {
    for (const auto& [at, ms] : state_->stalls) std::fprintf(out, "%lld %.1f\n", static_cast<long long>(at), ms);
    std::fclose(out);
  }
  delete state_;
}

}  // namespace larkspen::platform
