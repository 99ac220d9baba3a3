#include "platform/moviedecode.h"

#ifdef GP25_HAVE_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <mutex>

#include "platform/debug.h"
#endif

namespace plat {

#ifdef GP25_HAVE_FFMPEG

struct MovieDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  int stream = -1;
  AVFrame* current = nullptr;  // the frame on show
  AVFrame* next = nullptr;     // decoded ahead, not due yet
  bool haveCurrent = false, haveNext = false, ended = false;
  bool damaged = false;
  double currentAt = -1;
  SwsContext* scaler = nullptr;
};

namespace {

// FFmpeg's own lines go to the debug log: a person is told of a bad movie by the
// movie service, in the programs' own words (platform/files.h).
// A line may come in pieces: each thread's is kept until it ends.
void logLine(void* object, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  thread_local std::string pending;
  thread_local int prefix = 1;
  char piece[1024];
  av_log_format_line2(object, level, format, args, piece, sizeof piece, &prefix);
  pending += piece;
  if (pending.empty() || pending.back() != '\n') return;
  debugOut("FFmpeg : " + pending);
  pending.clear();
}

void takeLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(logLine); });
}

double timeOf(const MovieDecoder& d, const AVFrame* f) {
  int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = f->pts;
  if (ts == AV_NOPTS_VALUE) return 0;
  return double(ts) * av_q2d(d.format->streams[d.stream]->time_base);
}

// The next frame of the video stream into d.next; false at the end.
bool decodeNext(MovieDecoder& d) {
  while (true) {
    int r = avcodec_receive_frame(d.codec, d.next);
    if (r == 0) return true;
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) d.damaged = true;
    if (r != AVERROR(EAGAIN) || d.ended) return false;
    AVPacket* p = av_packet_alloc();
    if (!p) return false;
    bool fed = false;
    int got;
    while ((got = av_read_frame(d.format, p)) >= 0) {
      bool ours = p->stream_index == d.stream;
      if (ours) {
        if (p->flags & AV_PKT_FLAG_CORRUPT) d.damaged = true;
        int sent = avcodec_send_packet(d.codec, p);
        if (sent < 0 && sent != AVERROR(EAGAIN)) d.damaged = true;
        fed = sent >= 0;
      }
      av_packet_unref(p);
      if (ours) break;
    }
    if (got < 0 && got != AVERROR_EOF) d.damaged = true;
    av_packet_free(&p);
    if (!fed) {
      d.ended = true;
      avcodec_send_packet(d.codec, nullptr);  // drain what the codec holds
    }
  }
}

void rewind(MovieDecoder& d) {
  av_seek_frame(d.format, d.stream, 0, AVSEEK_FLAG_BACKWARD);
  avcodec_flush_buffers(d.codec);
  d.haveCurrent = d.haveNext = d.ended = false;
  d.currentAt = -1;
}

}  // namespace

bool decoderAvailable() { return true; }

MovieDecoder* decoderOpen(const std::string& hostPath) {
  takeLog();
  auto* d = new MovieDecoder;
  bool ok = avformat_open_input(&d->format, hostPath.c_str(), nullptr, nullptr) == 0 &&
            avformat_find_stream_info(d->format, nullptr) >= 0;
  const AVCodec* c = nullptr;
  if (ok) d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &c, 0);
  ok = ok && d->stream >= 0 && c && (d->codec = avcodec_alloc_context3(c)) &&
       avcodec_parameters_to_context(d->codec, d->format->streams[d->stream]->codecpar) >= 0 &&
       avcodec_open2(d->codec, c, nullptr) == 0;
  d->current = av_frame_alloc();
  d->next = av_frame_alloc();
  if (!ok || !d->current || !d->next) {
    decoderClose(d);
    return nullptr;
  }
  return d;
}

void decoderClose(MovieDecoder* d) {
  if (!d) return;
  sws_freeContext(d->scaler);
  av_frame_free(&d->current);
  av_frame_free(&d->next);
  avcodec_free_context(&d->codec);
  avformat_close_input(&d->format);
  delete d;
}

