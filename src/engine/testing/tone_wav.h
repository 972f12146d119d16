// A small WAV file of a tone for tests that need a sound on disk: 440 Hz at half loudness (peak
// 16384), 16-bit mono at 8 kHz (small, and resampled by any reader that wants 48 kHz). Header
// only, any level's tests; the thread of the test.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace engine::testing {

inline void WriteToneWav(const std::filesystem::path& path, double seconds) {
  const int rate = 8000, n = int(seconds * rate);
  std::string s = "RIFF";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
  };
  auto put16 = [&](uint16_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
  };
  put32(uint32_t(36 + 2 * n));
  s += "WAVEfmt ";
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  s += "data";
  put32(uint32_t(2 * n));
  for (int i = 0; i < n; ++i)
    put16(uint16_t(int16_t(std::lround(16384 * std::sin(2 * M_PI * 440.0 * i / rate)))));
  std::ofstream(path, std::ios::binary).write(s.data(), std::streamsize(s.size()));
}

}  // namespace engine::testing
