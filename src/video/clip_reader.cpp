// Reading a video clip one picture at a time; see clip_reader.h. One thread at a time.
#include "video/clip_reader.h"

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace pomelu::video {

namespace {
// The demuxers of video clip containers; everything else (image sequences, playlists, raw
// streams) is refused by the libraries before it is probed.
constexpr const char* kClipFormats =
    "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpeg,mpegts,ogg,flv,asf";

bool Positive(AVRational r) {
  return r.num > 0 && r.den > 0;
}
}  // namespace

struct ClipReader::Impl {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* cc = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* sws = nullptr;
  int stream = -1;
  int width = 0, height = 0;
  uint64_t maxPixels = 0;
  bool flushed = false;  // the end of the packets was sent to the decoder
  bool ended = false;
  Fault fault = Fault::kNone;
  std::vector<uint8_t> rows;  // the converter's output, top row first

  ~Impl() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&cc);
    avformat_close_input(&fmt);
  }
  bool Fail(Fault f) {
    fault = f;
    ended = true;
    return false;
  }
};

ClipReader::ClipReader() : impl_(std::make_unique<Impl>()) {}
ClipReader::~ClipReader() = default;

int ClipReader::width() const {
  return impl_->width;
}
int ClipReader::height() const {
  return impl_->height;
}
ClipReader::Fault ClipReader::fault() const {
  return impl_->fault;
}

