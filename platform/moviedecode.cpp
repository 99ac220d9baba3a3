/*
 * Decodes movie files with FFmpeg along two separate paths. For video, decoderOpen finds the
 * stream and its codec, decoderFrameAt steps through the frames up to the time asked and scales
 * the one on show, and decoderClose frees it all. decoderSound needs no open decoder and reads a
 * whole sound track in one call. Both reach FFmpeg through a table of function pointers that
 * openLibraries fills, which has to succeed before av() is used.
 */
#include "platform/moviedecode.h"

#ifdef GP25_HAVE_FFMPEG
#include <dlfcn.h>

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

namespace {

// FFmpeg's libraries are opened when a movie is first decoded, not linked: the
// programs and tools that never decode one start without them and the many libraries
// they bring. Each function of theirs that the decoder calls, by its library.
#define GP25_MOVIE_FUNCTIONS(X)                                                                          \
  X(avformat, avformat_open_input) X(avformat, avformat_find_stream_info) X(avformat, av_find_best_stream) \
  X(avformat, av_read_frame) X(avformat, av_seek_frame) X(avformat, avformat_close_input)                \
  X(avcodec, avcodec_alloc_context3) X(avcodec, avcodec_parameters_to_context) X(avcodec, avcodec_open2)  \
  X(avcodec, avcodec_receive_frame) X(avcodec, avcodec_send_packet) X(avcodec, avcodec_flush_buffers)     \
  X(avcodec, avcodec_free_context) X(avcodec, av_packet_alloc) X(avcodec, av_packet_free)                 \
  X(avcodec, av_packet_unref) X(avutil, av_frame_alloc) X(avutil, av_frame_free) X(avutil, av_frame_unref) \
  X(avutil, av_log_get_level) X(avutil, av_log_format_line2) X(avutil, av_log_set_callback)             \
  X(swscale, sws_getCachedContext) X(swscale, sws_freeContext) X(swscale, sws_scale)                     \
  X(swresample, swr_alloc_set_opts2) X(swresample, swr_init) X(swresample, swr_get_out_samples)          \
  X(swresample, swr_convert) X(swresample, swr_free)

struct Av {
#define GP25_MOVIE_POINTER(lib, name) decltype(&::name) name = nullptr;
  GP25_MOVIE_FUNCTIONS(GP25_MOVIE_POINTER)
#undef GP25_MOVIE_POINTER
};

// The libraries of the versions this was built against; null when one of them or one
// of the functions is missing (no movie then decodes).
const Av* openLibraries() {
  static Av table;
  // The lookup runs once, on the first call, and its result is kept: after a failure later calls
  // return null without trying again. The handles stay open, since the pointers in the table lead
  // into those libraries.
  static const bool found = [] {
    // The major version is part of the name because the structs used here have the layout of this
    // build's headers; another major version may lay them out differently.
    void* avutil = dlopen("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avcodec = dlopen("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* avformat = dlopen("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* swscale = dlopen("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    void* swresample = dlopen("libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR), RTLD_NOW | RTLD_LOCAL);
    bool ok = true;
#define GP25_MOVIE_LOOKUP(lib, name)                                                   \
  table.name = lib ? reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)) : nullptr; \
  ok = ok && table.name;
    GP25_MOVIE_FUNCTIONS(GP25_MOVIE_LOOKUP)
#undef GP25_MOVIE_LOOKUP
    return ok;
  }();
  return found ? &table : nullptr;
}

// The table, once a decoder is open (or its sound is asked for).
const Av& av() { return *openLibraries(); }

}  // namespace

// A decoder returned by decoderOpen has format, codec and both frames set; the scaler is made with
// the first scaled picture. The two frames trade places as the movie moves on, so no picture is
// copied.
struct MovieDecoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  int stream = -1;
  AVFrame* current = nullptr;  // the frame on show
  AVFrame* next = nullptr;     // decoded ahead, not due yet
  // The AVFrame objects exist all along; haveCurrent and haveNext tell whether they hold a
  // picture. ended means that no more packets are read.
  bool haveCurrent = false, haveNext = false, ended = false;
  bool damaged = false;
  // In seconds; -1 while there is no current frame, so that a request for time 0 or later does not
  // rewind.
  double currentAt = -1;
  SwsContext* scaler = nullptr;
};

