// Decoding a sound file to 48 kHz stereo int16 through libavformat, libavcodec and
// libswresample; see sound.h. Runs on the calling thread (a worker: it reads the file).
//
// The bounds are what keeps a hostile file from costing more than a long sound would: the output
// is counted as it grows and the decode stops once it passes kMaxSeconds; the sample rates and
// channel counts a header may claim are held to what real sound uses, so one decoded frame cannot
// resample into an arbitrarily large buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "sound/sound.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace pomelu::sound {
namespace {

// Real sound lies well inside these; outside them a header is lying or the file is not sound.
constexpr int kMinInputRate = 1000, kMaxInputRate = 768000;
constexpr int kMaxInputChannels = 64;
// A few broken packets in a long stream are a glitch the ear barely hears; more than this share
// of them is a damaged file.
constexpr int kBadPacketShare = 50;  // at most one packet in 50 may fail
// Past this many packets a share above that is certain enough to stop reading: a large file of
// garbage that a demuxer takes for sound is not read to its end.
constexpr int64_t kBadPacketVerdict = 1000;

constexpr int64_t kMaxFrames = int64_t(kMaxSeconds * kRate);
// The resampler and the codecs' padding may add a few milliseconds to a sound of exactly the
// longest length: that one is still taken.
constexpr int64_t kSlackFrames = kRate / 10;

struct FormatCloser {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFreer {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwrFreer {
  void operator()(SwrContext* s) const { swr_free(&s); }
};

DecodeResult Refuse(const char* key) {
  return DecodeResult{std::nullopt, key};
}

// The file the demuxer reads, opened by us: only a regular file (a named pipe, a device or a
// folder is refused without waiting on it), read and sought through its descriptor, so no name
// ever reaches libav's protocols.
struct SoundFile {
  int fd = -1;
  ~SoundFile() {
    if (fd >= 0) ::close(fd);
  }
  bool Open(const std::string& path) {
    // O_NONBLOCK: opening a named pipe must not wait for a writer; it is dropped once the file is
    // known to be a regular one.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
  }
  static int Read(void* opaque, uint8_t* buf, int size) {
    const int fd = static_cast<SoundFile*>(opaque)->fd;
    for (;;) {
      const ssize_t n = ::read(fd, buf, size_t(size));
      if (n > 0) return int(n);
      if (n == 0) return AVERROR_EOF;
      if (errno != EINTR) return AVERROR(errno);
    }
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<SoundFile*>(opaque)->fd;
    if (whence & AVSEEK_SIZE) {
      struct stat st {};
      return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
  }
};

constexpr int kIoBuffer = 1 << 16;

struct IoFreer {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};

// Quiet: a damaged file is refused with a key, libav's own lines would only clutter the log.
void QuietLibav() {
  static const bool once = [] {
    av_log_set_level(AV_LOG_FATAL);
    return true;
  }();
  (void)once;
}

}  // namespace

DecodeResult DecodeSoundFile(const std::string& path) {
  QuietLibav();
  SoundFile file;
  if (!file.Open(path)) return Refuse(kSoundUnreadable);
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  if (!ioBuffer) return Refuse(kSoundUnreadable);
  std::unique_ptr<AVIOContext, IoFreer> io(
      avio_alloc_context(ioBuffer, kIoBuffer, 0, &file, SoundFile::Read, nullptr, SoundFile::Seek));
  if (!io) {
    av_free(ioBuffer);
    return Refuse(kSoundUnreadable);
  }
  AVFormatContext* fmtRaw = avformat_alloc_context();
  if (!fmtRaw) return Refuse(kSoundUnreadable);
  fmtRaw->pb = io.get();
  fmtRaw->flags |= AVFMT_FLAG_CUSTOM_IO;
  // A container that names other files (a playlist, a concatenation list) is not followed.
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "", 0);
  const int opened = avformat_open_input(&fmtRaw, nullptr, nullptr, &opts);
  av_dict_free(&opts);
  if (opened < 0) return Refuse(kSoundUnreadable);  // fmtRaw is freed by the failed open
  std::unique_ptr<AVFormatContext, FormatCloser> fmt(fmtRaw);
  if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return Refuse(kSoundUnreadable);

  const AVCodec* dec = nullptr;
  const int si = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
  if (si == AVERROR_STREAM_NOT_FOUND) {
    // An audio stream that libav will not pick (no channels, no codec) is a broken one.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) return Refuse(kSoundDamaged);
    return Refuse(kSoundNoAudio);
  }
  if (si < 0 || !dec) return Refuse(kSoundDamaged);
  AVStream* st = fmt->streams[si];
  const AVCodecParameters* par = st->codecpar;
  if (par->sample_rate < kMinInputRate || par->sample_rate > kMaxInputRate ||
      par->ch_layout.nb_channels < 1 || par->ch_layout.nb_channels > kMaxInputChannels)
    return Refuse(kSoundDamaged);
  // A container that says it is longer than allowed is refused before anything is decoded; one
  // that says less is not believed: the output is counted below.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0 &&
      double(st->duration) * av_q2d(st->time_base) > kMaxSeconds + 1)
    return Refuse(kSoundTooLong);
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0 &&
      double(fmt->duration) / AV_TIME_BASE > kMaxSeconds + 1)
    return Refuse(kSoundTooLong);

  std::unique_ptr<AVCodecContext, CodecFreer> cc(avcodec_alloc_context3(dec));
  if (!cc || avcodec_parameters_to_context(cc.get(), par) < 0) return Refuse(kSoundDamaged);
  cc->thread_count = 1;  // a sound decodes fast; the export's own threads are busy enough
  if (avcodec_open2(cc.get(), dec, nullptr) < 0) return Refuse(kSoundDamaged);
  // Every other stream's packets are dropped by the demuxer instead of read and thrown away.
  for (unsigned i = 0; i < fmt->nb_streams; ++i)
    if (int(i) != si) fmt->streams[i]->discard = AVDISCARD_ALL;

  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  if (!frame || !packet) return Refuse(kSoundDamaged);

