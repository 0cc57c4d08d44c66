// The decoder plug-in: one instance per handle, each decoding one file at a time with
// libmpg123 into a WAV file in a thread of its own.
//
// The WAV file grows in a temporary beside the target and is renamed over it only when
// the last sample is written, so a failed or stopped conversion never leaves a short file
// under the target's name. Entries that only steer the conversion take the instance's
// lock; the worker never takes it, so a host may stop and join the worker at any time,
// also while the worker is inside one of the host's callbacks.
#include "platform/elamp/Elamp.h"
#include "platform/RegularFd.h"

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#define ELAMP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int32_t kVersion = 100;
constexpr const char* kName = "ELAMP MPEG audio decoder";
constexpr const char* kAbout = "ELAMP MPEG audio decoder: MP3, MP2 and MP1 to 16-bit PCM WAV files, over libmpg123";
constexpr const char* kExts = "*.mp3;*.mp2;*.mp1";
constexpr int kWavHeaderSize = 44;
// The RIFF size field is 32 bits and counts everything after the first 8 bytes.
constexpr uint64_t kMaxWavData = 0xFFFFFFFFull - (kWavHeaderSize - 8);

// True in the workers' threads: there a host callback must not re-enter the entries that
// wait for the worker.
thread_local bool tInWorker = false;

struct Instance {
  std::mutex lock;  // steering entries only; never taken by the worker
  std::atomic<int32_t> lastError{ES_ERR_NONE};
  // Why the worker failed. Kept apart from lastError, which any later successful call of
  // the host clears: a host thread asking for the reason after the end would otherwise
  // race with its own other threads' calls and read "no error".
  std::atomic<int32_t> workerError{ES_ERR_NONE};
  std::atomic<int32_t> mode{ES_MODE_IDLE};
  std::atomic<bool> stop{false};

  int32_t inputMode = ES_IN_FILE;
  int32_t outputMode = ES_OUT_MMSYSTEM;
  std::string inputName;
  std::string outputName;
  int32_t bufferSize = 16384;
  bool useOutCB = false;
  ESOutDataProc outData = nullptr;
  ESOutActionProc outAction = nullptr;
  void* outUser = nullptr;

  mpg123_handle* decoder = nullptr;
  int inFd = -1;  // the input the decoder reads; mpg123 leaves closing it to us
  long rate = 0;
  int channels = 0;
  int outFd = -1;
  std::string tempPath;   // the growing WAV file
  std::string targetPath; // where it goes when complete
  std::thread worker;

  ~Instance() {
    if (decoder) mpg123_delete(decoder);
    if (inFd >= 0) ::close(inFd);
    if (outFd >= 0) ::close(outFd);
    if (!tempPath.empty()) ::unlink(tempPath.c_str());
  }
};

std::mutex gInstancesLock;
std::map<ESHANDLE, std::shared_ptr<Instance>> gInstances;
ESHANDLE gNextHandle = 1;

std::shared_ptr<Instance> Find(ESHANDLE handle) {
  std::lock_guard<std::mutex> guard(gInstancesLock);
  auto it = gInstances.find(handle);
  return it == gInstances.end() ? nullptr : it->second;
}

ESBOOL Fail(Instance& inst, int32_t code) {
  inst.lastError = code;
  return ES_FALSE;
}

ESBOOL Succeed(Instance& inst) {
  inst.lastError = ES_ERR_NONE;
  return ES_TRUE;
}

// Runs op on the instance behind handle under its lock; an unknown handle fails with
// ES_ERR_INVALID_HANDLE (which ESLastError reports for any unknown handle).
template <typename Op>
ESBOOL WithInstance(ESHANDLE handle, Op op) {
  std::shared_ptr<Instance> inst = Find(handle);
  if (!inst) return ES_FALSE;
  if (tInWorker) return Fail(*inst, ES_ERR_WRONG_MODE);
  std::lock_guard<std::mutex> guard(inst->lock);
  return op(*inst);
}

