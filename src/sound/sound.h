// A project's sound as plain code: decoding a sound file into 48 kHz stereo samples, the
// loudness peaks the waveform strip draws, and the small settings file kept beside the sound in
// a project folder. No scene.
//
// Threads: every function may run on any thread and keeps no state between calls. DecodeSoundFile
// reads a file and may take a second or more for a long sound: never call it on the main thread
// inside a frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pomelu::sound {

constexpr int kRate = 48000, kChannels = 2;  // every decoded sound is 48 kHz stereo
constexpr double kMaxSeconds = 600;          // longer files are refused (memory stays bounded)

// Interleaved int16 samples, kChannels of them a frame (left, right).
struct SoundClip {
  std::vector<int16_t> samples;
  int64_t frames() const { return int64_t(samples.size()) / kChannels; }
  double seconds() const { return double(frames()) / kRate; }
};

struct DecodeResult {
  std::optional<SoundClip> clip;
  std::string errorKey;  // language-table key of the refusal ("" when clip is set)
};

// The refusal keys of DecodeSoundFile (both language tables carry them).
inline constexpr const char* kSoundUnreadable = "soundUnreadable";  // cannot be opened or probed
inline constexpr const char* kSoundNoAudio = "soundNoAudio";        // no audio stream in it
inline constexpr const char* kSoundDamaged = "soundDamaged";        // the stream does not decode
inline constexpr const char* kSoundEmpty = "soundEmpty";            // decodes to no sample at all
inline constexpr const char* kSoundTooLong = "soundTooLong";        // longer than kMaxSeconds

// Decodes WAV, FLAC, Ogg Vorbis, Opus, MP3 (whatever libav reads that has an audio stream), mixed
// or spread to stereo and resampled to kRate. Damaged, empty, no audio stream, longer than
// kMaxSeconds, unreadable: refused with a key. Only the regular file named is read (a named
// pipe, a device or a folder is refused without waiting on it); the name is never taken as a
// network address or another protocol, and a list that names other files is not followed.
DecodeResult DecodeSoundFile(const std::string& path);

// Peak loudness 0 … 1 of `bins` equal slices of [fromFrame, toFrame) (for the waveform strip): the
// largest absolute sample of either channel in each slice over 32768. Frames outside the clip
// count as silence; an empty range or bins <= 0 gives zeros (or nothing).
std::vector<float> WaveformPeaks(const SoundClip&, int64_t fromFrame, int64_t toFrame, int bins);

// The project's sound settings file (FOLDER/sound.info): the lines `offset N` and `muted 0|1`.
// offsetPages = N: the sound begins at page index N (N > 0: N pages of silence first; N < 0: the
// sound's first |N| pages' worth are skipped). Muting silences the play only.
struct SoundTrackInfo {
  int offsetPages = 0;
  bool muted = false;
  bool operator==(const SoundTrackInfo&) const = default;
};
std::string FormatSoundInfo(const SoundTrackInfo&);
// nullopt when damaged: a line that is not `key number`, a value out of range, a line twice.
// A missing line keeps its default; another lower-case key (a later release's setting) is
// passed over; blank lines and a last line without a line break are fine.
std::optional<SoundTrackInfo> ParseSoundInfo(std::string_view text);

// The names of the two files in a project folder.
inline constexpr const char* kTrackFileName = "sound.track";
inline constexpr const char* kInfoFileName = "sound.info";

}  // namespace pomelu::sound