double decoderDuration(const MovieDecoder* d) {
  const AVStream* s = d->format->streams[d->stream];
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return double(s->duration) * av_q2d(s->time_base);
  return d->format->duration > 0 ? double(d->format->duration) / AV_TIME_BASE : 0;
}

bool decoderFrameAt(MovieDecoder* d, double seconds, int width, int height, std::vector<uint32_t>& out,
                    int64_t* frame) {
  if (seconds < d->currentAt) rewind(*d);
  // On through the frames that are due by then.
  while (true) {
    if (!d->haveNext) d->haveNext = decodeNext(*d);
    if (!d->haveNext || (d->haveCurrent && timeOf(*d, d->next) > seconds)) break;
    std::swap(d->current, d->next);
    av_frame_unref(d->next);
    d->haveNext = false;
    d->haveCurrent = true;
    d->currentAt = timeOf(*d, d->current);
  }
  if (!d->haveCurrent || width <= 0 || height <= 0) return false;
  const AVFrame* f = d->current;
  d->scaler = sws_getCachedContext(d->scaler, f->width, f->height, AVPixelFormat(f->format), width, height,
                                   AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d->scaler) return false;
  out.assign(size_t(width) * height, 0);
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  sws_scale(d->scaler, f->data, f->linesize, 0, f->height, planes, strides);
  for (uint32_t& p : out) p &= 0x00FFFFFF;
  *frame = f->best_effort_timestamp;
  return true;
}

bool decoderDamaged(const MovieDecoder* d) { return d->damaged; }

bool decoderSound(const std::string& hostPath, uint32_t rate, std::vector<int16_t>& out) {
  takeLog();
  out.clear();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, hostPath.c_str(), nullptr, nullptr) != 0) return false;
  const AVCodec* c = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* p = av_packet_alloc();
  AVFrame* f = av_frame_alloc();
  int stream = avformat_find_stream_info(format, nullptr) >= 0
                   ? av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &c, 0)
                   : -1;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  bool ok = stream >= 0 && c && p && f && (codec = avcodec_alloc_context3(c)) &&
            avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
            avcodec_open2(codec, c, nullptr) == 0 &&
            swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, int(rate), &codec->ch_layout, codec->sample_fmt,
                                codec->sample_rate, 0, nullptr) == 0 &&
            swr_init(swr) == 0;
  // Each decoded frame converted and appended; a null frame drains the resampler.
  auto convert = [&](const AVFrame* in) {
    int room = int(swr_get_out_samples(swr, in ? in->nb_samples : 0));
    if (room <= 0) return;
    size_t at = out.size();
    out.resize(at + size_t(room) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + at);
    int got = swr_convert(swr, &dst, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                          in ? in->nb_samples : 0);
    out.resize(at + size_t(got > 0 ? got : 0) * 2);
  };
  auto receive = [&] {
    while (avcodec_receive_frame(codec, f) == 0) {
      convert(f);
      av_frame_unref(f);
    }
  };
  while (ok && av_read_frame(format, p) >= 0) {
    if (p->stream_index == stream && avcodec_send_packet(codec, p) >= 0) receive();
    av_packet_unref(p);
  }
  if (ok) {
    avcodec_send_packet(codec, nullptr);
    receive();
    convert(nullptr);
  }
  swr_free(&swr);
  av_frame_free(&f);
  av_packet_free(&p);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return ok && !out.empty();
}

#else

struct MovieDecoder {};
bool decoderSound(const std::string&, uint32_t, std::vector<int16_t>&) { return false; }
bool decoderDamaged(const MovieDecoder*) { return false; }
bool decoderAvailable() { return false; }
MovieDecoder* decoderOpen(const std::string&) { return nullptr; }
void decoderClose(MovieDecoder* d) { delete d; }
double decoderDuration(const MovieDecoder*) { return 0; }
bool decoderFrameAt(MovieDecoder*, double, int, int, std::vector<uint32_t>&, int64_t*) { return false; }

#endif

}  // namespace plat
