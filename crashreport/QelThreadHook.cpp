// Every thread of the program starts through here, so that the crash reporter learns who
// made it and where, and wraps its routine; every exception is thrown through here, so that
// a report of it shows the code that threw. Linked into the programs themselves (not a
// library), since only the executable's definition takes the place of the system's.
#include "crashreport/QelExcept.h"

#include <cxxabi.h>
#include <pthread.h>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*routine)(void*),
                              void* argument) {
  return velmora::qel::CreateThreadHook(thread, attributes, routine, argument, __builtin_return_address(0));
}

namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (_GLIBCXX_CDTOR_CALLABI* destructor)(void*)) {
  velmora::qel::RecordThrow(object, __builtin_return_address(0));
  velmora::qel::RealThrow()(object, type, destructor);
  __builtin_unreachable();
}
}  // namespace __cxxabiv1