// For the entries a file-to-file decoder has no use for.
ESBOOL NotImplemented(ESHANDLE handle) {
  std::shared_ptr<Instance> inst = Find(handle);
  if (!inst) return ES_FALSE;
  return Fail(*inst, ES_ERR_NOT_IMPLEMENTED);
}

ESBOOL AnswerNo(ESHANDLE handle, ESBOOL* flag) {
  std::shared_ptr<Instance> inst = Find(handle);
  if (!inst) return ES_FALSE;
  if (!flag) return Fail(*inst, ES_ERR_INTERNAL);
  *flag = ES_FALSE;
  return Succeed(*inst);
}

ESBOOL CopyText(const char* text, char* buffer, int32_t* length) {
  if (!length) return ES_FALSE;
  const int32_t size = int32_t(std::strlen(text));
  if (!buffer) {
    *length = size;
    return ES_TRUE;
  }
  if (*length < 0) return ES_FALSE;
  const int32_t n = std::min(size, *length);
  std::memcpy(buffer, text, size_t(n));
  buffer[n] = '\0';
  *length = n;
  return ES_TRUE;
}

void PutLE(unsigned char* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool WriteFully(int fd, const void* data, size_t size) {
  auto* p = static_cast<const unsigned char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool WriteHeaderAt(int fd, long rate, int channels, uint64_t dataBytes) {
  unsigned char h[kWavHeaderSize];
  const uint32_t blockAlign = uint32_t(channels) * 2;
  std::memcpy(h, "RIFF", 4);
  PutLE(h + 4, uint32_t(dataBytes + kWavHeaderSize - 8), 4);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  PutLE(h + 16, 16, 4);
  PutLE(h + 20, 1, 2);  // PCM
  PutLE(h + 22, uint32_t(channels), 2);
  PutLE(h + 24, uint32_t(rate), 4);
  PutLE(h + 28, uint32_t(rate) * blockAlign, 4);
  PutLE(h + 32, blockAlign, 2);
  PutLE(h + 34, 16, 2);
  std::memcpy(h + 36, "data", 4);
  PutLE(h + 40, uint32_t(dataBytes), 4);
  return ::pwrite(fd, h, sizeof h, 0) == ssize_t(sizeof h);
}

// Creates a new file named after target with a random suffix, with the permissions any
// new file of the user gets; -1 when the folder takes no new file.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  static std::atomic<uint64_t> counter{0};
  std::random_device entropy;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const uint64_t salt = (uint64_t(entropy()) << 32) ^ entropy() ^ (++counter << 20) ^ uint64_t(::getpid());
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%012llx~", static_cast<unsigned long long>(salt & 0xFFFFFFFFFFFFull));
    name = target + suffix;
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  name.clear();
  return -1;
}

void DiscardOutput(Instance& inst) {
  if (inst.outFd >= 0) ::close(inst.outFd);
  inst.outFd = -1;
  if (!inst.tempPath.empty()) ::unlink(inst.tempPath.c_str());
  inst.tempPath.clear();
}

void CloseDecoder(Instance& inst) {
  if (inst.decoder) mpg123_delete(inst.decoder);
  inst.decoder = nullptr;
  if (inst.inFd >= 0) ::close(inst.inFd);
  inst.inFd = -1;
}

// Ends a running worker and waits for it. Called with the instance's lock held; the
// worker never takes that lock.
void StopWorker(Instance& inst) {
  inst.stop = true;
  if (inst.worker.joinable()) inst.worker.join();
}

// What a worker needs, fixed when it starts, so the steering entries may change the
// instance's settings while it runs.
struct Job {
  Instance* inst;
  mpg123_handle* decoder;
  int fd;
  std::string tempPath;
  std::string targetPath;
  long rate;
  int channels;
  size_t bufferSize;
  bool callbacks;
  ESOutDataProc outData;
  ESOutActionProc outAction;
  void* user;
};

// The worker's result: the mode and error it ends with.
struct Outcome {
  int32_t mode;
  int32_t error;
};

Outcome Decode(const Job& job) {
  Instance& inst = *job.inst;
  if (job.callbacks && job.outAction && !job.outAction(ES_TRUE, job.user)) return {ES_MODE_FAILED, ES_ERR_OUTPUT};
  std::vector<unsigned char> buffer(job.bufferSize);
  const uint64_t limit = kMaxWavData - kMaxWavData % uint64_t(job.channels * 2);
  uint64_t written = 0;
  for (;;) {
    if (inst.stop) return {ES_MODE_STOPPED, ES_ERR_NONE};
    size_t done = 0;
    const int r = mpg123_read(job.decoder, buffer.data(), buffer.size(), &done);
    if (done > 0) {
      if (written + done > limit) return {ES_MODE_FAILED, ES_ERR_OUTPUT};
      if (!WriteFully(job.fd, buffer.data(), done)) return {ES_MODE_FAILED, ES_ERR_OUTPUT};
      written += done;
      if (job.callbacks && job.outData &&
          !job.outData(buffer.data(), 16, job.channels, int32_t(job.rate), int32_t(done), job.user))
        return {ES_MODE_FAILED, ES_ERR_OUTPUT};
    }
    if (r == MPG123_DONE) break;
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      // A WAV file has one format; a stream that changes it cannot go into one.
      if (mpg123_getformat(job.decoder, &rate, &channels, &encoding) != MPG123_OK || rate != job.rate ||
          channels != job.channels)
        return {ES_MODE_FAILED, ES_ERR_INPUT};
      continue;
    }
    if (r != MPG123_OK) return {ES_MODE_FAILED, ES_ERR_INPUT};
  }
  if (!WriteHeaderAt(job.fd, job.rate, job.channels, written)) return {ES_MODE_FAILED, ES_ERR_OUTPUT};
  return {ES_MODE_FINISHED, ES_ERR_NONE};
}

