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
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "synth/assets.h"
#include "synth/synth.h"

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

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The decoded shipped song with the note blocks of dropped channels emptied, played from engine
// tick `from` on.
std::vector<uint8_t> filteredSong(const bool keep[16], const bool hush[16], uint32_t from, int32_t endFrames) {
    const uint8_t* song = shippedSong();
    std::vector<uint8_t> out(song, song + kSongHeaderBytes);
    for (int c = 0; c < 16; ++c)
        if (hush[c]) {
            uint32_t header = uint32_t(c) << 28 | uint32_t(kEventController) << 24 | 9u << 16 | 1u;
            for (int k = 0; k < 4; ++k) out.push_back(uint8_t(header >> (8 * k)));
            for (uint8_t b : {0, 0, 0, 127}) out.push_back(b);  // tick 0, value 127
        }
    const uint8_t* p = song + kSongHeaderBytes;
    for (uint32_t h = read32(p); h != kSongEndMarker; h = read32(p)) {
        int channel = int(h >> 28), type = int((h >> 24) & 15);
        bool drop = type != kEventController && !keep[channel];
        uint32_t n = h & 0xFFFF;
        const uint8_t* b = p + 4;
        auto tickOf = [&](uint32_t i) { return b[i] | uint32_t(b[n + i]) << 8 | uint32_t(b[2 * n + i]) << 16; };
        std::vector<uint32_t> kept;
        for (uint32_t i = 0; i < n && !drop; ++i) {
            bool later = tickOf(i) >= from;
            bool lastControl = type == kEventController && (i + 1 == n || tickOf(i + 1) >= from);
            if (later || lastControl) kept.push_back(i);
        }
        uint32_t header = (h & 0xFFFF0000u) | uint32_t(kept.size());
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(header >> (8 * k)));
        for (int plane = 0; plane < (type == kEventNoteOn ? 5 : 4); ++plane)
            for (uint32_t i : kept) {
                uint32_t tick = tickOf(i) >= from ? tickOf(i) - from : 0;
                out.push_back(plane < 3 ? uint8_t(tick >> (8 * plane)) : b[plane * n + i]);
            }
        p += blockBytes(h);
    }
    uint32_t length = uint32_t(out.size() - kSongHeaderBytes);
    std::memcpy(&out[12], &length, 4);
    int32_t total = songTotalFrames(song) - int32_t(from * kFramesPerTick);
    if (endFrames > 0) total = std::min(total, endFrames - int32_t(from * kFramesPerTick));
    std::memcpy(&out[4], &total, 4);
    for (int k = 0; k < 4; ++k) out.push_back(0xFF);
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

void fft(std::vector<std::complex<double>>& a) {
    size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        double ang = -2 * M_PI / double(len);
        std::complex<double> wl(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wl;
            }
        }
    }
}

// Mean power per band (edges fc / 2^(w/2) .. fc * 2^(w/2)) over [from, to) ms, mid and side summed.
std::vector<double> bandPower(const std::vector<float>& s, double fromMs, double toMs,
                              const std::vector<double>& centres, double widthOctaves) {
    const size_t n = 8192;
    std::vector<double> power(centres.size(), 0.0);
    size_t frames = s.size() / 2;
    size_t a = size_t(fromMs * kRate / 1000), b = std::min(frames, size_t(toMs * kRate / 1000));
    int windows = 0;
    std::vector<double> hann(n);
    for (size_t i = 0; i < n; ++i) hann[i] = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
    for (size_t start = a; start + n <= b; start += n / 2, ++windows) {
        for (int lane = 0; lane < 2; ++lane) {
            std::vector<std::complex<double>> x(n);
            for (size_t i = 0; i < n; ++i) x[i] = s[2 * (start + i) + lane] * hann[i];
            fft(x);
            for (size_t k = 1; k < n / 2; ++k) {
                double f = double(k) * kRate / double(n), p = std::norm(x[k]);
                for (size_t c = 0; c < centres.size(); ++c)
                    if (f >= centres[c] * std::pow(2.0, -widthOctaves / 2) && f < centres[c] * std::pow(2.0, widthOctaves / 2))
                        power[c] += p;
            }
        }
    }
    // Full-scale sine in one lane through the Hann window: (n/4)^2 per lane after the two halves.
    double norm = windows > 0 ? 1.0 / (double(windows) * 2 * (double(n) / 4) * (double(n) / 4) * 2) : 0;
    for (double& p : power) p *= norm;
    return power;
}

double dB(double p) { return 10 * std::log10(std::max(p, 1e-20)); }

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
        bool keep[16], hush[16] = {};
        for (bool& k : keep) k = true;
        int32_t endFrames = 0;
        uint32_t from = 0;
        for (int i = 3; i + 1 < argc; i += 2) {
            std::string o = argv[i];
            if (o == "--from") {
                from = uint32_t(int64_t(std::atoi(argv[i + 1])) * kRate / 1000 / kFramesPerTick);
            } else if (o == "--end") {
                endFrames = int32_t(int64_t(std::atoi(argv[i + 1])) * kRate / 1000);
            } else if (o == "--only") {
                for (bool& k : keep) k = false;
                for (int c : channelList(argv[i + 1])) keep[c & 15] = true;
                keep[15] = true;  // its clock keeps the master strip awake
            } else if (o == "--hush") {
                for (int c : channelList(argv[i + 1])) hush[c & 15] = true;
            } else if (o == "--mute") {
                for (int c : channelList(argv[i + 1])) keep[c & 15] = false;
            } else {
                return usage();
            }
        }
        std::vector<uint8_t> song = filteredSong(keep, hush, from, endFrames);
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
        std::vector<double> centres;
        for (double c = 62.5; c < 20000; c *= 2) centres.push_back(c);
        std::vector<double> p = bandPower(s, std::atof(argv[3]), std::atof(argv[4]), centres, 1.0);
        for (size_t c = 0; c < centres.size(); ++c) std::printf("%8.1f Hz %7.1f dB\n", centres[c], dB(p[c]));
        return 0;
    }
    if (mode == "margin" && argc == 6) {
        std::vector<float> m, r;
        if (!readWav(argv[2], &m) || !readWav(argv[3], &r)) return std::fprintf(stderr, "cannot read the inputs\n"), 1;
        std::vector<double> centres;
        for (double c = 100; c < 12000; c *= std::pow(2.0, 1.0 / 3)) centres.push_back(c);
        double from = std::atof(argv[4]), to = std::atof(argv[5]);
        std::vector<double> pm = bandPower(m, from, to, centres, 1.0 / 3), pr = bandPower(r, from, to, centres, 1.0 / 3);
        double total = 0, weighted = 0;
        for (size_t c = 0; c < centres.size(); ++c) total += pm[c];
        for (size_t c = 0; c < centres.size(); ++c) weighted += pm[c] / total * (dB(pm[c]) - dB(pr[c]));
        std::printf("%.1f\n", weighted);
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
            std::printf("%8.0f ms %+6.1f dB\n", t, dB(energy(t, t + 30)) - dB(energy(t - 60, t)));
        }
        return 0;
    }
    return usage();
}
