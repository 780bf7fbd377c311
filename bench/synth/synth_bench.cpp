// The demonstration song rendered as the render thread does it. Reports the realtime factor
// (song seconds per second of CPU) and the peak resident memory of the process.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <vector>

#include "synth/audio.h"

static double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

static void DemoSong(benchmark::State& state) {
    std::vector<float> buffer(size_t(songBufferFrames()) * 2);
    double cpu = 0, song = 0;
    for (auto _ : state) {
        double start = cpuSeconds();
        uint32_t frames = renderSongInto(buffer.data());
        cpu += cpuSeconds() - start;
        song += frames / 44100.0;
        benchmark::DoNotOptimize(buffer.data());
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["realtime_factor"] = song / cpu;
    state.counters["song_seconds"] = song / double(state.iterations());
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(DemoSong)->Unit(benchmark::kSecond)->Iterations(2);

BENCHMARK_MAIN();
