// Output files of noctil-render. Each is written under a hidden temporary name beside its final
// name and renamed onto it only when complete, so a full disk, an error or an interrupt never
// leaves a file that looks finished. Whether an output can be written is checked before any
// rendering starts.
#pragma once
#include <cstdio>
#include <string>

// Empty when a file can be created at `path` (its directory exists, is a directory and takes a
// new file; the path itself is not a directory); otherwise "cannot write PATH: reason".
std::string outputProblem(const std::string& path);

class OutputFile {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary; false with *error set.
    bool open(std::string* error);
    FILE* stream() const { return file_; }
    // fwrite to the stream; on a short write the temporary is removed and *error says why.
    bool write(const void* data, size_t bytes, std::string* error);
    // Flushes and closes the temporary, checking every step, then renames it onto the final
    // name. False with *error set; the temporary is then gone and the final name untouched.
    bool commit(std::string* error);
    // Closes and removes the temporary (a no-op once committed).
    void discard();
    const std::string& path() const { return path_; }

private:
    std::string path_, temp_;
    FILE* file_ = nullptr;
};

// Removes the temporaries of every output still being written: for the exits that skip
// destructors (a fatal error, out of memory). Safe where only async-signal-safe calls may run.
void removeUnfinishedOutputs();
