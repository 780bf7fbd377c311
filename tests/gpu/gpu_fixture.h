// Shared test set-up: one small headless window with its GL context for the whole run (window
// creation is slow under Wine), the GL state put back to a fresh context's defaults before each
// test, a device set up on it, and the call recorder over both GL tables.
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
        static DisplayWindow* shared = platformCreateWindow(64, 64, 0, 0, 1024, 768, false);
        window = shared;
        createDevice(&device);
        resetGlState();
        glRecorderStart();
        glRecorderClear();
    }
    void TearDown() override {
        glRecorderStop();
        destroyDevice(&device);
    }

    // What earlier tests may have changed, back to the defaults the device cache assumes.
    static void resetGlState() {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.glUseProgram(0);
        for (GLenum unit = 0; unit < 16; ++unit) {
            gl.glActiveTexture(GL_TEXTURE0 + unit);
            gl.glBindTexture(GL_TEXTURE_2D, 0);
        }
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        for (GLuint i = 0; i < 16; ++i) gl.glDisableVertexAttribArray(i);
        for (GLenum cap : {GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND, GL_CLIP_DISTANCE0}) gl.glDisable(cap);
        gl.glCullFace(GL_BACK);
        gl.glDepthFunc(GL_LESS);
        gl.glDepthMask(GL_TRUE);
        gl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        gl.glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
        gl.glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        gl.glViewport(0, 0, 64, 64);
        gl.glClearColor(0, 0, 0, 0);
        while (gl.glGetError() != GL_NO_ERROR) {
        }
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
