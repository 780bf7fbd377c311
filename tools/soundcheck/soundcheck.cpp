// noctil-soundcheck: measurements of the soundtrack for whoever mixes it.
//   render OUT.wav [--from MS] [--end MS] [--only CH,CH...] [--mute CH,CH...] [--hush CH,CH...]
//       the shipped song with only the notes of some channels (controllers stay; channel 15,
//       whose clock wakes the master strip, always plays), as a WAV;
//       from a later start, earlier notes are dropped and each controller keeps its last value;
//       --hush silences the melody channels (5, 6) with controller 9 while their notes still
//       make the rest of the mix give way
//   bands WAV FROM_MS TO_MS
//       octave band levels (62.5 Hz to 16 kHz centres) in dB relative to full scale
//   margin MELODY.wav REST.wav FROM_MS TO_MS
//       how far the melody stands above the rest of the mix in its own third-octave bands,
//       weighted by the melody's energy per band (dB)
//   onset WAV MS...
//       level of the 30 ms after each time against the 60 ms before it (dB)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "synth/assets.h"
#include "synth/synth.h"
#include "tools/soundcheck/song_edit.h"
#include "tools/soundcheck/band_levels.h"

namespace {

constexpr int kRate = 44100;

std::vector<int> channelList(const char* s) {
    std::vector<int> out;
    for (const char* p = s; *p;) {
        out.push_back(std::atoi(p));
        while (*p && *p != ',') ++p;
        if (*p == ',') ++p;
    }
    return out;
}

bool writeWav(const char* path, const std::vector<float>& s) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    uint32_t frames = uint32_t(s.size() / 2), bytes = frames * 8;
    auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) std::fputc(int((v >> (8 * i)) & 255), f);
    };
    std::fwrite("RIFF", 1, 4, f);
    put(36 + bytes, 4);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put(16, 4);
    put(3, 2);
    put(2, 2);
    put(kRate, 4);
    put(kRate * 8, 4);
    put(8, 2);
    put(32, 2);
    std::fwrite("data", 1, 4, f);
    put(bytes, 4);
    bool ok = std::fwrite(s.data(), sizeof(float), s.size(), f) == s.size();
    return std::fclose(f) == 0 && ok;
}

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Reads a float or 16-bit stereo WAV (the chunks this tool and noctil-render write).
bool readWav(const char* path, std::vector<float>* s) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::vector<uint8_t> b;
    uint8_t buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) b.insert(b.end(), buf, buf + n);
    std::fclose(f);
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0) return false;
    int format = 0, bits = 0;
    for (size_t p = 12; p + 8 <= b.size();) {
        uint32_t size = read32(&b[p + 4]);
        if (std::memcmp(&b[p], "fmt ", 4) == 0) {
            format = b[p + 8] | b[p + 9] << 8;
            bits = b[p + 22] | b[p + 23] << 8;
        } else if (std::memcmp(&b[p], "data", 4) == 0) {
            size = uint32_t(std::min<size_t>(size, b.size() - p - 8));
            if (format == 3 && bits == 32) {
                s->resize(size / 4);
                std::memcpy(s->data(), &b[p + 8], s->size() * 4);
            } else if (format == 1 && bits == 16) {
                s->resize(size / 2);
                for (size_t i = 0; i < s->size(); ++i) (*s)[i] = int16_t(b[p + 8 + 2 * i] | b[p + 9 + 2 * i] << 8) / 32768.0f;
            } else {
                return false;
            }
            return true;
        }
        p += 8 + size + (size & 1);
    }
    return false;
}


int usage() {
    std::fprintf(stderr,
                 "usage: noctil-soundcheck render OUT.wav [--from MS] [--end MS] [--only CH,...] [--mute CH,...] [--hush CH,...]\n"
                 "       noctil-soundcheck bands WAV FROM_MS TO_MS\n"
                 "       noctil-soundcheck margin MELODY.wav REST.wav FROM_MS TO_MS\n"
                 "       noctil-soundcheck onset WAV MS...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string mode = argv[1];
    if (mode == "render") {
        SongEdit edit;
        int32_t endMs = 0, fromMs = 0;
        for (int i = 3; i + 1 < argc; i += 2) {
            std::string o = argv[i];
            if (o == "--from") {
                fromMs = std::atoi(argv[i + 1]);
            } else if (o == "--end") {
                endMs = std::atoi(argv[i + 1]);
            } else if (o == "--only") {
                for (bool& k : edit.keep) k = false;
                for (int c : channelList(argv[i + 1])) edit.keep[c & 15] = true;
                edit.keep[15] = true;  // its clock keeps the master strip awake
            } else if (o == "--hush") {
                for (int c : channelList(argv[i + 1])) edit.hush[c & 15] = true;
            } else if (o == "--mute") {
                for (int c : channelList(argv[i + 1])) edit.keep[c & 15] = false;
            } else {
                return usage();
            }
        }
        edit.fromTick = uint32_t(int64_t(fromMs) * kRate / 1000 / kFramesPerTick);
        if (endMs > 0) edit.frames = int32_t(int64_t(endMs) * kRate / 1000) - int32_t(edit.fromTick * kFramesPerTick);
        std::vector<uint8_t> song = editSong(shippedSong(), edit);
        std::vector<float> out(size_t(songBufferFramesOf(song.data())) * 2);
        buildSynthFrom(patchWords, song.data(), nullptr, 0);
        renderSong(out.data());
        destroySynth();
        out.resize(size_t(songTotalFrames(song.data())) * 2);
        if (!writeWav(argv[2], out)) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (mode == "bands" && argc == 5) {
        std::vector<float> s;
        if (!readWav(argv[2], &s)) return std::fprintf(stderr, "cannot read %s\n", argv[2]), 1;
        std::vector<double> centres = octaveCentres();
        std::vector<double> p = bandPower(s, std::atof(argv[3]), std::atof(argv[4]), centres, 1.0);
        for (size_t c = 0; c < centres.size(); ++c) std::printf("%8.1f Hz %7.1f dB\n", centres[c], powerDb(p[c]));
        return 0;
    }
    if (mode == "margin" && argc == 6) {
        std::vector<float> m, r;
        if (!readWav(argv[2], &m) || !readWav(argv[3], &r)) return std::fprintf(stderr, "cannot read the inputs\n"), 1;
        std::printf("%.1f\n", melodyMarginDb(m, r, std::atof(argv[4]), std::atof(argv[5])));
        return 0;
    }
    if (mode == "onset" && argc >= 4) {
        std::vector<float> s;
        if (!readWav(argv[2], &s)) return std::fprintf(stderr, "cannot read %s\n", argv[2]), 1;
        auto energy = [&](double a, double b) {
            size_t i0 = size_t(std::max(0.0, a) * kRate / 1000), i1 = std::min(s.size() / 2, size_t(b * kRate / 1000));
            double e = 0;
            for (size_t i = i0; i < i1; ++i) e += double(s[2 * i]) * s[2 * i] + double(s[2 * i + 1]) * s[2 * i + 1];
            return i1 > i0 ? e / double(i1 - i0) : 0.0;
        };
        for (int i = 3; i < argc; ++i) {
            double t = std::atof(argv[i]);
            std::printf("%8.0f ms %+6.1f dB\n", t, powerDb(energy(t, t + 30)) - powerDb(energy(t - 60, t)));
        }
        return 0;
    }
    return usage();
}
