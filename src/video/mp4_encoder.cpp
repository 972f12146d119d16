// The H.264 MP4 writer; see mp4_encoder.h.
#include "video/mp4_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/platform/output_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace pomelu::video {

namespace {

std::string AvText(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// The muxer writes through these to the temporary file (it seeks back to fill in sizes).
int WritePacket(void* opaque, uint8_t* buf, int size) {  // the older signature: not const
  FILE* f = static_cast<FILE*>(opaque);
  return std::fwrite(buf, 1, size_t(size), f) == size_t(size) ? size : AVERROR(EIO);
}

int64_t SeekFile(void* opaque, int64_t offset, int whence) {
  FILE* f = static_cast<FILE*>(opaque);
  if (whence & AVSEEK_SIZE) {
    const off_t here = ftello(f);
    if (fseeko(f, 0, SEEK_END) != 0) return AVERROR(errno);
    const off_t size = ftello(f);
    fseeko(f, here, SEEK_SET);
    return size;
  }
  if (fseeko(f, off_t(offset), whence & ~AVSEEK_FORCE) != 0) return AVERROR(errno);
  return ftello(f);
}

constexpr int kIoBuffer = 1 << 16;
constexpr int64_t kSoundBitRate = 128000;

}  // namespace

struct Mp4Encoder::State {
  std::string path;
  engine::OutputFile out;
  int srcWidth = 0, srcHeight = 0, width = 0, height = 0;
  int frames = 0;
  bool open = false, finished = false;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  std::vector<uint8_t> topRows;
  AVRational rate{};

  // The sound (none when audioCodec is null): its samples, the sample frame of them at the first
  // picture, how many sample frames the stream has been sent and where it must end at the most
  // (the end of the sound).
  std::span<const int16_t> sound;
  int64_t soundStart = 0, audioSent = 0, audioLimit = 0;
  AVCodecContext* audioCodec = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* audioFrame = nullptr;

  ~State() {
    av_frame_free(&audioFrame);
    avcodec_free_context(&audioCodec);
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    CloseIo();
    avformat_free_context(fmt);
    // An unfinished file never reaches its name (out's destructor drops it).
  }

  void CloseIo() {
    if (fmt && fmt->pb) {
      avio_flush(fmt->pb);
      av_freep(&fmt->pb->buffer);
      avio_context_free(&fmt->pb);
    }
  }

  [[noreturn]] void Fail(const std::string& what, int err) {
    throw std::runtime_error(what + " '" + path + "'" + (err ? ": " + AvText(err) : ""));
  }

  // Sends `f` (null: the end) to `c` and writes every packet it has ready into `st`; the
  // muxer interleaves the two streams by time.
  void Drain(AVCodecContext* c, AVStream* st, AVFrame* f) {
    int r = avcodec_send_frame(c, f);
    if (r < 0) Fail("cannot encode a frame of", r);
    for (;;) {
      r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
      if (r < 0) Fail("cannot encode a frame of", r);
      av_packet_rescale_ts(packet, c->time_base, st->time_base);
      packet->stream_index = st->index;
      r = av_interleaved_write_frame(fmt, packet);
      if (r < 0) Fail("cannot write", r);
    }
  }
  void Drain(AVFrame* f) { Drain(codec, stream, f); }

  // Sets up the AAC stream (before the header is written).
  void StartSound() {
    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    if (!aac) throw std::runtime_error("no AAC encoder is installed");
    audioStream = avformat_new_stream(fmt, nullptr);
    audioCodec = avcodec_alloc_context3(aac);
    audioFrame = av_frame_alloc();
    if (!audioStream || !audioCodec || !audioFrame) throw std::bad_alloc();
    audioCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;  // what the AAC encoder takes
    audioCodec->sample_rate = Mp4Encoder::kSoundRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (av_channel_layout_copy(&audioCodec->ch_layout, &stereo) < 0) throw std::bad_alloc();
    audioCodec->bit_rate = kSoundBitRate;
    audioCodec->time_base = AVRational{1, Mp4Encoder::kSoundRate};
    audioCodec->thread_count = 1;
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) audioCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast coder encodes about four times as fast as the default search (a ten-minute sound
    // in seconds, not half a minute) and, at this rate, measures no worse against the source.
    av_opt_set(audioCodec->priv_data, "aac_coder", "fast", 0);
    int r = avcodec_open2(audioCodec, aac, nullptr);
    if (r < 0) Fail("cannot start the AAC encoder for", r);
    r = avcodec_parameters_from_context(audioStream->codecpar, audioCodec);
    if (r < 0) Fail("cannot set up", r);
    audioStream->time_base = audioCodec->time_base;
    audioFrame->format = AV_SAMPLE_FMT_FLTP;
    audioFrame->sample_rate = Mp4Encoder::kSoundRate;
    if (av_channel_layout_copy(&audioFrame->ch_layout, &audioCodec->ch_layout) < 0)
      throw std::bad_alloc();
    audioFrame->nb_samples = audioCodec->frame_size;
    r = av_frame_get_buffer(audioFrame, 0);
    if (r < 0) Fail("cannot set up", r);
  }

