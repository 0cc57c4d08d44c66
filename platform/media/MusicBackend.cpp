#include "platform/media/MediaBackends.h"

#include "platform/Messages.h"
#include "platform/RegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QCoreApplication>
#include <QThread>
#include <SDL2/SDL.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace velmora {

namespace {

// Everything is rendered to one output format; SDL converts when the device wants another.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrameBytes = kChannels * 2;
// Frames decoded per step, and how far the decoder keeps ahead of the sound card.
constexpr int kChunkFrames = 2048;
constexpr int kAheadFrames = kRate / 4;

// No music runs longer; a file whose header or tempo map says otherwise is damaged, and
// a length beyond it would overflow the frame arithmetic.
constexpr int64_t kLongestMs = 24 * 3600 * 1000;

bool InGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app != nullptr && QThread::currentThread() == app->thread();
}

int64_t FramesToMs(int64_t frames) { return frames * 1000 / kRate; }
int64_t MsToFrames(int64_t ms) { return std::clamp<int64_t>(ms, 0, kLongestMs) * kRate / 1000; }

QString AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

// Counted as they happen, read by MusicDecodes.
std::atomic<int64_t> gMidiEventsSent{0}, gGivenUp{0}, gPiecesResampled{0}, gLargestPieceFrames{0};

// A source of interleaved 16-bit stereo frames at kRate. Used by the decoding thread only
// once the player has opened it.
class Decoder {
 public:
  virtual ~Decoder() = default;
  virtual int64_t LengthMs() const = 0;
  // Fills up to frames frames; 0 at the end. Never throws: a damaged or vanished file
  // ends the music where it can no longer be read.
  virtual int Read(int16_t* out, int frames) = 0;
  virtual void Seek(int64_t frame) = 0;

  // Set by the player when it closes: a Read or Seek that would take long (a MIDI file
  // with millions of notes at one place) gives up at once, so a close never waits for it.
  std::atomic<bool> Abandoned{false};
};

// ---------------------------------------------------------------- FFmpeg

