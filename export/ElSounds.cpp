#include "export/ElSounds.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>
#include <vector>

namespace velmora {

namespace {

const char* const kErrorTexts[] = {
    "No error",
    "Requested operation is not implemented in the decoder",
    "Incorrect decoder mode",
    "Internal decoder error",
    "Invalid object handle passed to decoder",
    "Input stream failure",
    "Output device failure",
    "Not enough memory to perform an operation",
    "Decoder failed to allocate resources",
    "One of callback functions needed to perform an operation not defined",
    "Failed to load or initialize decoder module",
    "Module not initialized",
};
constexpr int kErrorCount = int(sizeof kErrorTexts / sizeof kErrorTexts[0]);

int KnownCode(int code) { return code >= 0 && code < kErrorCount ? code : ES_ERR_INTERNAL; }

QByteArray FileName(const QString& name) { return QFile::encodeName(name); }

}  // namespace

QString ElSErrorText(int Code) { return QString::fromLatin1(kErrorTexts[KnownCode(Code)]); }

TElSException::TElSException(int Code) : Exception(ElSErrorText(Code)), code_(KnownCode(Code)) {}

TElSException::TElSException(int Code, const QString& Detail)
    : Exception(ElSErrorText(Code) + ": " + Detail), code_(KnownCode(Code)) {}

struct TElPlayer::Entries {
#define ELAMP_FIELD(name, result, params) name##Proc name = nullptr;
  ELAMP_ENTRIES(ELAMP_FIELD)
#undef ELAMP_FIELD

