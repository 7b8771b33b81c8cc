// Cost of the per-frame poll of the HTTP client with three requests in flight (to a loopback
// peer that accepts and never answers, so they stay in flight for the whole measurement).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/net/curl_http_backend.hpp"
#include "support/loopback_http.hpp"

namespace {

using velmora::engine::CurlHttpBackend;
using velmora::engine::HttpRequest;

void BM_PollThreeInFlight(benchmark::State& state) {
  velmora::test::SilentServer silent;
  CurlHttpBackend http;
  for (int i = 0; i < 3; ++i) {
    HttpRequest request;
    request.url = silent.baseUrl() + "/vantor/highscore/index.php?n=" + std::to_string(i);
    http.send(request);
  }
  // Let the connections be made and the requests written before measuring.
  for (int i = 0; i < 200; ++i) http.poll();
  for (auto _ : state) {
    http.poll();
    benchmark::ClobberMemory();
  }
  if (http.inFlight() != 3) state.SkipWithError("requests left flight during the measurement");
}
BENCHMARK(BM_PollThreeInFlight)->Unit(benchmark::kMicrosecond);

void BM_PollIdle(benchmark::State& state) {
  CurlHttpBackend http;
  for (auto _ : state) http.poll();
}
BENCHMARK(BM_PollIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