class FfmpegDecoder : public Decoder {
 public:
  // Reads through file, opened already (a regular file, see OpenDecoder), never by its
  // name again: what was checked is what is decoded.
  FfmpegDecoder(const QString& path, std::unique_ptr<QFile> file) : file_(std::move(file)) {
    static std::once_flag quiet;
    // Damaged files are reported through our own errors, not on the console.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    constexpr int kIoBuffer = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBuffer));
    if (buffer != nullptr) io_ = avio_alloc_context(buffer, kIoBuffer, 0, file_.get(), &ReadFile, nullptr, &SeekFile);
    if (io_ == nullptr) {
      av_free(buffer);
      Fail(path, "out of memory");
    }
    format_ = avformat_alloc_context();
    if (format_ == nullptr) Fail(path, "out of memory");
    format_->pb = io_;
    const QByteArray name = QFile::encodeName(path);
    int rc = avformat_open_input(&format_, name.constData(), nullptr, nullptr);
    if (rc < 0) Fail(path, AvErrorText(rc));
    rc = avformat_find_stream_info(format_, nullptr);
    if (rc < 0) Fail(path, AvErrorText(rc));
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) Fail(path, "it holds no sound the player can decode");
    AVStream* stream = format_->streams[stream_];
    codecContext_ = avcodec_alloc_context3(codec);
    if (codecContext_ == nullptr) Fail(path, "out of memory");
    rc = avcodec_parameters_to_context(codecContext_, stream->codecpar);
    if (rc >= 0) rc = avcodec_open2(codecContext_, codec, nullptr);
    if (rc < 0) Fail(path, AvErrorText(rc));
    if (codecContext_->sample_rate <= 0 || codecContext_->ch_layout.nb_channels <= 0)
      Fail(path, "its sound format is not given");
    timeBase_ = stream->time_base;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      length_ = av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    else if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
      length_ = format_->duration / 1000;
    // A file that claims more than it holds (a cut-off download, a lying header) is
    // measured by what it holds, so the end never comes before Length() says. The rate
    // is the stream's own: the container's is worked out from the claimed length, so it
    // would always agree with it.
    const int64_t bitRate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : format_->bit_rate;
    if (length_ > 0 && bitRate > 0) {
      const int64_t size = file_->size();
      if (size > 0 && size < INT64_MAX / 8000) {
        const int64_t byRate = size * 8 * 1000 / bitRate;
        if (byRate + 1000 < length_) length_ = byRate;
      }
    }
    if (length_ <= 0) Fail(path, "its length cannot be told");
    if (length_ > kLongestMs) Fail(path, "its header gives a length of more than a day");
    MakeResampler(path);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (packet_ == nullptr || frame_ == nullptr) Fail(path, "out of memory");
  }

  ~FfmpegDecoder() override { Free(); }

  int64_t LengthMs() const override { return length_; }

  int Read(int16_t* out, int frames) override {
    int done = 0;
    while (done < frames) {
      if (pendingAt_ < pending_.size()) {
        const size_t take = std::min<size_t>((pending_.size() - pendingAt_) / kChannels,
                                             size_t(frames - done));
        std::copy_n(pending_.data() + pendingAt_, take * kChannels, out + done * kChannels);
        pendingAt_ += take * kChannels;
        done += int(take);
        continue;
      }
      if (!DecodeMore()) break;
    }
    return done;
  }

  void Seek(int64_t frame) override {
    pending_.clear();
    pendingAt_ = 0;
    av_frame_unref(frame_);
    frameAt_ = frameSamples_ = 0;
    ended_ = false;
    flushed_ = false;
    const int64_t ts = av_rescale_q(frame, AVRational{1, kRate}, timeBase_);
    if (av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD) < 0)
      av_seek_frame(format_, -1, av_rescale_q(frame, AVRational{1, kRate}, AV_TIME_BASE_Q),
                    AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(codecContext_);
    swr_init(resampler_);
    skipUntil_ = frame;
  }

 private:
  [[noreturn]] void Fail(const QString& path, const QString& why) {
    Free();
    throw EMusicError(QString("The file %1 cannot be played: %2.").arg(path, why));
  }

  void Free() {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    swr_free(&resampler_);
    avcodec_free_context(&codecContext_);
    avformat_close_input(&format_);
    if (io_ != nullptr) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }

  static int ReadFile(void* opaque, uint8_t* buffer, int size) {
    const qint64 n = static_cast<QFile*>(opaque)->read(reinterpret_cast<char*>(buffer), size);
    if (n < 0) return AVERROR(EIO);
    return n == 0 ? AVERROR_EOF : int(n);
  }

  static int64_t SeekFile(void* opaque, int64_t offset, int whence) {
    auto* file = static_cast<QFile*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE: return file->size();
      case SEEK_SET: break;
      case SEEK_CUR: offset += file->pos(); break;
      case SEEK_END: offset += file->size(); break;
      default: return AVERROR(EINVAL);
    }
    return offset >= 0 && file->seek(offset) ? offset : AVERROR(EIO);
  }

  void MakeResampler(const QString& path) {
    AVChannelLayout in{};
    if (codecContext_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&in, codecContext_->ch_layout.nb_channels);
    else
      av_channel_layout_copy(&in, &codecContext_->ch_layout);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int rc = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, kRate, &in,
                                 codecContext_->sample_fmt, codecContext_->sample_rate, 0,
                                 nullptr);
    av_channel_layout_uninit(&in);
    // An exact filter bank for an odd rate has one phase per output sample of the ratio:
    // for a file that declares a few hertz, tens of thousands of phases built before the
    // first sound. Such files get the ordinary bank.
    if (rc >= 0 && codecContext_->sample_rate < 4000) av_opt_set_int(resampler_, "exact_rational", 0, 0);
    if (rc >= 0) rc = swr_init(resampler_);
    if (rc < 0) Fail(path, "its sound cannot be converted (" + AvErrorText(rc) + ")");
  }

  // Decodes at least one more frame into pending_; false at the end of what can be read.
  bool DecodeMore() {
    pending_.clear();
    pendingAt_ = 0;
    while (!ended_) {
      if (frameAt_ < frameSamples_) {
        Convert();
        if (frameAt_ >= frameSamples_) av_frame_unref(frame_);
        if (!pending_.empty()) return true;
        continue;
      }
      int rc = avcodec_receive_frame(codecContext_, frame_);
      if (rc == 0) {
        frameAt_ = 0;
        frameSamples_ = std::max(frame_->nb_samples, 0);
        if (frameSamples_ == 0) av_frame_unref(frame_);
        continue;
      }
      if (rc == AVERROR_EOF) {
        ended_ = true;
        break;
      }
      if (rc != AVERROR(EAGAIN)) {
        // A damaged frame: carry on with the next packet.
      }
      if (flushed_) {
        ended_ = true;
        break;
      }
      rc = av_read_frame(format_, packet_);
      if (rc < 0) {
        // End of file, or a read error (a file cut short or taken away): drain the decoder.
        avcodec_send_packet(codecContext_, nullptr);
        flushed_ = true;
        continue;
      }
      if (packet_->stream_index == stream_) avcodec_send_packet(codecContext_, packet_);
      av_packet_unref(packet_);
    }
    // What the resampler still holds.
    Resample(nullptr, 0);
    return !pending_.empty();
  }

  // Runs the resampler over count input samples (none: what it still holds) into pending_;
  // the frames it gives.
  int Resample(const uint8_t** in, int count) {
    const int capacity = swr_get_out_samples(resampler_, count);
    if (capacity <= 0) {
      pending_.clear();
      return 0;
    }
    gPiecesResampled.fetch_add(1, std::memory_order_relaxed);
    for (int64_t largest = gLargestPieceFrames.load(std::memory_order_relaxed);
         capacity > largest && !gLargestPieceFrames.compare_exchange_weak(largest, capacity, std::memory_order_relaxed);) {
    }
    // The resampler's estimate is generous at large ratios; its room is kept between
    // calls rather than cleared each time.
    if (size_t(capacity) > scratchFrames_) {
      scratch_ = std::make_unique_for_overwrite<int16_t[]>(size_t(capacity) * kChannels);
      scratchFrames_ = size_t(capacity);
    }
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(scratch_.get())};
    const int got = std::max(swr_convert(resampler_, outPlanes, capacity, in, count), 0);
    pending_.assign(scratch_.get(), scratch_.get() + size_t(got) * kChannels);
    return got;
  }

  // Converts the next slice of the decoded frame. A slice gives about kChunkFrames frames
  // of output whatever the file's rate: a whole packet of a file that declares 1 Hz would
  // be 44100 times its size in one piece.
  void Convert() {
    const int inRate = std::max(codecContext_->sample_rate, 1);
    const int slice = int(std::clamp<int64_t>(int64_t(kChunkFrames) * inRate / kRate, 1, frameSamples_ - frameAt_));
    const AVSampleFormat format = AVSampleFormat(frame_->format);
    const int channels = frame_->ch_layout.nb_channels;
    const int sampleBytes = av_get_bytes_per_sample(format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    inPlanes_.assign(size_t(planar ? channels : 1), nullptr);
    for (size_t i = 0; i < inPlanes_.size(); ++i)
      inPlanes_[i] = frame_->extended_data[i] + size_t(frameAt_) * size_t(sampleBytes) * size_t(planar ? 1 : channels);
    frameAt_ += slice;
    const int got = Resample(inPlanes_.data(), slice);
    if (skipUntil_ >= 0) {
      // After a seek the demuxer lands on a packet at or before the target: drop the
      // frames before it so the music goes on at the very frame asked for.
      const int64_t pts = frame_->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        const int64_t start = av_rescale_q(pts, timeBase_, AVRational{1, kRate}) +
                              av_rescale(frameAt_ - slice, kRate, inRate);
        const int64_t drop = std::clamp<int64_t>(skipUntil_ - start, 0, got);
        pendingAt_ = size_t(drop) * kChannels;
        if (start + got >= skipUntil_) skipUntil_ = -1;
      } else {
        skipUntil_ = -1;
      }
    }
    if (pendingAt_ >= pending_.size()) {
      pending_.clear();
      pendingAt_ = 0;
    }
  }

  std::unique_ptr<QFile> file_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codecContext_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVRational timeBase_{1, 1};
  int stream_ = -1;
  int64_t length_ = 0;
  int64_t skipUntil_ = -1;
  bool ended_ = false;
  bool flushed_ = false;
  std::vector<int16_t> pending_;
  size_t pendingAt_ = 0;
  // The decoded frame being converted, frameAt_ of its frameSamples_ samples done.
  int frameAt_ = 0;
  int frameSamples_ = 0;
  std::vector<const uint8_t*> inPlanes_;
  std::unique_ptr<int16_t[]> scratch_;
  size_t scratchFrames_ = 0;
};

