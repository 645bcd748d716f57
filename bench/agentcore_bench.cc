// Local-service client calls per second against the fake agent-core service of the tests:
// GetServerId (a token-bearing GET to the service's location on loopback) and the location
// refresh (a GET over the service's unix socket), each from 1 and from 32 threads sharing
// one client, with OSTREL_REUSE_UNIX_SOCKETS unset and set to 1 (it only changes socket
// requests). The fake itself (Python) bounds the figures; compare them with each other.
//   build/bench/agentcore_bench           MV_AGENTCORE_BENCH_N=2000 calls per figure
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "agentcore/capi/osk.h"
#include "agentcore/curl/osk_connection.h"
#include "agentcore/local/osk_client.h"
#include "support/fake_ostrel_service.h"

namespace {

using Clock = std::chrono::steady_clock;

int CallsPerFigure() {
  const char* text = std::getenv("MV_AGENTCORE_BENCH_N");
  const int n = text != nullptr ? std::atoi(text) : 0;
  return n > 0 ? n : 2000;
}

std::atomic<int> g_failures{0};

// `calls` calls of `call` spread over `threads` threads; calls per second.
double Rate(int threads, int calls, const std::function<void()>& call) {
  std::atomic<int> left{calls};
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i) {
    running.emplace_back([&] {
      while (left.fetch_sub(1) > 0) {
        try {
          call();
        } catch (const std::exception&) {
          ++g_failures;
        }
      }
    });
  }
  for (std::thread& thread : running) thread.join();
  return calls / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Figure {
  std::string name;
  double rate;
};

std::vector<Figure> Measure(const char* reuse, int calls) {
  if (reuse != nullptr) {
    setenv("OSTREL_REUSE_UNIX_SOCKETS", reuse, 1);
  } else {
    unsetenv("OSTREL_REUSE_UNIX_SOCKETS");
  }
  auto connection = std::make_shared<Osk::OskConnectionImpl>("bench", "", 32);
  Osk::OskClient client(connection);
  client.ConnectSingleSignOn();
  const auto serverId = [&] {
    char buffer[128];
    std::size_t needed = 0;
    client.GetServerId(buffer, sizeof buffer, &needed);
  };
  const auto refresh = [&] { connection->RefreshLocation(); };
  const std::string suffix = reuse != nullptr ? ", reuse" : ", no reuse";
  std::vector<Figure> figures;
  for (const int threads : {1, 32}) {
    const std::string count = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    figures.push_back({"GetServerId, " + count + suffix, Rate(threads, calls, serverId)});
    figures.push_back({"RefreshLocation, " + count + suffix, Rate(threads, calls, refresh)});
  }
  return figures;
}

}  // namespace

int main() {
  char pattern[] = "/tmp/mv_bench_XXXXXX";
  const char* home = mkdtemp(pattern);
  if (home == nullptr) return 1;
  osk_set_home_path(home);
  int status = 0;
  try {
    test_support::FakeOstrelService service(home);
    const int calls = CallsPerFigure();
    std::vector<Figure> figures = Measure(nullptr, calls);
    for (Figure& figure : Measure("1", calls)) figures.push_back(figure);
    for (const Figure& figure : figures) {
      std::printf("%-40s %9.0f calls/s\n", figure.name.c_str(), figure.rate);
    }
    std::printf(
        "ratios: GetServerId 32/1 threads %.2f (no reuse) %.2f (reuse); reuse/no "
        "reuse, 1 thread: GetServerId %.2f, RefreshLocation %.2f\n",
        figures[2].rate / figures[0].rate, figures[6].rate / figures[4].rate,
        figures[4].rate / figures[0].rate, figures[5].rate / figures[1].rate);
    if (g_failures != 0) std::printf("failed calls: %d\n", g_failures.load());
    status = g_failures != 0 ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "agentcore_bench: %s\n", e.what());
    status = 1;
  }
  std::filesystem::remove_all(home);
  return status;
}
