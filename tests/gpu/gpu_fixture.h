// Shared test set-up: a small headless window with a GL context per test (so GL state never
// leaks between tests), a device set up on it, and the call recorder over both GL tables.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "gpu/gl_recorder.h"
#include "platform/platform.h"

using Names = std::vector<std::string>;

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = platformCreateWindow(64, 64, 0, 0, 1024, 768, false);
        setupDevice(&device);
        glRecorderStart();
        glRecorderClear();
    }
    void TearDown() override {
        glRecorderStop();
        releaseDevice(&device);
        platformDestroyWindow(window);
    }

    // Names of the calls recorded since the last clear, in order.
    static std::vector<std::string> callNames() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < glRecorderCount(); ++i)
            names.push_back(glFunctionName(glRecorderCall(i).function));
        return names;
    }
    // The recorded calls of one function, in order.
    static std::vector<GlCall> callsOf(const char* name) {
        std::vector<GlCall> calls;
        int32_t id = glFunctionId(name);
        for (int32_t i = 0; i < glRecorderCount(); ++i)
            if (glRecorderCall(i).function == id) calls.push_back(glRecorderCall(i));
        return calls;
    }
    // True when some recorded call of `name` has these leading integer arguments.
    static bool called(const char* name, std::vector<int64_t> arguments) {
        for (const GlCall& c : callsOf(name)) {
            bool match = true;
            for (size_t i = 0; i < arguments.size(); ++i)
                if (c.integers[i] != arguments[i]) match = false;
            if (match) return true;
        }
        return false;
    }
    // The GL error flag, read around the recorder.
    static GLenum glError() {
        glRecorderStop();
        GLenum e = gl.glGetError();
        glRecorderStart();
        return e;
    }

    DisplayWindow* window = nullptr;
    GpuDevice device = {};
};