// ---------------------------------------------------------------- MIDI

uint32_t BigEndian(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The parts of a standard MIDI file the player needs: its tempo map and end, checked
// against the file's size before anything is believed.
struct MidiTiming {
  bool smpte = false;
  double ticksPerSecond = 0;  // SMPTE timing
  int ticksPerQuarter = 0;    // metrical timing
  std::map<int64_t, uint32_t> tempo;  // tick -> microseconds per quarter note
  int64_t endTick = 0;
  struct Event {
    int64_t tick;
    uint8_t status, data1, data2;
  };
  std::vector<Event> events;  // channel messages of all tracks

  // Tempo segments with the time at which each begins, so a tick's time is one search away
  // however many tempo changes and events a file holds.
  struct Segment {
    int64_t tick;
    double ms;
    uint32_t us;
  };
  std::vector<Segment> segments;

  void MakeSegments() {
    segments = {{0, 0.0, 500000}};
    for (const auto& [t, v] : tempo) {
      const Segment& last = segments.back();
      const double ms = last.ms + double(t - last.tick) * last.us / 1000.0 / ticksPerQuarter;
      if (t == last.tick) segments.back().us = v;
      else segments.push_back({t, ms, v});
    }
  }

  double TickToMs(int64_t tick) const {
    if (smpte) return double(tick) * 1000.0 / ticksPerSecond;
    auto it = std::upper_bound(segments.begin(), segments.end(), tick,
                               [](int64_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *std::prev(it);
    return s.ms + double(tick - s.tick) * s.us / 1000.0 / ticksPerQuarter;
  }

  int64_t MsToTick(double ms) const {
    int64_t lo = 0, hi = endTick;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (TickToMs(mid) < ms) lo = mid + 1; else hi = mid;
    }
    return lo;
  }
};

[[noreturn]] void MidiFail(const QString& why) {
  throw EMusicError("The MIDI file is damaged: " + why + ".");
}

MidiTiming ParseMidi(const QByteArray& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t size = size_t(bytes.size());
  if (size < 14 || std::memcmp(data, "MThd", 4) != 0) MidiFail("it does not begin with a MIDI header");
  const uint32_t headerLength = BigEndian(data + 4, 4);
  if (headerLength < 6 || headerLength > size - 8) MidiFail("its header has a wrong size");
  const uint32_t format = BigEndian(data + 8, 2);
  const uint32_t tracks = BigEndian(data + 10, 2);
  const uint32_t division = BigEndian(data + 12, 2);
  if (format > 2) MidiFail(QString("it claims format %1").arg(format));
  size_t at = 8 + headerLength;
  // Every track needs at least its 8-byte chunk header.
  if (tracks == 0 || tracks > (size - at) / 8) MidiFail(QString("it claims %1 tracks").arg(tracks));
  MidiTiming timing;
  if (division & 0x8000) {
    const int frames = -int(int8_t(division >> 8));
    const int perFrame = int(division & 0xFF);
    if (frames <= 0 || perFrame == 0) MidiFail("its time division is 0");
    timing.smpte = true;
    timing.ticksPerSecond = double(frames) * perFrame;
  } else {
    if (division == 0) MidiFail("its time division is 0");
    timing.ticksPerQuarter = int(division);
  }
  uint32_t found = 0;
  while (found < tracks && at + 8 <= size) {
    const uint32_t length = BigEndian(data + at + 4, 4);
    if (length > size - at - 8) MidiFail("a track runs past the end of the file");
    const bool isTrack = std::memcmp(data + at, "MTrk", 4) == 0;
    const uint8_t* p = data + at + 8;
    const uint8_t* end = p + length;
    at += 8 + length;
    if (!isTrack) continue;  // unknown chunks are skipped, as the format asks
    ++found;
    auto varLength = [&](uint32_t& v) {
      v = 0;
      for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t b = *p++;
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) return true;
      }
      return false;
    };
    int64_t tick = 0;
    uint8_t running = 0;
    while (p < end) {
      uint32_t delta;
      if (!varLength(delta)) break;
      tick += delta;
      if (p >= end) break;
      uint8_t status = *p;
      if (status & 0x80) ++p; else if (running) status = running; else break;
      if (status == 0xFF) {
        if (p >= end) break;
        const uint8_t type = *p++;
        uint32_t len;
        if (!varLength(len) || len > uint32_t(end - p)) break;
        if (type == 0x51 && len == 3) timing.tempo[tick] = std::max<uint32_t>(1, BigEndian(p, 3));
        p += len;
        if (type == 0x2F) break;
      } else if (status == 0xF0 || status == 0xF7) {
        uint32_t len;
        if (!varLength(len) || len > uint32_t(end - p)) break;
        p += len;
      } else {
        running = status;
        const int need = ((status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0) ? 1 : 2;
        if (end - p < need) break;
        timing.events.push_back({tick, status, uint8_t(p[0] & 0x7F), uint8_t(need == 2 ? p[1] & 0x7F : 0)});
        p += need;
      }
    }
    timing.endTick = std::max(timing.endTick, tick);
  }
  if (found < tracks) MidiFail(QString("it claims %1 tracks but holds %2").arg(tracks).arg(found));
  if (!timing.smpte) timing.MakeSegments();
  // Delta times of up to 2^28 ticks each, at the slowest tempo, add up to millennia.
  if (timing.TickToMs(timing.endTick) > double(kLongestMs)) MidiFail("it would play for more than a day");
  return timing;
}

void SilenceFluidsynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
  });
}

