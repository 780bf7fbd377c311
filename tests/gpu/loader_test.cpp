// Loading the entry points and checking the extensions through an injected lookup: a fake
// driver answers every name, and each case takes one thing away from it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu/device.h"
#include "gpu/gl.h"
#include "platform/platform.h"

namespace {

// Replaces the real driver with answers held in one global, so loading can be tested without a GL
// context. The fixture or a test fills gDriver, hands fakeLookup to glLoadEntryPoints or
// createDevice, then checks the outcome and, for the loader, the recorded lookups. gDriver has to
// be filled before the load, because the fakes read it on each call.
struct FakeDriver {
    std::vector<std::string> extensions;
    std::string missing;  // a function name the driver lacks
    std::vector<std::string> lookups;
    int extensionCountQueries = 0;
};
FakeDriver gDriver;

void NOCTIL_GLAPI fakeGetIntegerv(GLenum name, GLint* value) {
    if (name == GL_NUM_EXTENSIONS) {
        ++gDriver.extensionCountQueries;
        *value = static_cast<GLint>(gDriver.extensions.size());
    }
}

// The pointer leads into a string owned by gDriver, so it holds only until the driver is replaced
// or its list changes.
const GLubyte* NOCTIL_GLAPI fakeGetStringi(GLenum name, GLuint index) {
    if (name != GL_EXTENSIONS || index >= gDriver.extensions.size()) return nullptr;
    return reinterpret_cast<const GLubyte*>(gDriver.extensions[index].c_str());
}

// Serves names of many different signatures, so only its non-null address is of use.
void NOCTIL_GLAPI fakeAnything() {}

void* fakeLookup(const char* name) {
    // Recorded before the refusal below, so a missing name still counts as looked up; the tests on
    // the last lookup and on the count of 47 depend on this.
    gDriver.lookups.push_back(name);
    if (gDriver.missing == name) return nullptr;
    if (std::strcmp(name, "glGetIntegerv") == 0) return reinterpret_cast<void*>(&fakeGetIntegerv);
    if (std::strcmp(name, "glGetStringi") == 0) return reinterpret_cast<void*>(&fakeGetStringi);
    return reinterpret_cast<void*>(&fakeAnything);
}

std::vector<std::string> allExtensions() {
    // Shuffled among others: the check walks the whole list for each one.
    return {"GL_EXT_texture_filter_anisotropic", "GL_ARB_vertex_shader", "GL_KHR_debug",
            "GL_ARB_vertex_buffer_object", "GL_ARB_shader_objects", "GL_ARB_multitexture",
            "GL_ARB_instanced_arrays", "GL_ARB_fragment_shader", "GL_ARB_framebuffer_object"};
}

class EntryPointTest : public ::testing::Test {
protected:
    void SetUp() override { gDriver = FakeDriver{allExtensions(), "", {}, 0}; }
};

TEST_F(EntryPointTest, CompleteDriverLoadsEveryFunctionInOrder) {
    EXPECT_TRUE(glLoadEntryPoints(fakeLookup));
    // Every one of the 47 names was looked up, in table order, after glGetStringi.
    std::vector<std::string> expected;
    // The names lie end to end, each closed by a zero byte, with an empty name ending the list.
    // "glBindBuffer" has 12 letters, so the step to the next name is 13.
    for (const char* n = kGlEntryPointNames; *n; n += std::strlen(n) + 1) expected.push_back(n);
    ASSERT_EQ(expected.size(), 47u);
    EXPECT_EQ(expected.front(), "glBindBuffer");
    EXPECT_EQ(expected.back(), "glBlendFuncSeparate");
    // Has to end the test on failure, since with fewer lookups end() - 47 would fall before the
    // start.
    ASSERT_GE(gDriver.lookups.size(), expected.size());
    std::vector<std::string> tail(gDriver.lookups.end() - 47, gDriver.lookups.end());
    EXPECT_EQ(tail, expected);
    EXPECT_NE(gl.glBlendFuncSeparate, nullptr);
    EXPECT_NE(gl.glViewport, nullptr);
}

TEST_F(EntryPointTest, WithoutGetStringiNoExtensionIsLookedAt) {
    gDriver.missing = "glGetStringi";
    EXPECT_FALSE(glLoadEntryPoints(fakeLookup));
    EXPECT_EQ(gDriver.extensionCountQueries, 0);
    // The refused name being the last one recorded shows that loading stops there, unlike a
    // missing table entry, after which it goes on.
    EXPECT_EQ(gDriver.lookups.back(), "glGetStringi");
}

TEST_F(EntryPointTest, AnyMissingItemFails) {
    struct Case {
        const char* missingFunction;
        const char* replacedExtension;  // swapped for a near miss
        const char* nearMiss;
    } cases[] = {
        {"glBlendFuncSeparate", nullptr, nullptr},  // the last entry point
        {"glBindBuffer", nullptr, nullptr},         // the first
        {"glUniform3iv", nullptr, nullptr},
        {"glViewport", nullptr, nullptr},  // an OpenGL 1.1 function
        {"", "GL_ARB_multitexture", "GL_ARB_Multitexture"},  // case matters
        {"", "GL_EXT_texture_filter_anisotropic", "GL_EXT_texture_filter_anisotropic2"},
        {"", "GL_ARB_framebuffer_object", "GL_ARB_framebuffer_objec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.missingFunction) + (c.nearMiss ? c.nearMiss : ""));
        gDriver = FakeDriver{allExtensions(), c.missingFunction, {}, 0};
        // Swapping in place keeps the count at nine, so only the name comparison can fail: the
        // longer near miss catches a prefix match, the shorter one a comparison cut to the
        // driver's string.
        if (c.replacedExtension)
            for (std::string& e : gDriver.extensions)
                if (e == c.replacedExtension) e = c.nearMiss;
        EXPECT_FALSE(glLoadEntryPoints(fakeLookup));
        // Loading goes on past a failure: all 47 entry points are still looked up.
        int entryLookups = 0;
        for (const char* n = kGlEntryPointNames; *n; n += std::strlen(n) + 1)
            for (const std::string& l : gDriver.lookups)
                if (l == n) ++entryLookups;
        EXPECT_EQ(entryLookups, 47);
    }
}

void quietBox(const char*, const char*) {}

struct FatalCase {
    // Empty means nothing is refused; null is not allowed, as it is made into a std::string.
    const char* missingFunction;
    const char* droppedExtension;
};

// Runs in the death test's child process, so the box and driver set here never reach the parent.
// createDevice must exit, because returning from here fails EXPECT_EXIT.
void setUpDeviceOn(const FatalCase& c) {
    platformSetFatalBox(quietBox);
    gDriver = FakeDriver{allExtensions(), c.missingFunction, {}, 0};
    if (c.droppedExtension)
        for (std::string& e : gDriver.extensions)
            if (e == c.droppedExtension) e = "GL_none";
    GpuDevice device = {};
    createDevice(&device, fakeLookup);
}

TEST_F(EntryPointTest, SetupEndsTheProcessWithTheOneMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase cases[] = {{"glDrawBuffers", nullptr}, {"", "GL_ARB_instanced_arrays"}};
    for (const FatalCase& c : cases) {
        SCOPED_TRACE(c.missingFunction);
        EXPECT_EXIT(setUpDeviceOn(c), ::testing::ExitedWithCode(1),
                    "Could not load OpenGL extensions\\.");
    }
}

}  // namespace
