#pragma once
// The music player behind the slide shows and the music list: one file at a time, opened,
// played, paused, stopped, positioned and closed, with times in milliseconds.
//
// - Open() raises EMusicError with a readable text when the file cannot be played; when it
//   returns, Length() is known and the mode is mpStopped at position 0.
// - Stop() keeps the position (a later Play() goes on from there); reaching the end stops
//   the player with the position at the end and emits Finished() in the GUI thread.
// - Calls are made from the GUI thread only; decoding and output run elsewhere.
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Exception.h"

namespace velmora {

class EMusicError : public Exception {
 public:
  using Exception::Exception;
};

// Raised in place of playing or measuring music when this computer cannot load the media
// module that plays it (platform/MediaModule.h): the music is not at fault.
class EMediaUnavailable : public EMusicError {
 public:
  using EMusicError::EMusicError;
};

enum TMPModes { mpNotReady, mpStopped, mpPlaying, mpPaused, mpOpen };

class MusicPlayer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~MusicPlayer() override = default;

  QString FileName() const { return fileName_; }
  // Takes effect at the next Open(); the open file stays as it is.
  void SetFileName(const QString& name) { fileName_ = name; }

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Play() = 0;
  virtual void Pause() = 0;
  virtual void Stop() = 0;
  virtual TMPModes Mode() const = 0;
  bool DeviceOpen() const { return Mode() != mpNotReady; }
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  // Clamped to 0..Length(); a playing player goes on playing from there.
  virtual void SetPosition(int64_t ms) = 0;

  // The length in ms of the music in File, as its decoder reads it: no sound output is
  // needed, and the open file stays as it is. Raises EMusicError as Open() does for a file
  // that is no music that can be played.
  virtual int64_t FileLength(const QString& File) = 0;
  // Whether the open music plays into silence because this computer has no sound output
  // (no sound card, no sound server): it runs in real time all the same, so that shows
  // keep their timing. NoSoundReason() says why there is none.
  virtual bool Silent() const { return false; }
  virtual QString NoSoundReason() const { return QString(); }

 signals:
  void Finished();

 private:
  QString fileName_;
};

// Sound fonts tried in turn for MIDI files: FluidR3 where installed, else TimGM6mb.
QStringList DefaultSoundFonts();

// FFmpeg for sampled music (WAV, MP3, MP2, MP1, WMA, OGG, FLAC...), fluidsynth for MIDI,
// one SDL audio device per open file, all in the media module, loaded at the first Open;
// without the module Open raises EMediaUnavailable. The first existing file of soundFonts
// serves MIDI.
std::unique_ptr<MusicPlayer> CreateMusicPlayer(QStringList soundFonts = DefaultSoundFonts(),
                                               QObject* parent = nullptr);

// The length in ms of the music in path, from its decoder alone (see FileLength).
int64_t MusicFileLength(const QString& path, const QStringList& soundFonts = DefaultSoundFonts());

// Decodes a whole file as fast as it can, as the player would play it (44100 Hz, 16-bit
// stereo); returns the frame count and, with out, the samples. Raises as Open() does.
int64_t DecodeToEnd(const QString& path, const QStringList& soundFonts = DefaultSoundFonts(),
                    std::vector<int16_t>* out = nullptr);

// Sound fonts loaded so far in this process, and how many of those loads the GUI thread
// made (the MIDI player loads each font once, in its decoding thread).
struct SoundFontStatistics {
  int Loads = 0;
  int LoadsInGuiThread = 0;
};
SoundFontStatistics SoundFontLoads();

// What the decoders of this process have done so far: MIDI events sent to a synthesizer,
// reads and seeks given up because their player closed (a close does not wait for them),
// pieces of sampled music resampled, and the most output frames one piece was given room
// for (a file at a very low rate is resampled piece by piece, never a packet at once).
struct MusicDecodeStatistics {
  int64_t MidiEventsSent = 0;
  int64_t GivenUp = 0;
  int64_t PiecesResampled = 0;
  int64_t LargestPieceFrames = 0;
};
MusicDecodeStatistics MusicDecodes();

// Length in ms of a standard MIDI file's content; raises EMusicError for a file that is
// not one or whose structure does not fit its size.
int64_t MidiLength(const QByteArray& bytes);

// Plays in virtual time: Advance() moves a playing player on. Files are "known" through
// AddFile; any other name fails to open like a missing file.
class FakeMusicPlayer : public MusicPlayer {
  Q_OBJECT
 public:
  using MusicPlayer::MusicPlayer;
  void AddFile(const QString& name, int64_t lengthMs) { files_.insert(name, lengthMs); }
  // As a computer without sound output: music opens and runs, into silence, for Reason.
  void SetNoSoundOutput(const QString& Reason) { noSound_ = Reason; }
  // As a computer that cannot load the media module: Open raises EMediaUnavailable.
  void SetMediaUnavailable(const QString& Problem) { unavailable_ = Problem; }
  // Moves time on by ms; a playing player that reaches its end stops and emits Finished().
  void Advance(int64_t ms);
  int Opens() const { return opens_; }

  void Open() override;
  void Close() override;
  void Play() override;
  void Pause() override;
  void Stop() override;
  TMPModes Mode() const override { return mode_; }
  int64_t Length() const override { return length_; }
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t ms) override;
  int64_t FileLength(const QString& File) override;
  bool Silent() const override { return mode_ != mpNotReady && !noSound_.isEmpty(); }
  QString NoSoundReason() const override { return noSound_; }

 private:
  QHash<QString, int64_t> files_;
  QString noSound_;
  QString unavailable_;
  TMPModes mode_ = mpNotReady;
  int64_t length_ = 0;
  int64_t position_ = 0;
  int opens_ = 0;
};

}  // namespace velmora