// A synthesizer with a sound font loaded. Loading a General MIDI font takes a good part of
// a second, so a synthesizer is loaded once per font and handed from one MIDI file to the
// next; it is loaded in the decoding thread, never in the GUI thread.
struct Synth {
  QString font;
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  ~Synth() {
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
  }
};

class SynthCache {
 public:
  // An idle synthesizer with font, or a newly loaded one; nullptr when the font cannot be
  // read. The load happens in the calling thread, outside the lock.
  std::unique_ptr<Synth> Take(const QString& font) {
    {
      std::lock_guard lock(mutex_);
      auto it = idle_.find(font);
      if (it != idle_.end()) {
        std::unique_ptr<Synth> synth = std::move(it->second);
        idle_.erase(it);
        return synth;
      }
    }
    SilenceFluidsynth();
    auto synth = std::make_unique<Synth>();
    synth->font = font;
    synth->settings = new_fluid_settings();
    if (synth->settings == nullptr) return nullptr;
    fluid_settings_setnum(synth->settings, "synth.sample-rate", kRate);
    fluid_settings_setint(synth->settings, "synth.threadsafe-api", 0);
    synth->synth = new_fluid_synth(synth->settings);
    if (synth->synth == nullptr) return nullptr;
    loads_.fetch_add(1);
    if (InGuiThread()) guiLoads_.fetch_add(1);
    if (fluid_synth_sfload(synth->synth, QFile::encodeName(font).constData(), 1) == FLUID_FAILED) return nullptr;
    return synth;
  }

