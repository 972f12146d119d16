// Reading a video file back into pictures; see mp4_reader.h.
#include "video/mp4_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
#include <libswscale/swscale.h>
}

namespace pomelu::video {

// Decodes one stream of a media file completely into memory with FFmpeg, either pictures or 16-bit
// samples. Both functions take the same path: open the container, pick the best stream, open its
// decoder, feed it that stream's packets and flush it at the end. The local receive lambda runs
// after each packet and empties the decoder into the result, reusing one frame and one packet.
// Failures leave as exceptions that name the path, and the unique_ptr holders then release the
// FFmpeg objects in reverse order of creation.
DecodedVideo ReadVideoFile(const std::string& path) {
  auto fail = [&](const char* what) {
    return std::runtime_error(std::string(what) + " '" + path + "'");
  };
  AVFormatContext* fmtRaw = nullptr;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  // A picture file's name is its name: "shot%d.jpg" must not stand for shot0.jpg, shot1.jpg, ….
  av_dict_set(&opts, "pattern_type", "none", 0);
  // The "file:" prefix keeps a path with a colon, such as "a:b.mp4", from being parsed as a
  // protocol name.
  int r = avformat_open_input(&fmtRaw, ("file:" + path).c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (r < 0) throw fail("cannot open");
  // Held only after the open succeeded, since a failed open frees the context itself. The holder
  // stores the address of the pointer because FFmpeg's free functions take a pointer to a pointer.
  std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> fmt(&fmtRaw,
                                                                    avformat_close_input);
  if (avformat_find_stream_info(fmtRaw, nullptr) < 0) throw fail("cannot read");
  const AVCodec* dec = nullptr;
  const int si = av_find_best_stream(fmtRaw, AVMEDIA_TYPE_VIDEO, -1, -1, &dec, 0);
  if (si < 0 || !dec) throw fail("no video stream in");
  AVStream* st = fmtRaw->streams[si];
  AVCodecContext* cc = avcodec_alloc_context3(dec);
  std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> ccHold(&cc, avcodec_free_context);
  // The decoder needs the container's parameters before it is opened; for H.264 in MP4 they
  // include the setup data that is not in the packets.
  avcodec_parameters_to_context(cc, st->codecpar);
  if (avcodec_open2(cc, dec, nullptr) < 0) throw fail("cannot decode");

  DecodedVideo v;
  // Every picture gets this size: a decoded frame of another size is scaled to it below.
  v.width = st->codecpar->width;
  v.height = st->codecpar->height;
  v.fpsNum = st->avg_frame_rate.num;
  v.fpsDen = st->avg_frame_rate.den;
  v.codec = avcodec_get_name(st->codecpar->codec_id);
  if (const char* n = av_get_pix_fmt_name(AVPixelFormat(st->codecpar->format))) v.pixelFormat = n;

  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::unique_ptr<AVFrame*, void (*)(AVFrame**)> frameHold(&frame, av_frame_free);
  std::unique_ptr<AVPacket*, void (*)(AVPacket**)> packetHold(&packet, av_packet_free);
  SwsContext* sws = nullptr;
  // One packet may yield no frame, because the decoder holds some back for reordering, or several,
  // so this loops until the decoder has nothing to hand out.
  auto receive = [&] {
    while (avcodec_receive_frame(cc, frame) == 0) {
      // Reuses the converter while size and format stay the same and replaces it when a frame
      // differs.
      sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format),
                                 v.width, v.height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr,
                                 nullptr);
      if (!sws) throw fail("cannot convert the frames of");
      // The converter may write past a row's end: convert into roomy rows, then copy them in
      // with row 0 at the bottom.
      const int rowBytes = v.width * 4, stride = (rowBytes + 63) / 64 * 64 + 64;
      std::vector<uint8_t> top(size_t(stride) * (v.height + 1));
      uint8_t* dst[1] = {top.data()};
      const int dstStride[1] = {stride};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
      std::vector<engine::Color32> pic(size_t(v.width) * v.height);
      // The first decoded row lands in the last row of pic; with a height of 240, row 0 goes to
      // row 239. Only rowBytes are copied, which drops the padding and relies on Color32 being
      // four bytes in RGBA order.
      for (int y = 0; y < v.height; ++y)
        std::memcpy(&pic[size_t(v.height - 1 - y) * v.width], &top[size_t(y) * stride],
                    size_t(rowBytes));
      const int64_t pts = frame->best_effort_timestamp;
      // Timestamps count in units of the stream's time base: 512 at 1/15360 is about 0.033 s. -1
      // marks a frame without one, so frameTimes and frames keep matching indexes.
      v.frameTimes.push_back(pts == AV_NOPTS_VALUE ? -1 : pts * av_q2d(st->time_base));
      v.frames.push_back(std::move(pic));
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmtRaw, packet) >= 0) {
    if (packet->stream_index == si) {
      avcodec_send_packet(cc, packet);
      receive();
    }
    av_packet_unref(packet);
  }
  // A null packet puts the decoder into draining mode; without it the frames still held for
  // reordering would be missing from the end.
  avcodec_send_packet(cc, nullptr);
  receive();
  sws_freeContext(sws);
  return v;
}

