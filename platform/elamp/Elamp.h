#pragma once
/* The MPEG audio decoder plug-in "ELAMP.esp": a loadable module that decodes an MP3, MP2
   or MP1 file into a 16-bit PCM WAV file in a thread of its own. Hosts bind its entries by
   name at run time; the types below describe them.

   Every call but ESInitModule, ESGetVersion, ESGetAbout, ESGetName and ESGetExts takes the
   instance handle first. Calls answer ES_TRUE or ES_FALSE; after ES_FALSE, ESLastError
   tells why (one of the ES_ERR_ codes). Entries that a file-to-file decoder cannot serve
   answer ES_FALSE with ES_ERR_NOT_IMPLEMENTED. */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t ESHANDLE;
typedef int32_t ESBOOL;
#define ES_TRUE 1
#define ES_FALSE 0

enum ESError {
  ES_ERR_NONE = 0,
  ES_ERR_NOT_IMPLEMENTED = 1,
  ES_ERR_WRONG_MODE = 2,
  ES_ERR_INTERNAL = 3,
  ES_ERR_INVALID_HANDLE = 4,
  ES_ERR_INPUT = 5,
  ES_ERR_OUTPUT = 6,
  ES_ERR_NO_MEMORY = 7,
  ES_ERR_RESOURCES = 8,
  ES_ERR_NO_CALLBACK = 9,
  ES_ERR_LOAD = 10,
  ES_ERR_NOT_INITIALIZED = 11
};

/* Modes as the host's enumerations number them. */
enum ESInputMode { ES_IN_FILE = 0, ES_IN_CALLBACK = 1 };
enum ESOutputMode { ES_OUT_MMSYSTEM = 0, ES_OUT_FILE = 1, ES_OUT_DIRECTSOUND = 2, ES_OUT_CALLBACK = 3 };

/* What ESGetPlayerMode reports. A conversion ends in FINISHED (the WAV file is complete
   under its name), FAILED (nothing is left under the output name; ESLastError tells why)
   or STOPPED (ESStop or ESClose ended it). */
enum ESPlayerMode {
  ES_MODE_IDLE = 0,
  ES_MODE_OPENED = 1,
  ES_MODE_READY = 2,
  ES_MODE_PLAYING = 3,
  ES_MODE_FINISHED = 4,
  ES_MODE_FAILED = 5,
  ES_MODE_STOPPED = 6
};

/* Output callbacks, called in the decoder's thread when ESUseOutCB is on. The action
   callback gets Flag ES_TRUE before the first block and ES_FALSE once the output has ended,
   completed or failed (ESGetPlayerMode tells which); it is not called after a stop. */
typedef ESBOOL (*ESOutDataProc)(const void* SampleData, int32_t SBits, int32_t Channels,
                                int32_t SampleRate, int32_t Size, void* UserData);
typedef ESBOOL (*ESOutActionProc)(ESBOOL Flag, void* UserData);

/* Input callbacks for the callback input mode, the host's user data first. */
typedef ESBOOL (*ESInOpenProc)(void* UserData, void** StreamData, ESBOOL* CanSetPos);
typedef ESBOOL (*ESInCloseProc)(void* UserData, void* StreamData);
typedef ESBOOL (*ESInGetSizeProc)(void* UserData, void* StreamData, int32_t* Size);
typedef ESBOOL (*ESInSeekProc)(void* UserData, void* StreamData, int32_t* NewPos, int32_t SeekMode);
typedef ESBOOL (*ESInReadProc)(void* UserData, void* StreamData, void* Buffer, int32_t BytesToRead,
                               int32_t* BytesRead);