  // Keeps one idle synthesizer per font (the font's samples are what is worth keeping).
  void Give(std::unique_ptr<Synth> synth) {
    if (!synth) return;
    fluid_synth_system_reset(synth->synth);
    std::lock_guard lock(mutex_);
    idle_.try_emplace(synth->font, std::move(synth));
  }

  SoundFontStatistics Statistics() const { return {loads_.load(), guiLoads_.load()}; }

 private:
  std::mutex mutex_;  // a leaf: nothing else is taken while it is held
  std::map<QString, std::unique_ptr<Synth>> idle_;
  std::atomic<int> loads_{0};
  std::atomic<int> guiLoads_{0};
};

SynthCache& Synths() {
  // Never destroyed: decoders may still hand synthesizers back while the program ends.
  static auto* cache = new SynthCache;
  return *cache;
}

// A sound font file at all: a RIFF file of form "sfbk". Checked when a MIDI file is opened,
// so a font that is no font is reported there rather than heard as silence.
bool LooksLikeSoundFont(const QString& path) {
  QFile file;
  QString why;
  if (!OpenRegularFile(file, path, std::numeric_limits<qint64>::max(), why)) return false;
  const QByteArray head = file.read(12);
  return head.size() == 12 && head.startsWith("RIFF") && head.mid(8, 4) == "sfbk";
}

// Renders the file's channel messages through a fluidsynth synthesizer at their exact
// frames; the timing comes from our own reading of the file, so seeking and the end are
// where the tempo map puts them.
class MidiDecoder : public Decoder {
 public:
  MidiDecoder(const QString& path, const QByteArray& bytes, const QStringList& soundFonts)
      : timing_(ParseMidi(bytes)) {
    length_ = int64_t(timing_.TickToMs(timing_.endTick));
    endFrame_ = MsToFrames(length_);
    std::stable_sort(timing_.events.begin(), timing_.events.end(),
                     [](const auto& a, const auto& b) { return a.tick < b.tick; });
    frames_.reserve(timing_.events.size());
    for (const auto& event : timing_.events) frames_.push_back(std::llround(timing_.TickToMs(event.tick) * kRate / 1000.0));
    for (const QString& candidate : soundFonts)
      if (QFileInfo(candidate).isFile()) {
        font_ = candidate;
        break;
      }
    if (font_.isEmpty())
      throw EMusicError("The file " + path + " cannot be played: no General MIDI sound font is installed (looked for " +
                        soundFonts.join(", ") + ").");
    if (!LooksLikeSoundFont(font_))
      throw EMusicError("The file " + path + " cannot be played: the sound font " + font_ + " cannot be read.");
  }
  ~MidiDecoder() override { Synths().Give(std::move(synth_)); }

  int64_t LengthMs() const override { return length_; }

