// The program table build, rebuild, compile, the embedded sources and the embedding tool.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "gpu/program.h"
#include "gpu_fixture.h"

namespace {

class ProgramTest : public GpuTest {
protected:
    // The handles are preset to -7 because table indices start at zero, so a slot that a build
    // never wrote cannot pass for a real entry.
    void SetUp() override {
        GpuTest::SetUp();
        set.device = &device;
        for (ProgramHandle& p : set.programs) p = ProgramHandle{-7};
        setShaderChecks(true);
    }
    ProgramSet set;
};

TEST(ShaderSources, WrittenSourcesAreSelfContainedGlsl330) {
    // These four must be present by name. The loop below skips null entries, so on its own it
    // would also pass on a table holding nothing but nulls.
    for (int i : {0, 1, 2, 6}) EXPECT_NE(kShaderSources[i], nullptr) << i;
    for (int i = 0; i < kShaderSourceCount; ++i) {
        if (!kShaderSources[i]) continue;
        SCOPED_TRACE(i);
        // Thirteen characters take in the newline, so a first line such as "#version 330 core"
        // fails as well.
        EXPECT_EQ(std::strncmp(kShaderSources[i], "#version 330\n", 13), 0);
        EXPECT_EQ(std::strstr(kShaderSources[i], "#include"), nullptr);
    }
}

// Builds each row against the fixture's device. A build appends one entry, so the count read
// before it is the index the new handle must hold.
TEST_F(ProgramTest, EveryRowBuildsItsProgramInTheNextTableEntry) {
    int failuresBefore = shaderFailureCount();
    for (int32_t row = 0; row < kProgramCount; ++row) {
        SCOPED_TRACE(row);
        const ProgramRow& r = kProgramTable[row];
        // A row's slot equals its row number, which is why the checks below can look up
        // set.programs by row.
        EXPECT_EQ(r.slot, row);
        int32_t tableBefore = device.programs.count;
        EXPECT_TRUE(buildProgram(&set, row));
        ASSERT_EQ(device.programs.count, tableBefore + 1);
        EXPECT_EQ(set.programs[row].index, tableBefore);
        EXPECT_NE(device.programs.items[set.programs[row].index].program, 0u);
    }
    EXPECT_EQ(shaderFailureCount(), failuresBefore);  // every program links cleanly

    int32_t count = device.programs.count;
    glRecorderClear();
    // A row outside the table is refused up front: the result is false, the table does not grow
    // and no GL call is made. The recorder was cleared just before, so its count covers this call
    // alone.
    EXPECT_FALSE(buildProgram(&set, 26));
    EXPECT_EQ(device.programs.count, count);
    EXPECT_EQ(glRecorderCount(), 0);
}

// A rebuild reuses the table entry, so handles held elsewhere keep their index while the GL names
// behind it change.
TEST_F(ProgramTest, RebuildDeletesThePreviousProgramAndShadersFirst) {
    ASSERT_TRUE(buildProgram(&set, 5));
    int32_t index = set.programs[5].index;
    // Taken by value, because the rebuild overwrites this entry and the old names are needed for
    // the delete checks.
    ShaderProgram old = device.programs.items[index];
    glRecorderClear();
    rebuildProgram(&device, ProgramHandle{index}, nullptr, kShaderSources[6]);
    Names names = callNames();
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(Names(names.begin(), names.begin() + 3),
              (Names{"glDeleteProgram", "glDeleteShader", "glDeleteShader"}));
    EXPECT_TRUE(called("glDeleteProgram", {old.program}));
    EXPECT_TRUE(called("glDeleteShader", {old.vertexShader}));
    EXPECT_TRUE(called("glDeleteShader", {old.fragmentShader}));
    const ShaderProgram& now = device.programs.items[index];
    EXPECT_EQ(now.vertexShader, 0u);  // no vertex source given
    EXPECT_NE(now.fragmentShader, 0u);
    std::vector<GlCall> attach = callsOf("glAttachShader");
    ASSERT_EQ(attach.size(), 1u);
    EXPECT_EQ(attach[0].integers[1], now.fragmentShader);
    // One NUL-terminated string, no length array.
    std::vector<GlCall> source = callsOf("glShaderSource");
    ASSERT_EQ(source.size(), 1u);
    // The recorded integers follow the argument order of glShaderSource: shader, count, strings,
    // lengths. A null lengths argument makes GL read up to the terminator.
    EXPECT_EQ(source[0].integers[1], 1);
    EXPECT_EQ(source[0].integers[3], 0);

    // Vertex shader then fragment shader.
    glRecorderClear();
    rebuildProgram(&device, ProgramHandle{index}, kShaderSources[0], kShaderSources[6]);
    attach = callsOf("glAttachShader");
    ASSERT_EQ(attach.size(), 2u);
    EXPECT_EQ(attach[0].integers[1], device.programs.items[index].vertexShader);
    EXPECT_EQ(attach[1].integers[1], device.programs.items[index].fragmentShader);
}

TEST_F(ProgramTest, CompileFailurePrintsTheLogWhenChecksAreOn) {
    // An empty entry appended by hand gives the rebuild a valid index without going through
    // buildProgram.
    arrayAppend(device.programs, ShaderProgram{});
    int32_t index = device.programs.count - 1;
    int failures = shaderFailureCount();
    testing::internal::CaptureStderr();
    rebuildProgram(&device, ProgramHandle{index}, kShaderSources[0], "#version 330\nvoid main() { nonsense; }\n");
    std::string log = testing::internal::GetCapturedStderr();
    // Only growth is asked for, not exactly one, so one bad rebuild may count more than one
    // failure.
    EXPECT_GT(shaderFailureCount(), failures);
    EXPECT_NE(log.find("program " + std::to_string(index) + ": fragment compile failed"),
              std::string::npos)
        << log;

    // With checks off, the same bad source must leave both stderr and the failure count untouched.
    setShaderChecks(false);
    failures = shaderFailureCount();
    testing::internal::CaptureStderr();
    rebuildProgram(&device, ProgramHandle{index}, kShaderSources[0], "#version 330\nvoid main() { nonsense; }\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(shaderFailureCount(), failures);
    // The switch is not part of the fixture object, so leaving it off would carry over into tests
    // that do not set it themselves.
    setShaderChecks(true);
}

#ifdef NOCTIL_SHADER_EMBED
namespace fs = std::filesystem;

// Runs the embedding tool as a separate process on a scratch folder. A test writes its sources,
// calls run(), then looks at the exit status, the generated text or errors().
class ShaderEmbedTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the folder name, so tests of this fixture that run side by
        // side do not delete each other's files.
        dir = fs::temp_directory_path() /
              ("noctil_embed_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what an aborted run may have left, since a stale numbered file would count as a
        // second file for its source.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before the tool can read it.
    void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }
    // A plain source for every index 0..30 not listed in taken (the tool wants all 31).
    void writeOtherSources(const std::vector<int>& taken) {
        for (int i = 0; i < kShaderSourceCount; ++i) {
            if (std::find(taken.begin(), taken.end(), i) != taken.end()) continue;
            char name[16];
            std::snprintf(name, sizeof name, "%02d_s.glsl", i);
            write(name, "#version 330\nvoid main() {}\n");
        }
    }
    // Returns the stderr text of the latest run(), which overwrites err.txt each time.
    std::string errors() const {
        std::ifstream in(dir / "err.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Exit status of the tool; the output text in *out.
    int run(std::string* out = nullptr) {
        // The arguments are the source folder and the output file. The shell creates err.txt in
        // that same folder before the tool starts, so the tool has to pass over files that are not
        // sources.
        std::string cmd = std::string(NOCTIL_SHADER_EMBED) + " " + dir.string() + " " +
                          (dir / "out.cpp").string() + " 2>" + (dir / "err.txt").string();
        // The form of this status depends on the platform, so the tests compare it only with zero.
        int status = std::system(cmd.c_str());
        if (out) {
            std::ifstream in(dir / "out.cpp");
            std::stringstream s;
            s << in.rdbuf();
            *out = s.str();
        }
        return status;
    }
    static int occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    fs::path dir;
};

TEST_F(ShaderEmbedTest, InlinesPiecesOncePerSource) {
    // Source 0 reaches q.glsl only through p.glsl, while source 1 names it twice, once with an
    // indented line.
    write("00_a.glsl", "#version 330\n#include \"p.glsl\"\nvoid main() {}\n");
    write("01_b.glsl", "#version 330\n  #include \"q.glsl\"\n#include \"q.glsl\"\nvoid main() {}\n");
    write("p.glsl", "#include \"q.glsl\"\nfloat p() { return q(); }\n");
    write("q.glsl", "float q() { return 1.0; }\n");
    write("30_last.glsl", "#version 330\r\nvoid main() { \"\\x\"; }\n");
    writeOtherSources({0, 1, 30});
    std::string out;
    ASSERT_EQ(run(&out), 0);
    // The output holds C++ string literals, so the newline is searched for as a backslash and an
    // n. Without the once-per-source rule source 1 alone would give two copies, and the total
    // would be three.
    EXPECT_EQ(occurrences(out, "float q() { return 1.0; }\\n"), 2);  // once in each of 0 and 1
    EXPECT_EQ(occurrences(out, "float p()"), 1);
    // The pattern has an escaped quote, so it matches only inside the embedded texts and not an
    // include line of the generated file itself.
    EXPECT_EQ(occurrences(out, "#include \\\""), 0);  // no include left in the texts
    EXPECT_EQ(occurrences(out, "    nullptr,"), 0);
    EXPECT_EQ(occurrences(out, "kSource30,"), 1);
    EXPECT_EQ(occurrences(out, "\\\"\\\\x\\\""), 1);  // quotes and backslashes escaped
    // The piece comes where its include line was, before the rest of the source.
    size_t q = out.find("float q()"), main = out.find("void main()");
    // If the piece were missing, q would be npos, the largest size_t, and this would fail too.
    EXPECT_LT(q, main);
}

TEST_F(ShaderEmbedTest, RejectsBrokenInput) {
    // Every case has the other sources in place, so each fails for its own reason.
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;
        std::vector<int> taken;  // indices the case writes itself or leaves out
        const char* error;       // what the tool says
    } cases[] = {
        {"no #version", {{"03_x.glsl", "void main() {}\n"}}, {3}, "must begin"},
        {"missing piece", {{"03_x.glsl", "#version 330\n#include \"nothere.glsl\"\n"}}, {3}, "nothere"},
        {"cycle", {{"03_x.glsl", "#version 330\n#include \"p.glsl\"\n"},
                   {"p.glsl", "#include \"q.glsl\"\n"},
                   {"q.glsl", "#include \"p.glsl\"\n"}}, {3}, "p.glsl"},
        {"piece with #version", {{"03_x.glsl", "#version 330\n#include \"p.glsl\"\n"},
                                 {"p.glsl", "#version 330\n"}}, {3}, "p.glsl"},
        {"two files for one source", {{"04_a.glsl", "#version 330\n"}, {"04_b.glsl", "#version 330\n"}}, {4}, "two files"},
        {"index above 30", {{"31_x.glsl", "#version 330\n"}}, {}, "above 30"},
        {"a source missing", {}, {7}, "no file for source 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty folder, or the broken file of the case before would make
        // this one fail as well.
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [name, text] : c.files) write(name, text);
        writeOtherSources(c.taken);
        EXPECT_NE(run(), 0);
        // A non-zero status alone could come from some other fault, so the message must name the
        // expected one.
        EXPECT_NE(errors().find(c.error), std::string::npos) << errors();
    }
}
#endif

}  // namespace