  // Encodes the sound up to sample frame `until` of the stream (held to the sound's end), in
  // whole codec frames; `last` also sends the final short frame. Before the sound's start and
  // past its samples the stream is silence.
  void FeedSound(int64_t until, bool last) {
    if (!audioCodec) return;
    until = std::min(until, audioLimit);
    const int size = audioCodec->frame_size;
    const bool shortLast = audioCodec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    while (audioSent < until) {
      int n = int(std::min<int64_t>(size, until - audioSent));
      if (n < size && !last) return;  // the rest waits for the next picture
      int r = av_frame_make_writable(audioFrame);
      if (r < 0) Fail("cannot encode the sound of", r);
      float* left = reinterpret_cast<float*>(audioFrame->data[0]);
      float* right = reinterpret_cast<float*>(audioFrame->data[1]);
      const int64_t have = int64_t(sound.size()) / Mp4Encoder::kSoundChannels;
      for (int i = 0; i < size; ++i) {
        const int64_t at = soundStart + audioSent + i;
        const bool inside = i < n && at >= 0 && at < have;
        left[i] = inside ? sound[size_t(at) * 2] / 32768.f : 0.f;
        right[i] = inside ? sound[size_t(at) * 2 + 1] / 32768.f : 0.f;
      }
      // A codec that needs whole frames gets the last one padded with silence.
      audioFrame->nb_samples = shortLast ? n : size;
      audioFrame->pts = audioSent;
      audioSent += n;
      Drain(audioCodec, audioStream, audioFrame);
      audioFrame->nb_samples = size;
    }
  }

  // The stream's sample frame where picture `pictures` begins.
  int64_t SoundAt(int64_t pictures) const {
    return av_rescale(pictures, int64_t(Mp4Encoder::kSoundRate) * rate.den, rate.num);
  }
};

Mp4Encoder::Mp4Encoder() = default;
Mp4Encoder::~Mp4Encoder() = default;

int Mp4Encoder::width() const { return s_ ? s_->width : 0; }
int Mp4Encoder::height() const { return s_ ? s_->height : 0; }
bool Mp4Encoder::hasSound() const {
  return s_ && s_->audioCodec;
}
int64_t Mp4Encoder::soundFrames() const {
  return s_ ? s_->audioSent : 0;
}

void Mp4Encoder::Start(const std::string& path, int width, int height, int fpsNum, int fpsDen) {
  s_ = std::make_unique<State>();
  State& s = *s_;
  s.path = path;
  s.srcWidth = width;
  s.srcHeight = height;
  s.width = width & ~1;
  s.height = height & ~1;
  if (s.width < 2 || s.height < 2 || fpsNum <= 0 || fpsDen <= 0)
    throw std::runtime_error("a video needs at least 2 x 2 pixels and a frame rate above 0");

  av_log_set_level(AV_LOG_ERROR);
  int r = avformat_alloc_output_context2(&s.fmt, nullptr, "mp4", nullptr);
  if (r < 0 || !s.fmt) s.Fail("cannot set up", r);
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  if (!h264) h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!h264) throw std::runtime_error("no H.264 encoder is installed");
  s.stream = avformat_new_stream(s.fmt, nullptr);
  s.codec = avcodec_alloc_context3(h264);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.stream || !s.codec || !s.frame || !s.packet) throw std::bad_alloc();

  AVRational rate{fpsNum, fpsDen};
  av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 30);
  s.codec->width = s.width;
  s.codec->height = s.height;
  s.codec->pix_fmt = AV_PIX_FMT_YUV420P;
  s.codec->time_base = av_inv_q(rate);
  s.codec->framerate = rate;
  s.codec->gop_size = 250;
  s.codec->thread_count = threads_;  // 0: as many as the machine has
  // The conversion below is BT.601 at limited range: say so, so that players turn it back right.
  s.codec->colorspace = AVCOL_SPC_SMPTE170M;
  s.codec->color_primaries = AVCOL_PRI_SMPTE170M;
  s.codec->color_trc = AVCOL_TRC_SMPTE170M;
  s.codec->color_range = AVCOL_RANGE_MPEG;
  if (s.fmt->oformat->flags & AVFMT_GLOBALHEADER) s.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // Drawings are flat colour with sharp edges: the fastest preset keeps them at a constant
  // quality that leaves the lines clean.
  av_opt_set(s.codec->priv_data, "preset", "ultrafast", 0);
  av_opt_set(s.codec->priv_data, "crf", "18", 0);
  r = avcodec_open2(s.codec, h264, nullptr);
  if (r < 0) s.Fail("cannot start the H.264 encoder for", r);
  r = avcodec_parameters_from_context(s.stream->codecpar, s.codec);
  if (r < 0) s.Fail("cannot set up", r);
  s.stream->time_base = s.codec->time_base;
  s.stream->avg_frame_rate = rate;
  s.stream->r_frame_rate = rate;
  s.rate = rate;
  const int64_t soundLength = int64_t(sound_.size()) / kSoundChannels;
  if (soundStart_ < soundLength) {
    s.sound = sound_;
    s.soundStart = soundStart_;
    s.audioLimit = soundLength - soundStart_;
    s.StartSound();
  }

  // The muxer writes into our own temporary file: a path never turns into a URL, a device or
  // a link's target, and the file reaches its name only whole (Finish).
  if (auto ec = s.out.Open(path))
    throw std::runtime_error((ec == engine::NotARegularFileError()
                                  ? "not a regular file, refused: '"
                                  : "cannot write '") +
                             path + "': " + ec.message());
  auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
  if (!ioBuffer) throw std::bad_alloc();
  s.fmt->pb =
      avio_alloc_context(ioBuffer, kIoBuffer, 1, s.out.stream(), nullptr, WritePacket, SeekFile);
  if (!s.fmt->pb) {
    av_free(ioBuffer);
    throw std::bad_alloc();
  }
  s.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.open = true;
  r = avformat_write_header(s.fmt, nullptr);
  if (r < 0) s.Fail("cannot write", r);

  s.frame->format = AV_PIX_FMT_YUV420P;
  s.frame->width = s.width;
  s.frame->height = s.height;
  r = av_frame_get_buffer(s.frame, 0);
  if (r < 0) s.Fail("cannot set up", r);
  s.sws = sws_getContext(s.width, s.height, AV_PIX_FMT_RGBA, s.width, s.height, AV_PIX_FMT_YUV420P,
                         SWS_POINT, nullptr, nullptr, nullptr);
  if (!s.sws) throw std::runtime_error("cannot set up the colour conversion");
}

