// Cost of a scrape's portable work: rendering the exposition text of 20
// targets with full counters, and deciding on a scraper's request head.
#include <benchmark/benchmark.h>

#include <string>

#include "metrics/http_request.h"
#include "metrics/metrics_text.h"

namespace morvane {
namespace {

MetricsSnapshot TwentyTargets() {
    MetricsSnapshot s;
    s.version = "1.1.0";
    s.start_time_ms = 1765900800123;
    s.interval_ms = 1000;
    s.last_round_end_ms = 1765990800456;
    for (int i = 0; i < 20; ++i) {
        TargetMetrics t;
        t.label = u"\u673A\u623F desk " + std::u16string(1, static_cast<char16_t>(u'A' + i));
        t.host = "192.168.1." + std::to_string(i + 1);
        t.probe = i % 4 == 0 ? MetricsProbe::kTcp : MetricsProbe::kIcmp;
        t.last_ms = i % 5 == 0 ? -1 : 10 + i;
        t.window_samples = 60;
        t.avg_ms = 12.0f + static_cast<float>(i) / 3.0f;
        t.jitter_ms = 1.0f + static_cast<float>(i) / 7.0f;
        t.loss = static_cast<float>(i % 4) / 60.0f;
        t.warn_ms = 120;
        // A day of samples at one per second.
        for (int n = 0; n < 86400; ++n) CountSample(t.counters, n % 97 == 0 ? -1 : (n * 37 + i) % 300);
        s.targets.push_back(std::move(t));
    }
    return s;
}

void BM_RenderMetricsText20Targets(benchmark::State& state) {
    const MetricsSnapshot snapshot = TwentyTargets();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = RenderMetricsText(snapshot);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RenderMetricsText20Targets);

void BM_DecideScrapeRequest(benchmark::State& state) {
    const std::string head =
        "GET /metrics HTTP/1.1\r\nHost: 127.0.0.1:9464\r\nUser-Agent: scraper/2.45.0\r\n"
        "Accept: text/plain;version=0.0.4;q=1,*/*;q=0.1\r\nAccept-Encoding: gzip\r\n"
        "X-Scrape-Timeout-Seconds: 10\r\n\r\n";
    for (auto _ : state) {
        HttpVerdict v = DecideHttpRequest(head, HttpListener{true});
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_DecideScrapeRequest);

}  // namespace
}  // namespace morvane