namespace {

// FFmpeg's own lines go to the debug log: a person is told of a bad movie by the
// movie service, in the programs' own words (platform/files.h).
// A line may come in pieces: each thread's is kept until it ends.
void logLine(void* object, int level, const char* format, va_list args) {
  if (level > av().av_log_get_level()) return;
  thread_local std::string pending;
  thread_local int prefix = 1;
  char piece[1024];
  av().av_log_format_line2(object, level, format, args, piece, sizeof piece, &prefix);
  pending += piece;
  if (pending.empty() || pending.back() != '\n') return;
  debugOut("FFmpeg : " + pending);
  pending.clear();
}

// FFmpeg has one callback for the whole process, so it is set once. The libraries must be open by
// then.
void takeLog() {
  static std::once_flag once;
  std::call_once(once, [] { av().av_log_set_callback(logLine); });
}

double timeOf(const MovieDecoder& d, const AVFrame* f) {
  int64_t ts = f->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) ts = f->pts;
  if (ts == AV_NOPTS_VALUE) return 0;
  return double(ts) * av_q2d(d.format->streams[d.stream]->time_base);
}

// The next frame of the video stream into d.next; false at the end.
bool decodeNext(MovieDecoder& d) {
  // The codec is asked for a frame first and fed only when it answers EAGAIN, since a packet may
  // yield no frame yet, or several.
  while (true) {
    int r = av().avcodec_receive_frame(d.codec, d.next);
    if (r == 0) return true;
    if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) d.damaged = true;
    if (r != AVERROR(EAGAIN) || d.ended) return false;
    AVPacket* p = av().av_packet_alloc();
    if (!p) return false;
    bool fed = false;
    int got;
    while ((got = av().av_read_frame(d.format, p)) >= 0) {
      bool ours = p->stream_index == d.stream;
      if (ours) {
        if (p->flags & AV_PKT_FLAG_CORRUPT) d.damaged = true;
        int sent = av().avcodec_send_packet(d.codec, p);
        if (sent < 0 && sent != AVERROR(EAGAIN)) d.damaged = true;
        fed = sent >= 0;
      }
      av().av_packet_unref(p);
      if (ours) break;
    }
    if (got < 0 && got != AVERROR_EOF) d.damaged = true;
    av().av_packet_free(&p);
    if (!fed) {
      // With nothing fed, reading is over. The null packet switches the codec to draining: the
      // loop takes out the frames it still holds, and the EOF after them returns false.
      d.ended = true;
      av().avcodec_send_packet(d.codec, nullptr);  // drain what the codec holds
    }
  }
}

// The flush has to go with the seek: it drops what the codec holds from the old position and lets
// a codec that was drained take packets again. The frame decoded ahead is stale too, so its flag
// is cleared.
void rewind(MovieDecoder& d) {
  av().av_seek_frame(d.format, d.stream, 0, AVSEEK_FLAG_BACKWARD);
  av().avcodec_flush_buffers(d.codec);
  d.haveCurrent = d.haveNext = d.ended = false;
  d.currentAt = -1;
}

}  // namespace

bool decoderAvailable() { return openLibraries() != nullptr; }

MovieDecoder* decoderOpen(const std::string& hostPath) {
  if (!openLibraries()) return nullptr;
  takeLog();
  auto* d = new MovieDecoder;
  bool ok = av().avformat_open_input(&d->format, hostPath.c_str(), nullptr, nullptr) == 0 &&
            av().avformat_find_stream_info(d->format, nullptr) >= 0;
  const AVCodec* c = nullptr;
  if (ok) d->stream = av().av_find_best_stream(d->format, AVMEDIA_TYPE_VIDEO, -1, -1, &c, 0);
  ok = ok && d->stream >= 0 && c && (d->codec = av().avcodec_alloc_context3(c)) &&
       av().avcodec_parameters_to_context(d->codec, d->format->streams[d->stream]->codecpar) >= 0 &&
       av().avcodec_open2(d->codec, c, nullptr) == 0;
  d->current = av().av_frame_alloc();
  d->next = av().av_frame_alloc();
  if (!ok || !d->current || !d->next) {
    decoderClose(d);
    return nullptr;
  }
  return d;
}

// Also takes a half-built decoder from decoderOpen, as these free functions accept null members.
// The null check comes first because av() needs the libraries, which may not have opened.
void decoderClose(MovieDecoder* d) {
  if (!d) return;
  av().sws_freeContext(d->scaler);
  av().av_frame_free(&d->current);
  av().av_frame_free(&d->next);
  av().avcodec_free_context(&d->codec);
  av().avformat_close_input(&d->format);
  delete d;
}

// The stream's own duration goes first, in units of its time base: 300 at 1/25 is 12 seconds. Else
// the container's is used, in microseconds; 0 means that neither is known.
double decoderDuration(const MovieDecoder* d) {
  const AVStream* s = d->format->streams[d->stream];
  if (s->duration != AV_NOPTS_VALUE && s->duration > 0) return double(s->duration) * av_q2d(s->time_base);
  return d->format->duration > 0 ? double(d->format->duration) / AV_TIME_BASE : 0;
}

