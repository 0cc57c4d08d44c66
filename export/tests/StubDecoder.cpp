// Stand-in decoder modules for the loading fault cases. Every entry does nothing and
// answers 0 ("failed", with no error code); ESInitModule answers STUB_INIT_RESULT. With
// STUB_WITHOUT_EQ the module lacks the entry ESEQ, as a decoder of another version would.
#include "platform/elamp/Elamp.h"

#ifdef STUB_WITHOUT_EQ
// Renames the entry away, so every other one is still exported under its own name.
#define ESEQ ESEQ_not_exported
#endif

#define STUB_ENTRY(name, result, params) \
  extern "C" __attribute__((visibility("default"))) result name params { return result{}; }

#define ESInitModule ESInitModule_stubbed
ELAMP_ENTRIES(STUB_ENTRY)
#undef ESInitModule

extern "C" __attribute__((visibility("default"))) ESHANDLE ESInitModule(intptr_t) { return STUB_INIT_RESULT; }