  int Read(int16_t* out, int frames) override {
    if (!Ready()) return 0;
    const int wanted = int(std::clamp<int64_t>(endFrame_ - position_, 0, frames));
    int done = 0;
    while (done < wanted) {
      while (next_ < frames_.size() && frames_[next_] <= position_) {
        if (next_ % kEventsBetweenChecks == 0 && Abandoned) return GiveUp(done);
        Send(timing_.events[next_++]);
      }
      int64_t step = wanted - done;
      if (next_ < frames_.size()) step = std::min<int64_t>(step, frames_[next_] - position_);
      int16_t* at = out + size_t(done) * kChannels;
      if (fluid_synth_write_s16(synth_->synth, int(step), at, 0, 2, at, 1, 2) != FLUID_OK) break;
      done += int(step);
      position_ += step;
    }
    return done;
  }

  void Seek(int64_t frame) override {
    position_ = frame;
    if (!Ready()) return;
    fluid_synth_system_reset(synth_->synth);
    // Programs, controllers and bends before the new place still hold there; notes do not.
    next_ = 0;
    while (next_ < frames_.size() && frames_[next_] < frame) {
      if (next_ % kEventsBetweenChecks == 0 && Abandoned) {
        GiveUp(0);
        return;
      }
      const auto& event = timing_.events[next_++];
      const int kind = event.status & 0xF0;
      if (kind != 0x80 && kind != 0x90 && kind != 0xA0) Send(event);
    }
  }

 private:
  static constexpr size_t kEventsBetweenChecks = 4096;

  // The synthesizer, taken on first use in the decoding thread. A font that fails to load
  // there ends the music where it begins.
  bool Ready() {
    if (!synth_ && !fontFailed_) {
      synth_ = Synths().Take(font_);
      fontFailed_ = !synth_;
    }
    return synth_ != nullptr;
  }

  static int GiveUp(int Done) {
    gGivenUp.fetch_add(1, std::memory_order_relaxed);
    return Done;
  }

  void Send(const MidiTiming::Event& e) {
    gMidiEventsSent.fetch_add(1, std::memory_order_relaxed);
    fluid_synth_t* synth = synth_->synth;
    const int channel = e.status & 0x0F;
    switch (e.status & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth, channel, e.data1); break;
      case 0x90: fluid_synth_noteon(synth, channel, e.data1, e.data2); break;
      case 0xA0: fluid_synth_key_pressure(synth, channel, e.data1, e.data2); break;
      case 0xB0: fluid_synth_cc(synth, channel, e.data1, e.data2); break;
      case 0xC0: fluid_synth_program_change(synth, channel, e.data1); break;
      case 0xD0: fluid_synth_channel_pressure(synth, channel, e.data1); break;
      case 0xE0: fluid_synth_pitch_bend(synth, channel, e.data1 | (e.data2 << 7)); break;
      default: break;
    }
  }

  MidiTiming timing_;
  std::vector<int64_t> frames_;  // frame of each event
  size_t next_ = 0;
  int64_t position_ = 0;
  int64_t endFrame_ = 0;
  int64_t length_ = 0;
  QString font_;
  std::unique_ptr<Synth> synth_;
  bool fontFailed_ = false;
};

bool LooksLikeMidi(const QString& path, const QByteArray& head) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  return head.startsWith("MThd") || suffix == "mid" || suffix == "midi" || suffix == "rmi";
}

std::unique_ptr<Decoder> OpenDecoder(const QString& path, const QStringList& soundFonts) {
  // Regular files only, opened without waiting: a FIFO or a device named like music would
  // hold up the GUI thread or never end.
  auto file = std::make_unique<QFile>();
  QString why;
  if (!OpenRegularFile(*file, path, std::numeric_limits<qint64>::max(), why))
    throw EMusicError("The file " + path + " cannot be opened: " + why + ".");
  if (file->size() == 0) throw EMusicError("The file " + path + " is empty.");
  const QByteArray head = file->peek(4);
  if (LooksLikeMidi(path, head)) {
    // Standard MIDI files are small; anything near this size is not one.
    if (file->size() > 64 * 1024 * 1024) MidiFail("it is too large");
    const QByteArray bytes = file->readAll();
    if (bytes.size() != file->size()) throw EMusicError("The file " + path + " cannot be read whole.");
    return std::make_unique<MidiDecoder>(path, bytes, soundFonts);
  }
  return std::make_unique<FfmpegDecoder>(path, std::move(file));
}

// ---------------------------------------------------------------- SDL output

class SdlAudio {
 public:
  SdlAudio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
      throw EMusicError(QString("There is no sound output: %1.").arg(SDL_GetError()));
  }
  ~SdlAudio() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
};

// Why this process plays into silence; empty while it has a sound output. Set once, when
// the first output could not be opened; from then on every player uses SDL's "dummy"
// driver, which takes the music in real time and plays it into nothing.
std::mutex gNoSoundMutex;
QString gNoSoundReason;