// Decoding only goes forwards. With frames at 0, 0.04 and 0.08 s, a request for 0.05 passes the
// first two, keeps 0.08 in next as not yet due, and shows 0.04. A request for 0.06 then decodes
// nothing more, while 0.03 lies before the current frame and starts again from the beginning.
bool decoderFrameAt(MovieDecoder* d, double seconds, int width, int height, std::vector<uint32_t>& out,
                    int64_t* frame) {
  if (seconds < d->currentAt) rewind(*d);
  // On through the frames that are due by then.
  while (true) {
    if (!d->haveNext) d->haveNext = decodeNext(*d);
    // The first frame is taken even if it is due later than asked, so there is a picture to show;
    // past the end the last one stays.
    if (!d->haveNext || (d->haveCurrent && timeOf(*d, d->next) > seconds)) break;
    std::swap(d->current, d->next);
    av().av_frame_unref(d->next);
    d->haveNext = false;
    d->haveCurrent = true;
    d->currentAt = timeOf(*d, d->current);
  }
  if (!d->haveCurrent || width <= 0 || height <= 0) return false;
  const AVFrame* f = d->current;
  // This returns the same scaler while sizes and format are unchanged; otherwise it frees the old
  // one and makes another, so the result must replace d->scaler.
  d->scaler = av().sws_getCachedContext(d->scaler, f->width, f->height, AVPixelFormat(f->format), width, height,
                                   AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!d->scaler) return false;
  out.assign(size_t(width) * height, 0);
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out.data()), nullptr, nullptr, nullptr};
  int strides[4] = {width * 4, 0, 0, 0};
  av().sws_scale(d->scaler, f->data, f->linesize, 0, f->height, planes, strides);
  // The fourth byte of BGR0 is padding without a defined value; cleared, the pixels are 0x00RRGGBB
  // on a little-endian machine.
  for (uint32_t& p : out) p &= 0x00FFFFFF;
  *frame = f->best_effort_timestamp;
  return true;
}

bool decoderDamaged(const MovieDecoder* d) { return d->damaged; }

bool decoderSound(const std::string& hostPath, uint32_t rate, std::vector<int16_t>& out) {
  out.clear();
  if (!openLibraries()) return false;
  takeLog();
  AVFormatContext* format = nullptr;
  if (av().avformat_open_input(&format, hostPath.c_str(), nullptr, nullptr) != 0) return false;
  const AVCodec* c = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* p = av().av_packet_alloc();
  AVFrame* f = av().av_frame_alloc();
  int stream = av().avformat_find_stream_info(format, nullptr) >= 0
                   ? av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &c, 0)
                   : -1;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  bool ok = stream >= 0 && c && p && f && (codec = av().avcodec_alloc_context3(c)) &&
            av().avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
            av().avcodec_open2(codec, c, nullptr) == 0 &&
            av().swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, int(rate), &codec->ch_layout, codec->sample_fmt,
                                codec->sample_rate, 0, nullptr) == 0 &&
            av().swr_init(swr) == 0;
  // Each decoded frame converted and appended; a null frame drains the resampler.
  auto convert = [&](const AVFrame* in) {
    // An upper bound on the samples per channel, counting those the resampler still holds. The
    // buffer grows by it and is then cut to what came: room 1100 and got 1024 add 2200 values and
    // leave 2048.
    int room = int(av().swr_get_out_samples(swr, in ? in->nb_samples : 0));
    if (room <= 0) return;
    size_t at = out.size();
    out.resize(at + size_t(room) * 2);
    uint8_t* dst = reinterpret_cast<uint8_t*>(out.data() + at);
    int got = av().swr_convert(swr, &dst, room, in ? const_cast<const uint8_t**>(in->extended_data) : nullptr,
                          in ? in->nb_samples : 0);
    out.resize(at + size_t(got > 0 ? got : 0) * 2);
  };
  auto receive = [&] {
    while (av().avcodec_receive_frame(codec, f) == 0) {
      convert(f);
      av().av_frame_unref(f);
    }
  };
  while (ok && av().av_read_frame(format, p) >= 0) {
    if (p->stream_index == stream && av().avcodec_send_packet(codec, p) >= 0) receive();
    av().av_packet_unref(p);
  }
  if (ok) {
    // The order matters: the codec gives up its last frames, these pass through the resampler, and
    // only then is the resampler itself emptied.
    av().avcodec_send_packet(codec, nullptr);
    receive();
    convert(nullptr);
  }
  av().swr_free(&swr);
  av().av_frame_free(&f);
  av().av_packet_free(&p);
  av().avcodec_free_context(&codec);
  av().avformat_close_input(&format);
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
