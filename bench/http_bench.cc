// N sequential small HTTPS GETs through one transport (a fresh easy handle per request,
// connections kept in the transport's share) against a bare libcurl loop that reuses one
// easy handle, both against the same fake HTTPS server on loopback. Prints requests per
// second, the ratio and how many connections the fake saw for each loop (one expected).
// Needs root: it reruns itself in a private network namespace where only loopback is up.
//   build/bench/http_bench [--benchmark_...]        MV_HTTP_BENCH_N=2000 by default
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "http/curl/curl_transport.h"
#include "support/fake_server.h"
#include "support/test_certificates.h"

namespace {

// Marks the process that already runs inside the namespace. Only its presence is tested, so
// whatever value it holds stops a further rerun.
constexpr const char* kInNamespace = "MV_HTTP_BENCH_NETNS";

// What both loops share: the directory, the certificates made in it and the server that presents
// them. The server is started last and stopped first.
struct Fixture {
  std::string dir;
  std::unique_ptr<test_support::TestCertificates> certs;
  std::unique_ptr<test_support::FakeServer> server;
};
// Points at a local of main, set before the benchmarks run, because a registered benchmark
// function receives nothing but its state.
Fixture* g_fixture = nullptr;

struct Outcome {
  double requestsPerSecond = 0;
  int connections = 0;
};
// Keyed by loop name; a later run of the same loop overwrites the earlier figures, so main prints
// the last one.
std::map<std::string, Outcome> g_outcomes;

using Clock = std::chrono::steady_clock;

// The server's connect count covers its whole life, so each loop passes the count from before its
// start. If the transport loop left it at 1 and the bare loop ends at 2, the bare loop opened 2 -
// 1 = 1 connection.
void Finish(benchmark::State& state, const std::string& name, Clock::time_point start,
            int connectionsBefore) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  Outcome& o = g_outcomes[name];
  o.requestsPerSecond = static_cast<double>(state.iterations()) / seconds;
  o.connections = g_fixture->server->Count("event", "connect") - connectionsBefore;
  state.counters["requests/s"] = benchmark::Counter(o.requestsPerSecond);
  state.counters["connections"] = o.connections;
}

void TransportGets(benchmark::State& state) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  options->SetCaFile(g_fixture->certs->caFile);
  Http::Curl::TransportFactory factory(options);
  const auto transport = factory.Create({"https://127.0.0.1", g_fixture->server->Port()}, {});
  Http::TransportRequest request;
  request.path = "/answer?body=ok";
  const int before = g_fixture->server->Count("event", "connect");
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    if (transport->Get(request).status != 200) state.SkipWithError("not 200");
  }
  Finish(state, "transport", start, before);
}

// libcurl takes a return value other than the byte count as a write error, so the full size is
// reported; without a callback the bodies would go to stdout.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

void BareCurlGets(benchmark::State& state) {
  CURL* handle = curl_easy_init();
  const std::string url =
      "https://127.0.0.1:" + std::to_string(g_fixture->server->Port()) + "/answer?body=ok";
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  // Peer verification stays on, so the handshake needs the CA that belongs to the fake's
  // certificate.
  curl_easy_setopt(handle, CURLOPT_CAINFO, g_fixture->certs->caFile.c_str());
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Discard);
  const int before = g_fixture->server->Count("event", "connect");
  // No connection exists yet: the first transfer's connect and TLS handshake fall inside the
  // measured time.
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    long status = 0;
    if (curl_easy_perform(handle) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status != 200) {
      state.SkipWithError("transfer failed");
    }
  }
  Finish(state, "bare", start, before);
  curl_easy_cleanup(handle);
}

// Reruns the program in a network namespace of its own with loopback up.
int RerunInNamespace(int argc, char** argv) {
  if (geteuid() != 0) {
    std::fprintf(stderr, "http_bench needs root for a private network namespace\n");
    return 1;
  }
  setenv(kInNamespace, "1", 1);
  // bash -c assigns the words after its script to $0, $1 and so on: $0 becomes this program and
  // "$@" its original flags. The exec hands the program's own exit status back to the caller.
  std::vector<char*> args = {const_cast<char*>("/usr/bin/unshare"), const_cast<char*>("--net"),
                             const_cast<char*>("/bin/bash"), const_cast<char*>("-c"),
                             const_cast<char*>("ip link set lo up && exec \"$0\" \"$@\"")};
  // Resolved now, because after the execs /proc/self/exe would name unshare or bash instead.
  static std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  args.push_back(self.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached only when execv fails, since success replaces the process.
  std::perror("unshare");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kInNamespace) == nullptr) return RerunInNamespace(argc, argv);
  const char* n = std::getenv("MV_HTTP_BENCH_N");
  const long requests = n != nullptr ? std::atol(n) : 2000;

  char dirTemplate[] = "/tmp/mv_http_bench_XXXXXX";
  if (mkdtemp(dirTemplate) == nullptr) return 1;
  Fixture fixture;
  fixture.dir = dirTemplate;
  int status = 0;
  try {
    fixture.certs = std::make_unique<test_support::TestCertificates>(fixture.dir);
    fixture.server = std::make_unique<test_support::FakeServer>(
        "https_server.py",
        std::vector<std::string>{"--cert", fixture.certs->serverFile, "--key",
                                 fixture.certs->serverKey},
        fixture.dir);
    g_fixture = &fixture;
    // A fixed iteration count keeps the library from choosing its own, so both loops make the same
    // number of requests.
    benchmark::RegisterBenchmark("HttpsGet/Transport", &TransportGets)->Iterations(requests);
    benchmark::RegisterBenchmark("HttpsGet/BareCurl", &BareCurlGets)->Iterations(requests);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A loop left out by a benchmark filter has no entry; operator[] then creates one with zeros,
    // which the check before the ratio keeps out of the division.
    const Outcome& t = g_outcomes["transport"];
    const Outcome& b = g_outcomes["bare"];
    std::printf("transport: %.0f requests/s, %d connection(s)\n", t.requestsPerSecond,
                t.connections);
    std::printf("bare curl: %.0f requests/s, %d connection(s)\n", b.requestsPerSecond,
                b.connections);
    if (b.requestsPerSecond > 0) {
      std::printf("ratio transport/bare: %.3f\n", t.requestsPerSecond / b.requestsPerSecond);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http_bench: %s\n", e.what());
    status = 1;
  }
  // The server was given this directory, so it goes before the files do. After a failed start the
  // pointer is null and reset does nothing.
  fixture.server.reset();
  std::filesystem::remove_all(fixture.dir);
  return status;
}