void RunWorker(Job job) {
  tInWorker = true;
  Instance& inst = *job.inst;
  Outcome outcome = Decode(job);
  // The worker owns the output file while it runs: it closes it and either moves it to
  // its name or removes it.
  if (::close(job.fd) != 0 && outcome.mode == ES_MODE_FINISHED) outcome = {ES_MODE_FAILED, ES_ERR_OUTPUT};
  if (outcome.mode == ES_MODE_FINISHED && ::rename(job.tempPath.c_str(), job.targetPath.c_str()) != 0)
    outcome = {ES_MODE_FAILED, ES_ERR_OUTPUT};
  if (outcome.mode != ES_MODE_FINISHED) ::unlink(job.tempPath.c_str());
  if (outcome.error != ES_ERR_NONE) {
    inst.workerError = outcome.error;
    inst.lastError = outcome.error;
  }
  inst.mode = outcome.mode;
  // The host learns the end, success or failure alike; after a stop it asked for the end
  // itself and nobody waits for it.
  if (outcome.mode != ES_MODE_STOPPED && job.callbacks && job.outAction) job.outAction(ES_FALSE, job.user);
}

}  // namespace

ELAMP_EXPORT ESHANDLE ESInitModule(intptr_t) {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
  auto inst = std::make_shared<Instance>();
  std::lock_guard<std::mutex> guard(gInstancesLock);
  const ESHANDLE handle = gNextHandle++;
  gInstances.emplace(handle, std::move(inst));
  return handle;
}

ELAMP_EXPORT ESBOOL ESDeInitModule(ESHANDLE handle) {
  std::shared_ptr<Instance> inst = Find(handle);
  if (!inst) return ES_FALSE;
  // A worker cannot wait for itself.
  if (tInWorker) return Fail(*inst, ES_ERR_WRONG_MODE);
  {
    std::lock_guard<std::mutex> guard(gInstancesLock);
    gInstances.erase(handle);
  }
  std::lock_guard<std::mutex> guard(inst->lock);
  StopWorker(*inst);
  DiscardOutput(*inst);
  CloseDecoder(*inst);
  return ES_TRUE;
}