  // Every entry must be there; a library missing one is not a decoder.
  bool Bind(void* library) {
#define ELAMP_BIND(name, result, params)                                  \
  name = reinterpret_cast<name##Proc>(dlsym(library, #name));             \
  if (!name) return false;
    ELAMP_ENTRIES(ELAMP_BIND)
#undef ELAMP_BIND
    return true;
  }
};

TElPlayer::TElPlayer() = default;

TElPlayer::~TElPlayer() { UnloadModule(); }

void TElPlayer::RaiseLastError() {
  int code = entries_->ESLastError(ModuleHandle);
  if (code <= 0 || code >= kErrorCount) code = ES_ERR_INTERNAL;
  LastError = code;
  throw TElSException(code);
}

void TElPlayer::Check(ESBOOL Result) {
  if (!Result) RaiseLastError();
}

void TElPlayer::RequireModule() const {
  if (!ModuleHandle) throw TElSException(ES_ERR_NOT_INITIALIZED);
}

void TElPlayer::LoadModule() {
  if (ModuleHandle) return;
  // Only the file named: an empty or bare name must never reach the loader's search of
  // the system's library folders (or, when empty, give back the program itself).
  if (pathToDLL_.isEmpty()) throw TElSException(ES_ERR_LOAD);
  void* library = dlopen(FileName(QFileInfo(pathToDLL_).absoluteFilePath()).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!library) throw TElSException(ES_ERR_LOAD);
  auto entries = std::make_unique<Entries>();
  if (!entries->Bind(library)) {
    dlclose(library);
    throw TElSException(ES_ERR_LOAD);
  }
  const ESHANDLE handle = entries->ESInitModule(0);
  if (!handle) {
    dlclose(library);
    throw TElSException(ES_ERR_NOT_INITIALIZED);
  }
  library_ = library;
  entries_ = std::move(entries);
  ModuleHandle = handle;
  entries_->ESSetOutCB(ModuleHandle, &TElPlayer::OutputProc, &TElPlayer::OutputActionProc, this);
  entries_->ESSetInCB(ModuleHandle, &TElPlayer::InputOpenProc, &TElPlayer::InputCloseProc,
                      &TElPlayer::InputGetSizeProc, &TElPlayer::InputSeekProc, &TElPlayer::InputReadProc, this);
}

void TElPlayer::UnloadModule() {
  if (!ModuleHandle) return;
  // Ends the plug-in's own thread before its code goes away.
  entries_->ESDeInitModule(ModuleHandle);
  ModuleHandle = 0;
  entries_.reset();
  dlclose(library_);
  library_ = nullptr;
}

void TElPlayer::SetInitialized(bool Value) {
  if (Value)
    LoadModule();
  else
    UnloadModule();
}

void TElPlayer::SetInputMode(TElSInputMode Value) {
  if (ModuleHandle) Check(entries_->ESSetInputMode(ModuleHandle, int32_t(Value)));
  inputMode_ = Value;
}

void TElPlayer::SetInputName(const QString& Value) {
  if (ModuleHandle) Check(entries_->ESSetInputName(ModuleHandle, FileName(Value).constData()));
  inputName_ = Value;
}

void TElPlayer::SetOutputMode(TElSOutputMode Value) {
  if (ModuleHandle) Check(entries_->ESSetOutputMode(ModuleHandle, int32_t(Value)));
  outputMode_ = Value;
}

void TElPlayer::SetOutputName(const QString& Value) {
  if (ModuleHandle) Check(entries_->ESSetOutputName(ModuleHandle, FileName(Value).constData()));
  outputName_ = Value;
}

void TElPlayer::ApplyLimits(int Start, int End) {
  if (ModuleHandle) Check(entries_->ESSetLimits(ModuleHandle, Start, End));
}

void TElPlayer::SetStartPos(int Value) {
  ApplyLimits(Value, endPos_);
  startPos_ = Value;
}

void TElPlayer::SetEndPos(int Value) {
  ApplyLimits(startPos_, Value);
  endPos_ = Value;
}

void TElPlayer::SetPriority(int Value) {
  if (ModuleHandle) Check(entries_->ESSetPriority(ModuleHandle, Value));
  priority_ = Value;
}

void TElPlayer::ApplyBuffers(int Count, int Size) {
  if (ModuleHandle) Check(entries_->ESSetBuffers(ModuleHandle, Count, Size));
}

void TElPlayer::SetBuffersCount(int Value) {
  ApplyBuffers(Value, bufferSize_);
  buffersCount_ = Value;
}

void TElPlayer::SetBufferSize(int Value) {
  ApplyBuffers(buffersCount_, Value);
  bufferSize_ = Value;
}

void TElPlayer::SetOutputDevNum(int Value) {
  if (ModuleHandle) Check(entries_->ESSetDevNum(ModuleHandle, Value));
  outputDevNum_ = Value;
}

void TElPlayer::SetUseEqualizer(bool Value) {
  if (ModuleHandle) {
    ESBOOL has = ES_FALSE;
    if (entries_->ESHasEQ(ModuleHandle, &has) && has) Check(entries_->ESUseEQ(ModuleHandle, Value));
  }
  useEqualizer_ = Value;
}

QString TElPlayer::Text(ESBOOL (*Entry)(char*, int32_t*), const QString& Fallback) const {
  int32_t length = 0;
  if (!Entry(nullptr, &length) || length < 0 || length > (1 << 20)) return Fallback;
  std::vector<char> buffer(size_t(length) + 1, '\0');
  if (!Entry(buffer.data(), &length) || length < 0 || length > int32_t(buffer.size()) - 1) return Fallback;
  return QString::fromUtf8(buffer.data(), length);
}

QString TElPlayer::ModuleName() const {
  if (!ModuleHandle) return QStringLiteral("(Module not initialized)");
  return Text(entries_->ESGetName, QStringLiteral("Unknown module"));
}

QString TElPlayer::About() const {
  if (!ModuleHandle) return QStringLiteral("(Module not initialized)");
  return Text(entries_->ESGetAbout, QStringLiteral("Unknown module ... "));
}

QString TElPlayer::Extensions() const {
  if (!ModuleHandle) return QString();
  return Text(entries_->ESGetExts, QString());
}

int TElPlayer::Version() const { return ModuleHandle ? entries_->ESGetVersion() : -1; }

void TElPlayer::Open() {
  RequireModule();
  Check(entries_->ESSetInputMode(ModuleHandle, int32_t(inputMode_)));
  Check(entries_->ESSetInputName(ModuleHandle, FileName(inputName_).constData()));
  Check(entries_->ESSetOutputMode(ModuleHandle, int32_t(outputMode_)));
  Check(entries_->ESSetOutputName(ModuleHandle, FileName(outputName_).constData()));
  // A decoder that cannot take the priority still decodes.
  entries_->ESSetPriority(ModuleHandle, priority_);
  Check(entries_->ESOpen(ModuleHandle));
}

void TElPlayer::InitStream() {
  RequireModule();
  Check(entries_->ESSetDevNum(ModuleHandle, outputDevNum_));
  Check(entries_->ESInitStream(ModuleHandle));
}

void TElPlayer::Play() {
  RequireModule();
  Check(entries_->ESSetLimits(ModuleHandle, startPos_, endPos_));
  // The window only ever answered the desktop's end-of-session query, which has no
  // counterpart here; the plug-in gets none.
  entries_->ESSetWindow(ModuleHandle, 0);
  const bool callbacks = OnOutputInit && OnOutput && OnOutputDone;
  entries_->ESUseOutCB(ModuleHandle, callbacks ? ES_TRUE : ES_FALSE);
  Check(entries_->ESPlay(ModuleHandle));
  ESBOOL canSet = ES_FALSE;
  if (entries_->ESCanSetVolume(ModuleHandle, &canSet) && canSet) {
    // Given back exactly as read, so neither channel's level moves.
    uint32_t volume = 0;
    if (entries_->ESGetVolume(ModuleHandle, &volume)) entries_->ESSetVolume(ModuleHandle, volume);
  }
}

void TElPlayer::Stop() {
  if (ModuleHandle) entries_->ESStop(ModuleHandle);
}

int TElPlayer::PlayerMode() const {
  if (!ModuleHandle) return ES_MODE_IDLE;
  int32_t mode = ES_MODE_IDLE;
  return entries_->ESGetPlayerMode(ModuleHandle, &mode) ? mode : ES_MODE_IDLE;
}

int TElPlayer::DecoderError() const {
  if (!ModuleHandle) return ES_ERR_NOT_INITIALIZED;
  return entries_->ESLastError(ModuleHandle);
}

ESBOOL TElPlayer::OutputActionProc(ESBOOL Flag, void* UserData) {
  auto* player = static_cast<TElPlayer*>(UserData);
  const TElSOutputActionEvent& event = Flag ? player->OnOutputInit : player->OnOutputDone;
  if (!event) return ES_FALSE;
  bool success = true;
  event(player, success);
  return success ? ES_TRUE : ES_FALSE;
}

ESBOOL TElPlayer::OutputProc(const void* SampleData, int32_t SBits, int32_t Channels, int32_t SampleRate,
                             int32_t Size, void* UserData) {
  auto* player = static_cast<TElPlayer*>(UserData);
  if (!player->OnOutput) return ES_FALSE;
  bool success = true;
  player->OnOutput(player, SampleData, SBits, Channels, SampleRate, Size, success);
  return success ? ES_TRUE : ES_FALSE;
}

ESBOOL TElPlayer::InputOpenProc(void* UserData, void** StreamData, ESBOOL* CanSetPos) {
  auto* player = static_cast<TElPlayer*>(UserData);
  if (!player->OnInputOpen || !StreamData || !CanSetPos) return ES_FALSE;
  bool success = false;
  bool canSetPos = *CanSetPos != ES_FALSE;
  player->OnInputOpen(player, *StreamData, canSetPos, success);
  *CanSetPos = canSetPos ? ES_TRUE : ES_FALSE;
  return success ? ES_TRUE : ES_FALSE;
}

ESBOOL TElPlayer::InputCloseProc(void* UserData, void* StreamData) {
  auto* player = static_cast<TElPlayer*>(UserData);
  if (!player->OnInputClose) return ES_FALSE;
  bool success = true;
  player->OnInputClose(player, StreamData, success);
  return success ? ES_TRUE : ES_FALSE;
}

ESBOOL TElPlayer::InputGetSizeProc(void* UserData, void* StreamData, int32_t* Size) {
  auto* player = static_cast<TElPlayer*>(UserData);
  if (!player->OnInputGetSize || !Size) return ES_FALSE;
  bool success = false;
  int size = *Size;
  player->OnInputGetSize(player, StreamData, size, success);
  *Size = size;
  return success ? ES_TRUE : ES_FALSE;
}

ESBOOL TElPlayer::InputSeekProc(void* UserData, void* StreamData, int32_t* NewPos, int32_t SeekMode) {
  auto* player = static_cast<TElPlayer*>(UserData);
  if (!player->OnInputSeek || !NewPos) return ES_FALSE;
  bool success = false;
  int pos = *NewPos;
  player->OnInputSeek(player, StreamData, pos, SeekMode, success);
  *NewPos = pos;
  return success ? ES_TRUE : ES_FALSE;
}

ESBOOL TElPlayer::InputReadProc(void* UserData, void* StreamData, void* Buffer, int32_t BytesToRead,
                                int32_t* BytesRead) {
  auto* player = static_cast<TElPlayer*>(UserData);
  if (!player->OnInputRead || !BytesRead) return ES_FALSE;
  bool success = false;
  int read = 0;
  player->OnInputRead(player, StreamData, Buffer, BytesToRead, read, success);
  *BytesRead = read;
  return success ? ES_TRUE : ES_FALSE;
}

}  // namespace velmora
