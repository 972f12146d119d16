// The waveform strip's peaks and the sound settings file; see sound.h. Plain code, any thread.
#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "sound/sound.h"

namespace pomelu::sound {
namespace {

// Far beyond any project (a page a second for a day would be 86400 pages); a larger number in
// the file is damage, not a setting.
constexpr int kMaxOffsetPages = 1000000;

}  // namespace

std::vector<float> WaveformPeaks(const SoundClip& clip, int64_t fromFrame, int64_t toFrame,
                                 int bins) {
  if (bins <= 0) return {};
  std::vector<float> peaks(size_t(bins), 0.f);
  if (toFrame <= fromFrame) return peaks;
  const int64_t span = toFrame - fromFrame, have = clip.frames();
  const int16_t* s = clip.samples.data();
  for (int b = 0; b < bins; ++b) {
    // Slice b is [from + span·b/bins, from + span·(b+1)/bins): the slices tile the range
    // exactly, whatever its length against the number of bins.
    int64_t lo = fromFrame + int64_t((__int128)span * b / bins);
    int64_t hi = fromFrame + int64_t((__int128)span * (b + 1) / bins);
    if (hi <= lo) hi = lo + 1;  // fewer frames than bins: a frame serves neighbouring bins
    lo = std::max<int64_t>(lo, 0);
    hi = std::min(hi, have);
    int peak = 0;
    for (int64_t f = lo; f < hi; ++f)
      for (int c = 0; c < kChannels; ++c)
        peak = std::max(peak, std::abs(int(s[f * kChannels + c])));
    peaks[size_t(b)] = std::min(1.f, float(peak) / 32768.f);
  }
  return peaks;
}

std::string FormatSoundInfo(const SoundTrackInfo& info) {
  return "offset " + std::to_string(info.offsetPages) + "\nmuted " + (info.muted ? "1" : "0") +
         "\n";
}

std::optional<SoundTrackInfo> ParseSoundInfo(std::string_view text) {
  SoundTrackInfo info;
  bool sawOffset = false, sawMuted = false;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const size_t sp = line.find(' ');
    if (sp == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, sp), value = line.substr(sp + 1);
    int n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    if (key == "offset" && !sawOffset) {
      if (n < -kMaxOffsetPages || n > kMaxOffsetPages) return std::nullopt;
      info.offsetPages = n;
      sawOffset = true;
    } else if (key == "muted" && !sawMuted) {
      if (n != 0 && n != 1) return std::nullopt;
      info.muted = n == 1;
      sawMuted = true;
    } else if (key == "offset" || key == "muted" || key.empty() ||
               !std::all_of(key.begin(), key.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      return std::nullopt;  // a line twice, or no key at all: not a file this editor wrote
    }
    // Any other lower-case key is a setting of a later release: kept out of the way, not damage.
  }
  return info;
}

}  // namespace pomelu::sound