ELAMP_EXPORT ESBOOL ESOpen(ESHANDLE handle) {
  return WithInstance(handle, [](Instance& inst) {
    if (inst.mode == ES_MODE_PLAYING) return Fail(inst, ES_ERR_WRONG_MODE);
    StopWorker(inst);
    DiscardOutput(inst);
    CloseDecoder(inst);
    inst.mode = ES_MODE_IDLE;
    if (inst.inputMode != ES_IN_FILE) return Fail(inst, ES_ERR_NOT_IMPLEMENTED);
    if (inst.inputName.empty()) return Fail(inst, ES_ERR_INPUT);
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (!decoder) return Fail(inst, ES_ERR_RESOURCES);
    inst.decoder = decoder;
    mpg123_param(decoder, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Signed 16-bit at the stream's own rate and channel count: what a PCM WAV holds.
    mpg123_format_none(decoder);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
      mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // Regular files only, opened without waiting: a FIFO named like an MP3 would hold the
    // host's thread in this call for ever, a device would be decoded without end.
    const velmora::RegularFd input = velmora::OpenRegularFd(inst.inputName.c_str(), INT64_MAX);
    if (input.Fd < 0) {
      CloseDecoder(inst);
      return Fail(inst, ES_ERR_INPUT);
    }
    inst.inFd = input.Fd;
    if (mpg123_open_fd(decoder, input.Fd) != MPG123_OK) {
      CloseDecoder(inst);
      return Fail(inst, ES_ERR_INPUT);
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(decoder, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2) || encoding != MPG123_ENC_SIGNED_16) {
      CloseDecoder(inst);
      return Fail(inst, ES_ERR_INPUT);
    }
    inst.rate = rate;
    inst.channels = channels;
    inst.mode = ES_MODE_OPENED;
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESInitStream(ESHANDLE handle) {
  return WithInstance(handle, [](Instance& inst) {
    if (inst.mode != ES_MODE_OPENED) return Fail(inst, ES_ERR_WRONG_MODE);
    if (inst.outputMode != ES_OUT_FILE) return Fail(inst, ES_ERR_NOT_IMPLEMENTED);
    if (inst.outputName.empty()) return Fail(inst, ES_ERR_OUTPUT);
    DiscardOutput(inst);
    std::string name;
    const int fd = CreateTemporaryBeside(inst.outputName, name);
    if (fd < 0) return Fail(inst, ES_ERR_OUTPUT);
    inst.outFd = fd;
    inst.tempPath = name;
    inst.targetPath = inst.outputName;
    if (!WriteHeaderAt(fd, inst.rate, inst.channels, 0) || ::lseek(fd, kWavHeaderSize, SEEK_SET) != kWavHeaderSize) {
      DiscardOutput(inst);
      return Fail(inst, ES_ERR_OUTPUT);
    }
    inst.mode = ES_MODE_READY;
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESPlay(ESHANDLE handle) {
  return WithInstance(handle, [](Instance& inst) {
    if (inst.mode != ES_MODE_READY) return Fail(inst, ES_ERR_WRONG_MODE);
    if (inst.worker.joinable()) inst.worker.join();
    Job job{&inst,         inst.decoder, inst.outFd,   inst.tempPath,   inst.targetPath,
            inst.rate,     inst.channels, size_t(inst.bufferSize), inst.useOutCB, inst.outData,
            inst.outAction, inst.outUser};
    inst.stop = false;
    inst.mode = ES_MODE_PLAYING;
    // Cleared before the worker starts: a worker that fails at once sets its error, which
    // a clearing after the start would wipe out.
    inst.lastError = ES_ERR_NONE;
    inst.workerError = ES_ERR_NONE;
    try {
      inst.worker = std::thread(RunWorker, job);
    } catch (...) {
      inst.mode = ES_MODE_READY;
      return Fail(inst, ES_ERR_RESOURCES);
    }
    // The file now belongs to the worker.
    inst.outFd = -1;
    inst.tempPath.clear();
    return ES_TRUE;
  });
}

ELAMP_EXPORT ESBOOL ESStop(ESHANDLE handle) {
  std::shared_ptr<Instance> inst = Find(handle);
  if (!inst) return ES_FALSE;
  if (tInWorker) {
    // From inside a callback: the worker ends when the callback returns.
    inst->stop = true;
    return Succeed(*inst);
  }
  std::lock_guard<std::mutex> guard(inst->lock);
  const int32_t mode = inst->mode;
  StopWorker(*inst);
  DiscardOutput(*inst);
  if (mode == ES_MODE_READY) inst->mode = ES_MODE_STOPPED;
  return Succeed(*inst);
}

ELAMP_EXPORT ESBOOL ESClose(ESHANDLE handle) {
  return WithInstance(handle, [](Instance& inst) {
    StopWorker(inst);
    DiscardOutput(inst);
    CloseDecoder(inst);
    inst.mode = ES_MODE_IDLE;
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESGetPlayerMode(ESHANDLE handle, int32_t* mode) {
  std::shared_ptr<Instance> inst = Find(handle);
  if (!inst) return ES_FALSE;
  if (!mode) return Fail(*inst, ES_ERR_INTERNAL);
  *mode = inst->mode;
  return ES_TRUE;
}

ELAMP_EXPORT int32_t ESLastError(ESHANDLE handle) {
  std::shared_ptr<Instance> inst = Find(handle);
  if (!inst) return int32_t(ES_ERR_INVALID_HANDLE);
  const int32_t error = inst->lastError;
  // A failed decode keeps its reason until the next start.
  if (error == ES_ERR_NONE && inst->mode == ES_MODE_FAILED) return inst->workerError;
  return error;
}

ELAMP_EXPORT int32_t ESGetVersion(void) { return kVersion; }
ELAMP_EXPORT ESBOOL ESGetAbout(char* buffer, int32_t* length) { return CopyText(kAbout, buffer, length); }
ELAMP_EXPORT ESBOOL ESGetName(char* buffer, int32_t* length) { return CopyText(kName, buffer, length); }
ELAMP_EXPORT ESBOOL ESGetExts(char* buffer, int32_t* length) { return CopyText(kExts, buffer, length); }

ELAMP_EXPORT ESBOOL ESSetInputMode(ESHANDLE handle, int32_t mode) {
  return WithInstance(handle, [mode](Instance& inst) {
    if (mode == ES_IN_CALLBACK) return Fail(inst, ES_ERR_NOT_IMPLEMENTED);
    if (mode != ES_IN_FILE) return Fail(inst, ES_ERR_WRONG_MODE);
    inst.inputMode = mode;
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESSetOutputMode(ESHANDLE handle, int32_t mode) {
  return WithInstance(handle, [mode](Instance& inst) {
    // Sound output goes through the programs' own player; the plug-in only makes files.
    if (mode == ES_OUT_MMSYSTEM || mode == ES_OUT_DIRECTSOUND || mode == ES_OUT_CALLBACK)
      return Fail(inst, ES_ERR_NOT_IMPLEMENTED);
    if (mode != ES_OUT_FILE) return Fail(inst, ES_ERR_WRONG_MODE);
    inst.outputMode = mode;
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESSetInputName(ESHANDLE handle, const char* name) {
  return WithInstance(handle, [name](Instance& inst) {
    inst.inputName = name ? name : "";
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESSetOutputName(ESHANDLE handle, const char* name) {
  return WithInstance(handle, [name](Instance& inst) {
    inst.outputName = name ? name : "";
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESSetBuffers(ESHANDLE handle, int32_t count, int32_t size) {
  return WithInstance(handle, [count, size](Instance& inst) {
    if (count < 1 || size < 256 || size > (16 << 20)) return Fail(inst, ES_ERR_RESOURCES);
    inst.bufferSize = size;
    return Succeed(inst);
  });
}

// A file has no device; every device number will do.
ELAMP_EXPORT ESBOOL ESSetDevNum(ESHANDLE handle, int32_t) {
  return WithInstance(handle, [](Instance& inst) { return Succeed(inst); });
}

// The worker runs at the priority of the process; the value is accepted and not used.
ELAMP_EXPORT ESBOOL ESSetPriority(ESHANDLE handle, int32_t) {
  return WithInstance(handle, [](Instance& inst) { return Succeed(inst); });
}

// Only the whole file is decoded: 0, 0 means from start to end.
ELAMP_EXPORT ESBOOL ESSetLimits(ESHANDLE handle, int32_t start, int32_t end) {
  return WithInstance(handle, [start, end](Instance& inst) {
    if (start != 0 || end != 0) return Fail(inst, ES_ERR_NOT_IMPLEMENTED);
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESSetOutCB(ESHANDLE handle, ESOutDataProc data, ESOutActionProc action, void* user) {
  return WithInstance(handle, [=](Instance& inst) {
    inst.outData = data;
    inst.outAction = action;
    inst.outUser = user;
    return Succeed(inst);
  });
}

// Kept for the interface's sake: the callback input mode is refused, so these are never called.
ELAMP_EXPORT ESBOOL ESSetInCB(ESHANDLE handle, ESInOpenProc, ESInCloseProc, ESInGetSizeProc, ESInSeekProc,
                              ESInReadProc, void*) {
  return WithInstance(handle, [](Instance& inst) { return Succeed(inst); });
}

ELAMP_EXPORT ESBOOL ESSetWindow(ESHANDLE handle, intptr_t) {
  return WithInstance(handle, [](Instance& inst) { return Succeed(inst); });
}

ELAMP_EXPORT ESBOOL ESUseOutCB(ESHANDLE handle, ESBOOL use) {
  return WithInstance(handle, [use](Instance& inst) {
    inst.useOutCB = use != ES_FALSE;
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESUseEQ(ESHANDLE handle, ESBOOL use) {
  return WithInstance(handle, [use](Instance& inst) {
    if (use != ES_FALSE) return Fail(inst, ES_ERR_NOT_IMPLEMENTED);
    return Succeed(inst);
  });
}

ELAMP_EXPORT ESBOOL ESHasEQ(ESHANDLE handle, ESBOOL* flag) { return AnswerNo(handle, flag); }
ELAMP_EXPORT ESBOOL ESCanPause(ESHANDLE handle, ESBOOL* flag) { return AnswerNo(handle, flag); }
ELAMP_EXPORT ESBOOL ESCanSetPos(ESHANDLE handle, ESBOOL* flag) { return AnswerNo(handle, flag); }
ELAMP_EXPORT ESBOOL ESCanSetVolume(ESHANDLE handle, ESBOOL* flag) { return AnswerNo(handle, flag); }

ELAMP_EXPORT ESBOOL ESPause(ESHANDLE handle) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESResume(ESHANDLE handle) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESGetPos(ESHANDLE handle, int32_t*) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESSetPos(ESHANDLE handle, int32_t) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESGetSize(ESHANDLE handle, int32_t*) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESSetOutputDev(ESHANDLE handle, const char*) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESGetVolume(ESHANDLE handle, uint32_t*) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESSetVolume(ESHANDLE handle, uint32_t) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESGetInfo1(ESHANDLE handle, void*, int32_t*) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESGetInfo2(ESHANDLE handle, void*, int32_t*) { return NotImplemented(handle); }
ELAMP_EXPORT ESBOOL ESEQ(ESHANDLE handle, int32_t, int32_t) { return NotImplemented(handle); }
