// Build-time tool: embeds the GLSL sources of a folder into one C++ file as the table
// kShaderSources. A file named NN_<anything>.glsl (NN = 00..30) is source NN; any other .glsl
// file is a shared piece that sources pull in with a line
//     #include "piece.glsl"
// which is replaced by the piece's text (pieces may include pieces; each is taken once per
// source). Every source must begin with "#version 330" and a newline. Missing sources become
// null entries.
//
// Usage: shader_embed <shader folder> <output .cpp>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

constexpr int kSourceCount = 31;

static bool readFile(const fs::path& path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// `#include "name"` on a line of its own (spaces allowed); returns the name or "".
static std::string includedName(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line.compare(i, 8, "#include") != 0) return "";
    size_t open = line.find('"', i + 8);
    if (open == std::string::npos) return "";
    size_t close = line.find('"', open + 1);
    if (close == std::string::npos) return "";
    if (line.find_first_not_of(" \t\r", close + 1) != std::string::npos) return "";
    if (line.find_first_not_of(" \t", i + 8) != open) return "";
    return line.substr(open + 1, close - open - 1);
}

struct Expander {
    fs::path folder;
    std::string error;

    // Appends the expanded text of `text` (from file `origin`) to `out`.
    bool expand(const std::string& text, const std::string& origin, std::set<std::string>* taken,
                std::vector<std::string>* stack, std::string* out) {
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::string name = includedName(line);
            if (name.empty()) {
                *out += line;
                *out += '\n';
                continue;
            }
            for (const std::string& open : *stack) {
                if (open == name) {
                    error = origin + ": include cycle through \"" + name + "\"";
                    return false;
                }
            }
            if (taken->count(name)) continue;  // once per source
            taken->insert(name);
            std::string piece;
            if (!readFile(folder / name, &piece)) {
                error = origin + ": cannot read included file \"" + name + "\"";
                return false;
            }
            if (piece.find("#version") != std::string::npos) {
                error = name + ": a shared piece must not have a #version line";
                return false;
            }
            stack->push_back(name);
            if (!expand(piece, name, taken, stack, out)) return false;
            stack->pop_back();
        }
        return true;
    }
};

static void writeLiteral(std::ostream& o, const std::string& text) {
    o << "    \"";
    for (char c : text) {
        switch (c) {
            case '\\': o << "\\\\"; break;
            case '"': o << "\\\""; break;
            case '\t': o << "\\t"; break;
            case '\r': break;
            case '\n': o << "\\n\"\n    \""; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03o", static_cast<unsigned char>(c));
                    o << buf;
                } else {
                    o << c;
                }
        }
    }
    o << "\"";
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: shader_embed <shader folder> <output .cpp>\n");
        return 2;
    }
    Expander expander;
    expander.folder = argv[1];

    std::map<int, fs::path> sources;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(expander.folder, ec)) {
        std::string name = e.path().filename().string();
        if (e.path().extension() != ".glsl" || name.size() < 4) continue;
        if (!isdigit(static_cast<unsigned char>(name[0])) ||
            !isdigit(static_cast<unsigned char>(name[1])) || name[2] != '_')
            continue;
        int index = (name[0] - '0') * 10 + (name[1] - '0');
        if (index >= kSourceCount) {
            std::fprintf(stderr, "shader_embed: %s: source index above 30\n", name.c_str());
            return 1;
        }
        if (sources.count(index)) {
            std::fprintf(stderr, "shader_embed: two files for source %d: %s and %s\n", index,
                         sources[index].filename().string().c_str(), name.c_str());
            return 1;
        }
        sources[index] = e.path();
    }
    if (ec) {
        std::fprintf(stderr, "shader_embed: cannot list %s\n", argv[1]);
        return 1;
    }
    for (int i = 0; i < kSourceCount; ++i) {
        if (!sources.count(i)) {
            std::fprintf(stderr, "shader_embed: no file for source %d (NN_name.glsl)\n", i);
            return 1;
        }
    }

    std::ostringstream o;
    o << "// Generated by shader_embed from gpu/shaders; do not edit.\n"
         "#include \"gpu/program.h\"\n\n";
    for (const auto& [index, path] : sources) {
        std::string text;
        std::string name = path.filename().string();
        if (!readFile(path, &text)) {
            std::fprintf(stderr, "shader_embed: cannot read %s\n", name.c_str());
            return 1;
        }
        if (text.rfind("#version 330\n", 0) != 0 && text.rfind("#version 330\r\n", 0) != 0) {
            std::fprintf(stderr, "shader_embed: %s must begin with \"#version 330\"\n",
                         name.c_str());
            return 1;
        }
        std::set<std::string> taken;
        std::vector<std::string> stack;
        std::string expanded;
        if (!expander.expand(text, name, &taken, &stack, &expanded)) {
            std::fprintf(stderr, "shader_embed: %s\n", expander.error.c_str());
            return 1;
        }
        o << "// " << name << "\nstatic const char kSource" << index << "[] =\n";
        writeLiteral(o, expanded);
        o << ";\n\n";
    }
    o << "const char* const kShaderSources[kShaderSourceCount] = {\n";
    for (int i = 0; i < kSourceCount; ++i) o << "    kSource" << i << ",\n";
    o << "};\n";

    // Rewrite only on change, so an unchanged shader set does not rebuild the library.
    std::string generated = o.str();
    std::string existing;
    if (readFile(argv[2], &existing) && existing == generated) return 0;
    std::ofstream out(argv[2], std::ios::binary);
    out << generated;
    if (!out) {
        std::fprintf(stderr, "shader_embed: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