ClipReader::Fault ClipReader::Open(const std::string& path, uint64_t maxPixels) {
  Impl& m = *impl_;
  m.maxPixels = maxPixels;
  m.fmt = avformat_alloc_context();
  if (!m.fmt) return m.fault = Fault::kNotAClip;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  av_dict_set(&opts, "format_whitelist", kClipFormats, 0);
  // "file:" keeps a name that looks like another protocol ("http:x.mp4") a local file name.
  const int r = avformat_open_input(&m.fmt, ("file:" + path).c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (r < 0) return m.fault = Fault::kNotAClip;  // the call freed the context
  // What the container's header claims is checked before any picture is decoded, and the
  // decoders that look into the streams for their facts refuse larger pictures too: a hostile
  // header must not make a huge picture in memory.
  for (unsigned i = 0; i < m.fmt->nb_streams; ++i) {
    const AVCodecParameters* par = m.fmt->streams[i]->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && par->width > 0 && par->height > 0 &&
        uint64_t(par->width) * uint64_t(par->height) > maxPixels)
      return m.fault = Fault::kTooLarge;
  }
  std::vector<AVDictionary*> streamOpts(m.fmt->nb_streams, nullptr);
  for (AVDictionary*& d : streamOpts) av_dict_set_int(&d, "max_pixels", int64_t(maxPixels), 0);
  const int found =
      avformat_find_stream_info(m.fmt, streamOpts.empty() ? nullptr : streamOpts.data());
  for (AVDictionary*& d : streamOpts) av_dict_free(&d);
  if (found < 0) return m.fault = Fault::kDamaged;
  const AVCodec* dec = nullptr;
  m.stream = av_find_best_stream(m.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
  if (m.stream < 0 || !dec) return m.fault = Fault::kNotAClip;
  const AVStream* st = m.fmt->streams[m.stream];
  m.width = st->codecpar->width;
  m.height = st->codecpar->height;
  if (m.width <= 0 || m.height <= 0) return m.fault = Fault::kNotAClip;
  if (uint64_t(m.width) * uint64_t(m.height) > maxPixels) return m.fault = Fault::kTooLarge;
  // A stream without a frame rate has no order of pictures in time to take one a page from.
  if (!Positive(st->avg_frame_rate) && !Positive(st->r_frame_rate))
    return m.fault = Fault::kNotAClip;
  m.cc = avcodec_alloc_context3(dec);
  if (!m.cc || avcodec_parameters_to_context(m.cc, st->codecpar) < 0)
    return m.fault = Fault::kNotAClip;
  // The decoder refuses larger pictures itself, should a later one claim another size.
  m.cc->max_pixels = int64_t(maxPixels);
  m.cc->thread_count = 1;
  if (avcodec_open2(m.cc, dec, nullptr) < 0) return m.fault = Fault::kNotAClip;
  m.frame = av_frame_alloc();
  m.packet = av_packet_alloc();
  if (!m.frame || !m.packet) return m.fault = Fault::kNotAClip;
  return Fault::kNone;
}

ClipReader::Fault ClipReader::CountPictures(size_t& count) {
  Impl& m = *impl_;
  count = 0;
  if (m.fault != Fault::kNone || !m.fmt) return m.fault;
  for (;;) {
    const int r = av_read_frame(m.fmt, m.packet);
    if (r == AVERROR_EOF) break;
    if (r < 0) return m.fault = Fault::kDamaged;  // a packet cut off by the file's end, say
    count += m.packet->stream_index == m.stream;
    av_packet_unref(m.packet);
  }
  const int64_t promised = m.fmt->streams[m.stream]->nb_frames;
  if (promised > 0 && count < size_t(promised)) return m.fault = Fault::kDamaged;
  return Fault::kNone;
}

bool ClipReader::Next(int outW, int outH, std::vector<engine::Color32>& pixels) {
  Impl& m = *impl_;
  if (m.ended || !m.cc || outW <= 0 || outH <= 0) return false;
  for (;;) {
    const int got = avcodec_receive_frame(m.cc, m.frame);
    if (got == AVERROR_EOF) {
      m.ended = true;
      return false;
    }
    if (got == 0) break;
    if (got != AVERROR(EAGAIN)) return m.Fail(Fault::kDamaged);
    if (m.flushed) return m.Fail(Fault::kDamaged);  // the decoder asks for more after the end
    // The decoder needs the next packet of the stream.
    for (;;) {
      const int r = av_read_frame(m.fmt, m.packet);
      if (r == AVERROR_EOF) {
        avcodec_send_packet(m.cc, nullptr);
        m.flushed = true;
        break;
      }
      if (r < 0) return m.Fail(Fault::kDamaged);
      if (m.packet->stream_index != m.stream) {
        av_packet_unref(m.packet);
        continue;
      }
      const int sent = avcodec_send_packet(m.cc, m.packet);
      av_packet_unref(m.packet);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return m.Fail(Fault::kDamaged);
      break;
    }
  }
  AVFrame* f = m.frame;
  if (f->width <= 0 || f->height <= 0) {
    av_frame_unref(f);
    return m.Fail(Fault::kDamaged);
  }
  if (uint64_t(f->width) * uint64_t(f->height) > m.maxPixels) {
    av_frame_unref(f);
    return m.Fail(Fault::kTooLarge);
  }
  const bool same = f->width == outW && f->height == outH;
  m.sws =
      sws_getCachedContext(m.sws, f->width, f->height, AVPixelFormat(f->format), outW, outH,
                           AV_PIX_FMT_RGBA, same ? SWS_POINT : SWS_AREA, nullptr, nullptr, nullptr);
  if (!m.sws) {
    av_frame_unref(f);
    return m.Fail(Fault::kDamaged);
  }
  // The converter may write past a row's end: convert into roomy rows, then copy them in with
  // row 0 at the bottom.
  const int rowBytes = outW * 4, stride = (rowBytes + 63) / 64 * 64 + 64;
  m.rows.resize(size_t(stride) * (outH + 1));
  uint8_t* dst[4] = {m.rows.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {stride, 0, 0, 0};
  sws_scale(m.sws, f->data, f->linesize, 0, f->height, dst, dstStride);
  av_frame_unref(f);
  pixels.resize(size_t(outW) * outH);
  for (int y = 0; y < outH; ++y)
    std::memcpy(&pixels[size_t(outH - 1 - y) * outW], &m.rows[size_t(y) * stride],
                size_t(rowBytes));
  for (engine::Color32& c : pixels) c.a = 255;
  return true;
}

}  // namespace pomelu::video