/* The entries, in the order hosts bind them. X(name, result, parameters). */
#define ELAMP_ENTRIES(X)                                                                        \
  X(ESInitModule, ESHANDLE, (intptr_t Reserved))                                                \
  X(ESDeInitModule, ESBOOL, (ESHANDLE Handle))                                                  \
  X(ESOpen, ESBOOL, (ESHANDLE Handle))                                                          \
  X(ESClose, ESBOOL, (ESHANDLE Handle))                                                         \
  X(ESPlay, ESBOOL, (ESHANDLE Handle))                                                          \
  X(ESCanPause, ESBOOL, (ESHANDLE Handle, ESBOOL * Flag))                                       \
  X(ESPause, ESBOOL, (ESHANDLE Handle))                                                         \
  X(ESResume, ESBOOL, (ESHANDLE Handle))                                                        \
  X(ESStop, ESBOOL, (ESHANDLE Handle))                                                          \
  X(ESCanSetPos, ESBOOL, (ESHANDLE Handle, ESBOOL * Flag))                                      \
  X(ESGetPos, ESBOOL, (ESHANDLE Handle, int32_t * Pos))                                         \
  X(ESSetPos, ESBOOL, (ESHANDLE Handle, int32_t Pos))                                           \
  X(ESGetAbout, ESBOOL, (char* Buffer, int32_t* Length))                                        \
  X(ESGetName, ESBOOL, (char* Buffer, int32_t* Length))                                         \
  X(ESGetSize, ESBOOL, (ESHANDLE Handle, int32_t * Size))                                       \
  X(ESSetInputMode, ESBOOL, (ESHANDLE Handle, int32_t Mode))                                    \
  X(ESSetOutputMode, ESBOOL, (ESHANDLE Handle, int32_t Mode))                                   \
  X(ESSetInputName, ESBOOL, (ESHANDLE Handle, const char* Name))                                \
  X(ESSetOutputName, ESBOOL, (ESHANDLE Handle, const char* Name))                               \
  X(ESSetOutputDev, ESBOOL, (ESHANDLE Handle, const char* Device))                              \
  X(ESGetPlayerMode, ESBOOL, (ESHANDLE Handle, int32_t * Mode))                                 \
  X(ESLastError, int32_t, (ESHANDLE Handle))                                                    \
  X(ESGetVersion, int32_t, (void))                                                              \
  X(ESSetBuffers, ESBOOL, (ESHANDLE Handle, int32_t Count, int32_t Size))                       \
  X(ESSetPriority, ESBOOL, (ESHANDLE Handle, int32_t Priority))                                 \
  X(ESSetLimits, ESBOOL, (ESHANDLE Handle, int32_t StartPos, int32_t EndPos))                   \
  X(ESSetOutCB, ESBOOL, (ESHANDLE Handle, ESOutDataProc Data, ESOutActionProc Action, void* UserData)) \
  X(ESGetVolume, ESBOOL, (ESHANDLE Handle, uint32_t * Volume))                                  \
  X(ESSetVolume, ESBOOL, (ESHANDLE Handle, uint32_t Volume))                                    \
  X(ESCanSetVolume, ESBOOL, (ESHANDLE Handle, ESBOOL * Flag))                                   \
  X(ESGetExts, ESBOOL, (char* Buffer, int32_t* Length))                                         \
  X(ESGetInfo1, ESBOOL, (ESHANDLE Handle, void* Info, int32_t* Size))                           \
  X(ESGetInfo2, ESBOOL, (ESHANDLE Handle, void* Info, int32_t* Size))                           \
  X(ESInitStream, ESBOOL, (ESHANDLE Handle))                                                    \
  X(ESSetDevNum, ESBOOL, (ESHANDLE Handle, int32_t DevNum))                                     \
  X(ESSetInCB, ESBOOL, (ESHANDLE Handle, ESInOpenProc Open, ESInCloseProc Close,                \
                        ESInGetSizeProc GetSize, ESInSeekProc Seek, ESInReadProc Read, void* UserData)) \
  X(ESSetWindow, ESBOOL, (ESHANDLE Handle, intptr_t Window))                                    \
  X(ESUseOutCB, ESBOOL, (ESHANDLE Handle, ESBOOL Use))                                          \
  X(ESUseEQ, ESBOOL, (ESHANDLE Handle, ESBOOL Use))                                             \
  X(ESHasEQ, ESBOOL, (ESHANDLE Handle, ESBOOL * Flag))                                          \
  X(ESEQ, ESBOOL, (ESHANDLE Handle, int32_t Band, int32_t Value))

/* Function pointer types ESInitModuleProc, ESOpenProc, ... for hosts. */
#define ELAMP_PROC_TYPE(name, result, params) typedef result(*name##Proc) params;
ELAMP_ENTRIES(ELAMP_PROC_TYPE)
#undef ELAMP_PROC_TYPE

#ifdef __cplusplus
}
#endif
