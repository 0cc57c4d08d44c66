// Every thread of the program starts through here, so that the crash reporter learns who
// made it and where, and wraps its routine. Linked into the programs themselves (not a
// library), since only the executable's definition takes the place of the system's.
#include "crashreport/QelExcept.h"

#include <pthread.h>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  return velmora::qel::CreateThreadHook(thread, attributes, routine, argument, __builtin_return_address(0));
}