void Mp4Encoder::AddFrame(const engine::Color32* pixels) {
  if (!s_ || !s_->open || s_->finished) throw std::logic_error("Mp4Encoder: not started");
  State& s = *s_;
  int r = av_frame_make_writable(s.frame);
  if (r < 0) s.Fail("cannot encode a frame of", r);
  // Row 0 is the bottom: start at the top row and step down, leaving an odd top row out. The
  // converter may read a little past a row's end, so the two top rows (the last in memory) go
  // through a roomy copy and the rest straight from the picture.
  const size_t stride = size_t(s.srcWidth) * 4;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
  const int roomy = int((stride + 63) / 64 * 64 + 64);
  s.topRows.resize(size_t(roomy) * 3);
  for (int y = 0; y < 2; ++y)
    std::memcpy(&s.topRows[size_t(y) * roomy], bytes + size_t(s.height - 1 - y) * stride, stride);
  const uint8_t* src[1] = {s.topRows.data()};
  int srcStride[1] = {roomy};
  sws_scale(s.sws, src, srcStride, 0, 2, s.frame->data, s.frame->linesize);
  if (s.height > 2) {
    src[0] = bytes + size_t(s.height - 3) * stride;
    srcStride[0] = -int(stride);
    sws_scale(s.sws, src, srcStride, 2, s.height - 2, s.frame->data, s.frame->linesize);
  }
  s.frame->pts = s.frames++;
  s.Drain(s.frame);
  // The sound of this picture's time, in whole codec frames: the muxer then has both streams'
  // packets at hand for the same time and writes them side by side.
  s.FeedSound(s.SoundAt(s.frames), false);
}

void Mp4Encoder::Finish() {
  if (!s_ || !s_->open || s_->finished) throw std::logic_error("Mp4Encoder: not started");
  State& s = *s_;
  s.Drain(nullptr);
  if (s.audioCodec) {
    s.FeedSound(s.SoundAt(s.frames), true);
    s.Drain(s.audioCodec, s.audioStream, nullptr);
  }
  int r = av_write_trailer(s.fmt);
  if (r < 0) s.Fail("cannot write", r);
  avio_flush(s.fmt->pb);
  r = s.fmt->pb->error;
  s.CloseIo();
  if (r < 0) s.Fail("cannot write", r);
  if (auto ec = s.out.Commit())
    throw std::runtime_error("cannot write '" + s.path + "': " + ec.message());
  s.finished = true;
}

}  // namespace pomelu::video
