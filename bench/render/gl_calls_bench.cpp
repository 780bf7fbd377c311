// GL calls of one frame of every shot, through the call recorder: all calls, state-setting calls,
// redundant ones (a state set to the value GL already holds, by a model of GL state that follows
// every call since the context was made, the content build included), uniform calls, uniform
// calls to location -1 and uniform location look-ups. Each shot renders a frame first (the
// frame loop's previous one, not counted), then the counted frame 16 ms later.
// Run headless:
//   SDL_VIDEODRIVER=offscreen bench/render/gl_calls_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "bench/render/bench_show.h"
#include "gpu/gl_recorder.h"
#include "render/frame.h"
#include "render/loader.h"

namespace {

struct Counts {
    int64_t calls = 0, stateCalls = 0, redundant = 0, uniforms = 0, uniformsMissing = 0,
            lookUps = 0;
    std::map<std::string, int64_t> redundantByName;
};

// What GL holds as far as the calls say; a key absent from the map is not known yet.
class GlModel {
public:
    // Follows one call; true when it set a state to the value it already had.
    bool redundant(const GlCall& c, const char* name) {
        auto key = [&](std::initializer_list<int64_t> parts) {
            std::string k = name;
            for (int64_t p : parts) k += ":" + std::to_string(p);
            return k;
        };
        auto value = [&](int first, int count) {
            std::string v;
            for (int i = first; i < first + count; ++i)
                v += std::to_string(c.integers[i]) + "/" + std::to_string(c.floats[i]) + ",";
            return v;
        };
        const std::string n = name;
        if (n == "glEnable" || n == "glDisable")
            return set("cap:" + std::to_string(c.integers[0]), n == "glEnable" ? "1" : "0");
        if (n == "glEnableVertexAttribArray" || n == "glDisableVertexAttribArray")
            return set("attrib:" + std::to_string(c.integers[0]),
                       n == "glEnableVertexAttribArray" ? "1" : "0");
        if (n == "glActiveTexture") {
            activeUnit = c.integers[0];
            return set(key({}), value(0, 1));
        }
        if (n == "glBindTexture")
            return set("texture:" + std::to_string(activeUnit) + ":" + std::to_string(c.integers[0]),
                       value(1, 1));
        if (n == "glBindBuffer") {
            if (c.integers[0] == 0x8892) arrayBuffer = c.integers[1];
            return set(key({c.integers[0]}), value(1, 1));
        }
        if (n == "glVertexAttribPointer")
            return set(key({c.integers[0]}), value(1, 5) + std::to_string(arrayBuffer));
        if (n == "glBindFramebuffer" || n == "glPolygonMode")
            return set(key({c.integers[0]}), value(1, 1));
        if (n == "glCullFace" || n == "glDepthFunc" || n == "glDepthMask" || n == "glUseProgram")
            return set(key({}), value(0, 1));
        if (n == "glBlendFuncSeparate" || n == "glClearColor" || n == "glViewport")
            return set(key({}), value(0, 4));
        if (n == "glBlendEquationSeparate") return set(key({}), value(0, 2));
        return false;
    }
    static bool isState(const char* n) {
        static const char* const names[] = {
            "glEnable", "glDisable", "glEnableVertexAttribArray", "glDisableVertexAttribArray",
            "glActiveTexture", "glBindTexture", "glBindBuffer", "glVertexAttribPointer",
            "glBindFramebuffer", "glPolygonMode", "glCullFace", "glDepthFunc", "glDepthMask",
            "glUseProgram", "glBlendFuncSeparate", "glClearColor", "glViewport",
            "glBlendEquationSeparate"};
        for (const char* s : names)
            if (!std::strcmp(s, n)) return true;
        return false;
    }

private:
    bool set(const std::string& k, const std::string& v) {
        auto it = state.find(k);
        const bool same = it != state.end() && it->second == v;
        state[k] = v;
        return same;
    }
    std::map<std::string, std::string> state;
    int64_t activeUnit = 0x84C0, arrayBuffer = 0;
};

GlModel gModel;

// Feeds the recorded calls to the model and adds them up; then clears the recorder.
void takeCalls(Counts* counts) {
    const int32_t n = glRecorderCount();
    if (n > kGlRecorderCapacity)
        std::fprintf(stderr, "gl_calls_bench: %d calls, only %d recorded\n", n, kGlRecorderCapacity);
    for (int32_t i = 0; i < n && i < kGlRecorderCapacity; ++i) {
        const GlCall& c = glRecorderCall(i);
        const char* name = glFunctionName(c.function);
        const bool redundant = gModel.redundant(c, name);
        if (!counts) continue;
        ++counts->calls;
        if (GlModel::isState(name)) {
            ++counts->stateCalls;
            if (redundant) {
                ++counts->redundant;
                ++counts->redundantByName[name];
            }
        }
        if (!std::strncmp(name, "glUniform", 9)) {
            ++counts->uniforms;
            if (c.integers[0] == -1) ++counts->uniformsMissing;
        }
        if (!std::strcmp(name, "glGetUniformLocation")) ++counts->lookUps;
    }
    glRecorderClear();
}

void onTick(const ProgramSet*) { takeCalls(nullptr); }

Show* gShow = nullptr;

void startRecording() {
    glRecorderStart();  // from the load on, so the model knows what the load left
    glRecorderClear();
    setContentTick(onTick);
}

Show* show() {
    if (gShow) return gShow;
    gShow = buildBenchShow(320, 180, 2, startRecording);
    setContentTick(nullptr);
    takeCalls(nullptr);
    return gShow;
}

Counts gAfterLoad;  // every frame after the load, the uncounted ones included

void BM_ShotCalls(benchmark::State& state) {
    Show* s = show();
    const int32_t shot = static_cast<int32_t>(state.range(0));
    const Shot& row = s->shots.items[shot];
    const int32_t t = row.start + mini(shotDuration(row) / 2, 2000);
    Counts counts;
    for (auto _ : state) {
        requestFreshStart(s, t, 60);
        renderFrame(s, t);
        Counts previous;
        takeCalls(&previous);
        gAfterLoad.lookUps += previous.lookUps;
        renderFrame(s, t + 16);
        takeCalls(&counts);
        gAfterLoad.lookUps += counts.lookUps;
    }
    state.counters["calls"] = static_cast<double>(counts.calls);
    state.counters["state"] = static_cast<double>(counts.stateCalls);
    state.counters["redundant"] = static_cast<double>(counts.redundant);
    state.counters["uniforms"] = static_cast<double>(counts.uniforms);
    state.counters["uniform_at_-1"] = static_cast<double>(counts.uniformsMissing);
    state.counters["lookups"] = static_cast<double>(counts.lookUps);
    std::string label = "shot " + std::to_string(shot) + " at " + std::to_string(t + 16);
    for (const auto& [name, n] : counts.redundantByName) label += " " + name + "=" + std::to_string(n);
    state.SetLabel(label);
}
BENCHMARK(BM_ShotCalls)->DenseRange(0, kShotCount - 1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("glGetUniformLocation in all frames after the load: %lld\n",
                static_cast<long long>(gAfterLoad.lookUps));
    benchmark::Shutdown();
    return 0;
}
