#pragma once
// TElPlayer: one loaded instance of a decoder plug-in, bound by entry name. The player
// keeps its settings as properties and hands each to the plug-in as soon as it is set
// while a module is loaded; the plug-in's callbacks come back as the player's events, in
// whatever thread the plug-in calls them.
#include <QString>
#include <functional>
#include <memory>

#include "platform/Exception.h"
#include "platform/elamp/Elamp.h"

namespace velmora {

// A decoder failure with the plug-in's code (0 .. 11) and its text.
class TElSException : public Exception {
 public:
  explicit TElSException(int Code);
  // The code's text followed by ": " and Detail (what exactly failed).
  TElSException(int Code, const QString& Detail);
  int Code() const { return code_; }

 private:
  int code_;
};

// The text for a decoder error code; codes outside 0 .. 11 read as an internal error.
QString ElSErrorText(int Code);

enum TElSInputMode { imFile, imCallback };
enum TElSOutputMode { omMMSystem, omFile, omDirectSound, omCallback };

class TElPlayer {
 public:
  using TElSOutputActionEvent = std::function<void(TElPlayer* Sender, bool& Success)>;
  using TElSOutputEvent = std::function<void(TElPlayer* Sender, const void* SampleData, int SBits, int Channels,
                                             int SampleRate, int Size, bool& Success)>;
  using TInputOpenEvent = std::function<void(TElPlayer* Sender, void*& UserData, bool& CanSetPos, bool& Success)>;
  using TInputCloseEvent = std::function<void(TElPlayer* Sender, void* UserData, bool& Success)>;
  using TInputGetSizeEvent = std::function<void(TElPlayer* Sender, void* UserData, int& Size, bool& Success)>;
  using TInputSeekEvent =
      std::function<void(TElPlayer* Sender, void* UserData, int& NewPos, int SeekMode, bool& Success)>;
  using TInputReadEvent = std::function<void(TElPlayer* Sender, void* UserData, void* Buffer, int BytesToRead,
                                             int& BytesRead, bool& Success)>;

  TElPlayer();
  ~TElPlayer();  // unloads a loaded module
  TElPlayer(const TElPlayer&) = delete;
  TElPlayer& operator=(const TElPlayer&) = delete;

  TElSInputMode InputMode() const { return inputMode_; }
  void SetInputMode(TElSInputMode Value);
  QString InputName() const { return inputName_; }
  void SetInputName(const QString& Value);
  TElSOutputMode OutputMode() const { return outputMode_; }
  void SetOutputMode(TElSOutputMode Value);
  QString OutputName() const { return outputName_; }
  void SetOutputName(const QString& Value);
  QString PathToDLL() const { return pathToDLL_; }
  void SetPathToDLL(const QString& Value) { pathToDLL_ = Value; }
  int StartPos() const { return startPos_; }
  void SetStartPos(int Value);
  int EndPos() const { return endPos_; }
  void SetEndPos(int Value);
  int Priority() const { return priority_; }
  void SetPriority(int Value);
  int BuffersCount() const { return buffersCount_; }
  void SetBuffersCount(int Value);
  int BufferSize() const { return bufferSize_; }
  void SetBufferSize(int Value);
  int OutputDevNum() const { return outputDevNum_; }
  void SetOutputDevNum(int Value);
  bool UseEqualizer() const { return useEqualizer_; }
  void SetUseEqualizer(bool Value);
  bool Initialized() const { return ModuleHandle != 0; }
  void SetInitialized(bool Value);

  QString ModuleName() const;
  QString About() const;
  QString Extensions() const;
  int Version() const;  // -1 without a module

  TElSOutputActionEvent OnOutputInit;
  TElSOutputActionEvent OnOutputDone;
  TElSOutputEvent OnOutput;
  TInputOpenEvent OnInputOpen;
  TInputCloseEvent OnInputClose;
  TInputGetSizeEvent OnInputGetSize;
  TInputSeekEvent OnInputSeek;
  TInputReadEvent OnInputRead;

  // Raise TElSException 10 when the library or one of its entries is missing, 11 when
  // the plug-in refuses an instance.
  void LoadModule();
  void UnloadModule();
  void Open();
  void InitStream();
  void Play();
  // Ends a running decode and waits for it; the output is discarded and OnOutputDone is
  // not called. Nothing happens without a module.
  void Stop();
  // The plug-in's state of the decode (an ESPlayerMode value); ES_MODE_IDLE without a module.
  // Safe from any thread, also from inside the player's events.
  int PlayerMode() const;
  // The plug-in's ESLastError for this instance (11 without a module); any thread.
  int DecoderError() const;

  ESHANDLE ModuleHandle = 0;
  int LastError = 0;

 private:
  struct Entries;
  // Calls ESLastError and raises its code; an entry that failed without a code counts as
  // an internal error, so a failure is never taken for success.
  [[noreturn]] void RaiseLastError();
  void Check(ESBOOL Result);
  void RequireModule() const;
  void ApplyBuffers(int Count, int Size);
  void ApplyLimits(int Start, int End);
  QString Text(ESBOOL (*Entry)(char*, int32_t*), const QString& Fallback) const;

  static ESBOOL OutputActionProc(ESBOOL Flag, void* UserData);
  static ESBOOL OutputProc(const void* SampleData, int32_t SBits, int32_t Channels, int32_t SampleRate,
                           int32_t Size, void* UserData);
  static ESBOOL InputOpenProc(void* UserData, void** StreamData, ESBOOL* CanSetPos);
  static ESBOOL InputCloseProc(void* UserData, void* StreamData);
  static ESBOOL InputGetSizeProc(void* UserData, void* StreamData, int32_t* Size);
  static ESBOOL InputSeekProc(void* UserData, void* StreamData, int32_t* NewPos, int32_t SeekMode);
  static ESBOOL InputReadProc(void* UserData, void* StreamData, void* Buffer, int32_t BytesToRead,
                              int32_t* BytesRead);

  TElSInputMode inputMode_ = imFile;
  QString inputName_;
  TElSOutputMode outputMode_ = omMMSystem;
  QString outputName_;
  QString pathToDLL_;
  int startPos_ = 0;
  int endPos_ = 0;
  int priority_ = 0;
  int buffersCount_ = 8;
  int bufferSize_ = 16384;
  int outputDevNum_ = 0;
  bool useEqualizer_ = false;

  void* library_ = nullptr;
  std::unique_ptr<Entries> entries_;
};

}  // namespace velmora
