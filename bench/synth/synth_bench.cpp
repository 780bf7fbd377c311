// A whole song rendered as the render thread does it, with each engine: the song seconds per
// second of CPU over the whole song and over its densest second (the one that takes the most
// CPU), the share of frames the scheduled engine ran from its lists, and the peak resident
// memory of the process. Built twice: synth_bench plays the demonstration song, soundtrack_bench
// the show's soundtrack. Time it on one core (taskset -c N): CPU time is what it reads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <vector>

#include "synth/audio.h"
#include "synth/synth.h"

namespace {

double cpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// CPU time at each whole second of song.
struct SecondClock {
    std::vector<double> at;  // at[k]: CPU seconds when second k of song began
    int32_t nextFrame = 0;
};

void afterTick(int32_t framesDone, int32_t, void* context) {
    SecondClock& c = *static_cast<SecondClock*>(context);
    while (framesDone >= c.nextFrame) {
        c.at.push_back(cpuSeconds());
        c.nextFrame += kSampleRate;
    }
}

void wholeSong(benchmark::State& state, SynthEngine engine) {
    std::vector<float> buffer(size_t(songBufferFrames()) * 2);
    double cpu = 0, song = 0, densest = 0, densestAt = 0, scheduled = 0;
    for (auto _ : state) {
        buildSynth();
        synth.engine = engine;
        SecondClock clock;
        clock.at.push_back(cpuSeconds());
        clock.nextFrame = kSampleRate;
        renderSongFrames(buffer.data(), -1, afterTick, &clock);
        double end = cpuSeconds();
        cpu += end - clock.at.front();
        song += songFrames() / double(kSampleRate);
        scheduled = double(synth.scheduledFrames) / double(songFrames());
        destroySynth();
        for (size_t k = 0; k + 1 < clock.at.size(); ++k) {
            if (clock.at[k + 1] - clock.at[k] > densest) {
                densest = clock.at[k + 1] - clock.at[k];
                densestAt = double(k);
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["song_s_per_cpu_s"] = song / cpu;
    state.counters["densest_second_s_per_cpu_s"] = densest > 0 ? 1.0 / densest : 0.0;
    state.counters["densest_second_at_s"] = densestAt;
    state.counters["scheduled_share"] = scheduled;
    state.counters["song_seconds"] = song / double(state.iterations());
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

void Scheduled(benchmark::State& state) { wholeSong(state, EngineScheduled); }
void Reference(benchmark::State& state) { wholeSong(state, EngineReference); }

}  // namespace

BENCHMARK(Scheduled)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(Reference)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
