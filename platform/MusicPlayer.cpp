#include "platform/MusicPlayer.h"

#include <algorithm>

#include "platform/MediaModule.h"

namespace velmora {

namespace {

// The player over the media module's: the module is loaded at the first Open, so that
// making a player (every window that may play music has one) costs nothing.
class ModuleMusicPlayer : public MusicPlayer {
 public:
  ModuleMusicPlayer(QStringList soundFonts, QObject* parent)
      : MusicPlayer(parent), soundFonts_(std::move(soundFonts)) {}
  ~ModuleMusicPlayer() override { Close(); }

  void Open() override {
    Close();
    if (!backend_) backend_ = RequireMedia().CreatePlayer(soundFonts_, [this] { emit Finished(); });
    backend_->Open(FileName());
  }
  void Close() override {
    if (backend_) backend_->Close();
  }
  void Play() override {
    if (!backend_) throw EMusicError("No music is open.");
    backend_->Play();
  }
  void Pause() override {
    if (backend_) backend_->Pause();
  }
  void Stop() override {
    if (backend_) backend_->Stop();
  }
  TMPModes Mode() const override { return backend_ ? backend_->Mode() : mpNotReady; }
  int64_t Length() const override { return backend_ ? backend_->Length() : 0; }
  int64_t Position() const override { return backend_ ? backend_->Position() : 0; }
  void SetPosition(int64_t ms) override {
    if (backend_) backend_->SetPosition(ms);
  }
  int64_t FileLength(const QString& File) override { return MusicFileLength(File, soundFonts_); }
  bool Silent() const override { return backend_ && backend_->Silent(); }
  QString NoSoundReason() const override { return backend_ ? backend_->NoSoundReason() : QString(); }

 private:
  QStringList soundFonts_;
  std::unique_ptr<MediaPlayerBackend> backend_;
};

}  // namespace

QStringList DefaultSoundFonts() {
  return {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
          "/usr/share/sounds/sf2/default-GM.sf2"};
}

std::unique_ptr<MusicPlayer> CreateMusicPlayer(QStringList soundFonts, QObject* parent) {
  return std::make_unique<ModuleMusicPlayer>(std::move(soundFonts), parent);
}

int64_t MusicFileLength(const QString& path, const QStringList& soundFonts) {
  return RequireMedia().MusicFileLength(path, soundFonts);
}

int64_t DecodeToEnd(const QString& path, const QStringList& soundFonts, std::vector<int16_t>* out) {
  return RequireMedia().DecodeToEnd(path, soundFonts, out);
}

// Nothing was loaded or decoded in a process that could not load the module.
SoundFontStatistics SoundFontLoads() {
  const MediaModuleLoad& media = Media();
  return media.Module ? media.Module->SoundFontLoads() : SoundFontStatistics{};
}

MusicDecodeStatistics MusicDecodes() {
  const MediaModuleLoad& media = Media();
  return media.Module ? media.Module->MusicDecodes() : MusicDecodeStatistics{};
}

int64_t MidiLength(const QByteArray& bytes) { return RequireMedia().MidiLength(bytes); }

// ---------------------------------------------------------------- fake

void FakeMusicPlayer::Open() {
  Close();
  if (!unavailable_.isEmpty()) throw EMediaUnavailable(unavailable_);
  if (!files_.contains(FileName())) throw EMusicError("The file " + FileName() + " cannot be opened.");
  ++opens_;
  length_ = files_.value(FileName());
  position_ = 0;
  mode_ = mpStopped;
}

int64_t FakeMusicPlayer::FileLength(const QString& File) {
  if (!files_.contains(File)) throw EMusicError("The file " + File + " cannot be opened.");
  return files_.value(File);
}

void FakeMusicPlayer::Close() {
  mode_ = mpNotReady;
  length_ = position_ = 0;
}

void FakeMusicPlayer::Play() {
  if (mode_ == mpNotReady) throw EMusicError("No music is open.");
  mode_ = mpPlaying;
  Advance(0);
}

void FakeMusicPlayer::Pause() {
  if (mode_ == mpPlaying) mode_ = mpPaused;
}

void FakeMusicPlayer::Stop() {
  if (mode_ != mpNotReady) mode_ = mpStopped;
}

void FakeMusicPlayer::SetPosition(int64_t ms) {
  if (mode_ != mpNotReady) position_ = std::clamp<int64_t>(ms, 0, length_);
}

void FakeMusicPlayer::Advance(int64_t ms) {
  if (mode_ != mpPlaying) return;
  position_ = std::min(length_, position_ + ms);
  if (position_ >= length_) {
    mode_ = mpStopped;
    emit Finished();
  }
}

}  // namespace velmora