QString NoSoundReasonOfProcess() {
  std::lock_guard lock(gNoSoundMutex);
  return gNoSoundReason;
}

// The output device for the player's format, or 0 with Problem set.
SDL_AudioDeviceID OpenOutputDevice(std::unique_ptr<SdlAudio>& Audio, QString& Problem) {
  try {
    Audio = std::make_unique<SdlAudio>();
  } catch (const EMusicError& e) {
    Problem = e.Message();
    return 0;
  }
  SDL_AudioSpec want{}, have{};
  want.freq = kRate;
  want.format = AUDIO_S16SYS;
  want.channels = kChannels;
  want.samples = 1024;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    Problem = QString("There is no sound output: %1.").arg(SDL_GetError());
    Audio.reset();
  }
  return device;
}

// A QObject of the module's own, for the end notices its decoding thread posts.
class SdlMusicPlayer : public QObject, public MediaPlayerBackend {
 public:
  SdlMusicPlayer(QStringList soundFonts, std::function<void()> finished)
      : soundFonts_(std::move(soundFonts)), finished_(std::move(finished)) {}
  ~SdlMusicPlayer() override { Close(); }

  void Open(const QString& File) override {
    Close();
    auto decoder = OpenDecoder(File, soundFonts_);
    std::unique_ptr<SdlAudio> audio;
    QString problem;
    SDL_AudioDeviceID device = OpenOutputDevice(audio, problem);
    if (device == 0) {
      // A computer without sound: the music runs on into silence, so that a show keeps
      // its timing and its music events, and the user is told once why it is silent.
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
      QString again;
      device = OpenOutputDevice(audio, again);
      if (device == 0) throw EMusicError(problem);
      std::lock_guard lock(gNoSoundMutex);
      if (gNoSoundReason.isEmpty()) gNoSoundReason = problem;
    }
    silent_ = !NoSoundReasonOfProcess().isEmpty();
    audio_ = std::move(audio);
    device_ = device;
    decoder_ = std::move(decoder);
    length_ = decoder_->LengthMs();
    baseFrame_ = queuedFrames_ = 0;
    ended_ = endPosted_ = quit_ = atEnd_ = false;
    seek_.reset();
    ++generation_;  // end notices of an earlier file are stale now
    mode_ = mpStopped;
    worker_ = std::thread([this] { Run(); });
  }

  void Close() override {
    if (mode_ == mpNotReady) return;
    decoder_->Abandoned = true;
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    decoder_.reset();
    audio_.reset();
    mode_ = mpNotReady;
    length_ = 0;
  }

  void Play() override {
    if (mode_ == mpNotReady) throw EMusicError("No music is open.");
    {
      std::lock_guard lock(mutex_);
      endPosted_ = false;
    }
    SDL_PauseAudioDevice(device_, 0);
    mode_ = mpPlaying;
    wake_.notify_all();
  }

  void Pause() override {
    if (mode_ != mpPlaying) return;
    SDL_PauseAudioDevice(device_, 1);
    mode_ = mpPaused;
  }

  void Stop() override {
    if (mode_ == mpNotReady) return;
    SDL_PauseAudioDevice(device_, 1);
    mode_ = mpStopped;
  }

  TMPModes Mode() const override { return mode_; }
  int64_t Length() const override { return length_; }
  bool Silent() const override { return mode_ != mpNotReady && silent_; }
  QString NoSoundReason() const override { return NoSoundReasonOfProcess(); }

  int64_t Position() const override {
    if (mode_ == mpNotReady) return 0;
    if (atEnd_) return length_;
    std::lock_guard lock(mutex_);
    return std::min(length_, FramesToMs(PlayedFrameLocked()));
  }

  void SetPosition(int64_t ms) override {
    if (mode_ == mpNotReady) return;
    const int64_t frame = MsToFrames(std::clamp<int64_t>(ms, 0, length_));
    atEnd_ = false;
    {
      std::lock_guard lock(mutex_);
      SDL_LockAudioDevice(device_);
      SDL_ClearQueuedAudio(device_);
      SDL_UnlockAudioDevice(device_);
      seek_ = frame;
      baseFrame_ = frame;
      queuedFrames_ = 0;
      ended_ = endPosted_ = false;
      ++generation_;
    }
    wake_.notify_all();
  }

 private:
  int64_t PlayedFrameLocked() const {
    const int64_t waiting = int64_t(SDL_GetQueuedAudioSize(device_)) / kFrameBytes;
    return baseFrame_ + std::max<int64_t>(0, queuedFrames_ - waiting);
  }