DecodedSound ReadSoundStream(const std::string& path) {
  auto fail = [&](const char* what) {
    return std::runtime_error(std::string(what) + " '" + path + "'");
  };
  AVFormatContext* fmtRaw = nullptr;
  AVDictionary* opts = nullptr;
  av_dict_set(&opts, "protocol_whitelist", "file", 0);
  int r = avformat_open_input(&fmtRaw, ("file:" + path).c_str(), nullptr, &opts);
  av_dict_free(&opts);
  if (r < 0) throw fail("cannot open");
  std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> fmt(&fmtRaw, avformat_close_input);
  if (avformat_find_stream_info(fmtRaw, nullptr) < 0) throw fail("cannot read");
  DecodedSound d;
  const AVCodec* dec = nullptr;
  const int si = av_find_best_stream(fmtRaw, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
  // Must come before the general error test: a silent file is a valid result, while a sound stream
  // without a usable decoder throws.
  if (si == AVERROR_STREAM_NOT_FOUND) return d;
  if (si < 0 || !dec) throw fail("cannot decode the sound of");
  AVStream* st = fmtRaw->streams[si];
  AVCodecContext* cc = avcodec_alloc_context3(dec);
  std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> ccHold(&cc, avcodec_free_context);
  avcodec_parameters_to_context(cc, st->codecpar);
  if (avcodec_open2(cc, dec, nullptr) < 0) throw fail("cannot decode the sound of");
  d.present = true;
  d.codec = avcodec_get_name(st->codecpar->codec_id);
  d.rate = st->codecpar->sample_rate;
  d.channels = st->codecpar->ch_layout.nb_channels;

  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  std::unique_ptr<AVFrame*, void (*)(AVFrame**)> frameHold(&frame, av_frame_free);
  std::unique_ptr<AVPacket*, void (*)(AVPacket**)> packetHold(&packet, av_packet_free);
  bool first = true;
  auto receive = [&] {
    while (avcodec_receive_frame(cc, frame) == 0) {
      // Only the first decoded frame sets the start time; a missing timestamp counts as 0.
      if (first) {
        const int64_t pts = frame->best_effort_timestamp;
        d.startSeconds = pts == AV_NOPTS_VALUE ? 0 : pts * av_q2d(st->time_base);
        first = false;
      }
      const auto f = AVSampleFormat(frame->format);
      const bool planar = av_sample_fmt_is_planar(f);
      const int ch = frame->ch_layout.nb_channels;
      for (int i = 0; i < frame->nb_samples; ++i)
        for (int c = 0; c < ch; ++c) {
          // Planar formats keep each channel in its own plane, packed ones interleave them all in
          // plane 0. For stereo, sample 5 of channel 1 is index 5 of plane 1, or index 5 * 2 + 1 =
          // 11 of plane 0.
          const uint8_t* base = frame->extended_data[planar ? c : 0];
          const int at = planar ? i : i * ch + c;
          float v = 0;
          if (f == AV_SAMPLE_FMT_FLTP || f == AV_SAMPLE_FMT_FLT)
            v = reinterpret_cast<const float*>(base)[at];
          else if (f == AV_SAMPLE_FMT_S16P || f == AV_SAMPLE_FMT_S16)
            v = reinterpret_cast<const int16_t*>(base)[at] / 32768.f;
          else
            throw fail("an unexpected sample format in");
          // The upper bound is one step below 1 because 1.0 * 32768 does not fit in int16_t: 1.0
          // becomes 32767, -1.0 becomes -32768. 16-bit input comes back unchanged, since it was
          // divided by the same 32768.
          d.samples.push_back(
              int16_t(std::lround(std::clamp(v, -1.f, 32767.f / 32768.f) * 32768.f)));
        }
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(fmtRaw, packet) >= 0) {
    if (packet->stream_index == si) {
      avcodec_send_packet(cc, packet);
      receive();
    }
    av_packet_unref(packet);
  }
  // Flushes the decoder so that the last buffered samples are kept too.
  avcodec_send_packet(cc, nullptr);
  receive();
  return d;
}

}  // namespace pomelu::video