  // The converter follows the decoded frames, not the header: a stream may change its rate or
  // layout part way (chained Ogg), and then the converter is set up anew after draining.
  std::unique_ptr<SwrContext, SwrFreer> swr;
  int swrRate = 0;
  AVChannelLayout swrLayout{};
  int swrFormat = -1;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;  // not const: the call below takes it so

  SoundClip clip;
  // Room for what the container says, within the bound: one allocation for an honest file instead
  // of a vector doubling (and briefly held twice) up to a hundred megabytes. A lying header costs
  // no more than the longest sound would.
  if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0) {
    const double seconds = std::min(double(fmt->duration) / AV_TIME_BASE, kMaxSeconds) * 1.01;
    clip.samples.reserve(size_t(seconds * kRate + kRate / 10) * kChannels);
  }
  bool tooLong = false, damaged = false;
  int64_t packets = 0, badPackets = 0;

  // Appends the converter's output for `in` (nullptr: drain what it holds).
  auto convert = [&](const uint8_t** in, int inFrames) -> bool {
    const int room = swr_get_out_samples(swr.get(), inFrames);
    if (room < 0) return false;
    if (room == 0) return true;
    const int64_t have = clip.frames();
    clip.samples.resize(size_t(have + room) * kChannels);
    uint8_t* out[1] = {reinterpret_cast<uint8_t*>(clip.samples.data() + have * kChannels)};
    const int got = swr_convert(swr.get(), out, room, in, inFrames);
    if (got < 0) {
      clip.samples.resize(size_t(have) * kChannels);
      return false;
    }
    clip.samples.resize(size_t(have + got) * kChannels);
    if (clip.frames() > kMaxFrames + kSlackFrames) {
      tooLong = true;
      return false;
    }
    return true;
  };
  auto drain = [&]() -> bool { return !swr || convert(nullptr, 0); };

  // Takes every frame the decoder has ready.
  auto receive = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_frame(cc.get(), frame.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) {
        ++badPackets;
        return true;
      }
      const int rate = frame->sample_rate;
      const int channels = frame->ch_layout.nb_channels;
      if (rate < kMinInputRate || rate > kMaxInputRate || channels < 1 ||
          channels > kMaxInputChannels) {
        damaged = true;
        return false;
      }
      if (!swr || rate != swrRate || frame->format != swrFormat ||
          av_channel_layout_compare(&frame->ch_layout, &swrLayout) != 0) {
        if (!drain()) return false;
        SwrContext* s = nullptr;
        const bool setUp =
            swr_alloc_set_opts2(&s, &stereo, AV_SAMPLE_FMT_S16, kRate, &frame->ch_layout,
                                AVSampleFormat(frame->format), rate, 0, nullptr) >= 0;
        // A mono sound plays as the same signal on both sides at its own loudness; the
        // converter's default would lower it by 3 dB as if spreading a centre speaker.
        static const double kMonoToStereo[2] = {1.0, 1.0};
        const bool mixed = setUp && (channels != 1 || swr_set_matrix(s, kMonoToStereo, 1) >= 0);
        if (!mixed || swr_init(s) < 0) {
          swr_free(&s);
          damaged = true;
          return false;
        }
        swr.reset(s);
        swrRate = rate;
        swrFormat = frame->format;
        av_channel_layout_uninit(&swrLayout);
        if (av_channel_layout_copy(&swrLayout, &frame->ch_layout) < 0) {
          damaged = true;
          return false;
        }
      }
      const bool ok = convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
      av_frame_unref(frame.get());
      if (!ok) {
        if (!tooLong) damaged = true;
        return false;
      }
    }
  };

  bool going = true;
  while (going) {
    const int r = av_read_frame(fmt.get(), packet.get());
    if (r == AVERROR_EOF) break;
    if (r < 0) {
      // A read error part way is a damaged (or vanished) file, not an end.
      damaged = true;
      break;
    }
    if (packet->stream_index == si) {
      ++packets;
      const int sent = avcodec_send_packet(cc.get(), packet.get());
      if (sent < 0 && sent != AVERROR(EAGAIN)) ++badPackets;
      going = receive();
      if (packets >= kBadPacketVerdict && badPackets * kBadPacketShare > packets) {
        damaged = true;
        going = false;
      }
    }
    av_packet_unref(packet.get());
  }
  if (going && !damaged) {
    avcodec_send_packet(cc.get(), nullptr);
    going = receive() && drain();
    if (!going && !tooLong) damaged = true;
  }
  av_channel_layout_uninit(&swrLayout);

  if (tooLong) return Refuse(kSoundTooLong);
  if (damaged || badPackets * kBadPacketShare > packets) return Refuse(kSoundDamaged);
  if (clip.samples.empty()) {
    // Nothing came out: an empty file says so (no packet, no length); one that promised sound
    // and gave none is damaged.
    const bool promised =
        packets > 0 || badPackets > 0 || (st->duration > 0 && st->duration != AV_NOPTS_VALUE);
    return Refuse(promised ? kSoundDamaged : kSoundEmpty);
  }
  // Giving back the room costs a copy: only worth it when much of it is unused.
  if (clip.samples.capacity() - clip.samples.size() > clip.samples.size() / 16)
    clip.samples.shrink_to_fit();
  return DecodeResult{std::move(clip), ""};
}

}  // namespace pomelu::sound