  // The decoding thread: keeps kAheadFrames queued in front of the device, applies seeks,
  // and tells the GUI thread when a playing device has run dry at the end.
  void Run() {
    std::vector<int16_t> buffer(size_t(kChunkFrames) * kChannels);
    std::unique_lock lock(mutex_);
    while (!quit_) {
      if (seek_) {
        const int64_t frame = *seek_;
        seek_.reset();
        lock.unlock();
        decoder_->Seek(frame);
        lock.lock();
        continue;
      }
      const int64_t waiting = int64_t(SDL_GetQueuedAudioSize(device_)) / kFrameBytes;
      if (!ended_ && waiting < kAheadFrames) {
        const uint64_t generation = generation_;
        lock.unlock();
        const int got = decoder_->Read(buffer.data(), kChunkFrames);
        lock.lock();
        if (generation != generation_) continue;  // a seek came in meanwhile
        if (got <= 0) {
          ended_ = true;
        } else {
          SDL_QueueAudio(device_, buffer.data(), uint32_t(got) * kFrameBytes);
          queuedFrames_ += got;
        }
        continue;
      }
      if (ended_ && waiting == 0 && !endPosted_ && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_PLAYING) {
        endPosted_ = true;
        const uint64_t generation = generation_;
        // A posted message rather than a queued functor: its hand-over to the GUI thread is
        // one the thread sanitizer is told about (see PostMessage).
        PostMessage(this, kEndMessage, qintptr(generation), 0);
      }
      // Sleep until about half of what is queued has been played; commands wake us earlier.
      const int64_t ms = ended_ ? 20 : std::max<int64_t>(10, FramesToMs(waiting - kAheadFrames / 2));
      wake_.wait_for(lock, std::chrono::milliseconds(ms));
    }
  }

  // GUI thread: the music ran out, unless the user moved it or closed it meanwhile.
  bool event(QEvent* Event) override {
    if (UserMessageEvent* message = AsUserMessage(Event); message && message->Msg() == kEndMessage) {
      EndReached(uint64_t(message->WParam()));
      return true;
    }
    return QObject::event(Event);
  }

  static constexpr int kEndMessage = WM_USER + 1;

  void EndReached(uint64_t generation) {
    {
      std::lock_guard lock(mutex_);
      if (generation != generation_ || mode_ != mpPlaying) return;
    }
    SDL_PauseAudioDevice(device_, 1);
    mode_ = mpStopped;
    // What was decoded may fall short of the length the file claimed; the end is the end.
    atEnd_ = true;
    if (finished_) finished_();
  }

  QStringList soundFonts_;
  std::function<void()> finished_;
  std::unique_ptr<SdlAudio> audio_;
  std::unique_ptr<Decoder> decoder_;
  SDL_AudioDeviceID device_ = 0;
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  // Guarded by mutex_.
  bool quit_ = false;
  bool ended_ = false;
  bool endPosted_ = false;
  std::optional<int64_t> seek_;
  int64_t baseFrame_ = 0;
  int64_t queuedFrames_ = 0;
  uint64_t generation_ = 0;
  // GUI thread only.
  TMPModes mode_ = mpNotReady;
  int64_t length_ = 0;
  bool atEnd_ = false;
  bool silent_ = false;
};

}  // namespace

std::unique_ptr<MediaPlayerBackend> CreateSdlPlayer(const QStringList& soundFonts, std::function<void()> finished) {
  return std::make_unique<SdlMusicPlayer>(soundFonts, std::move(finished));
}

int64_t DecodedMusicLength(const QString& path, const QStringList& soundFonts) {
  return OpenDecoder(path, soundFonts)->LengthMs();
}

int64_t DecodeMusicToEnd(const QString& path, const QStringList& soundFonts, std::vector<int16_t>* out) {
  auto decoder = OpenDecoder(path, soundFonts);
  std::vector<int16_t> buffer(size_t(kChunkFrames) * kChannels);
  int64_t frames = 0;
  for (int got; (got = decoder->Read(buffer.data(), kChunkFrames)) > 0;) {
    frames += got;
    if (out != nullptr) out->insert(out->end(), buffer.begin(), buffer.begin() + got * kChannels);
  }
  return frames;
}

SoundFontStatistics SoundFontLoadsOfModule() { return Synths().Statistics(); }

MusicDecodeStatistics MusicDecodesOfModule() {
  return {gMidiEventsSent.load(), gGivenUp.load(), gPiecesResampled.load(), gLargestPieceFrames.load()};
}

int64_t MidiFileLength(const QByteArray& bytes) {
  const MidiTiming timing = ParseMidi(bytes);
  return int64_t(timing.TickToMs(timing.endTick));
}

}  // namespace velmora
