#include "FunctionShapes.h"

#include <unistd.h>

#define SHAPE extern "C" __attribute__((noinline, noclone, used))

namespace {
volatile int g_sink = 0;
int Store(int value) {
  g_sink = value;
  return value;
}
}  // namespace

SHAPE int ShapeCaseA(int v) { return Store(g_sink + (v)); }
SHAPE int ShapeCaseB(int v) { return Store(g_sink ^ (v)); }
SHAPE int ShapeCaseC(int v) { return Store(g_sink - (v * 3)); }
SHAPE int ShapeCaseD(int v) { return Store(g_sink | (v << 2)); }
SHAPE int ShapeCaseE(int v) { return Store(g_sink & (v + 7)); }
SHAPE int ShapeCaseF(int v) { return Store(g_sink + (v * v)); }
SHAPE int ShapeCaseG(int v) { return Store(g_sink - (v >> 1)); }
SHAPE int ShapeTailTarget(int v) { return Store(g_sink + (v + 1)); }

SHAPE int ShapeSwitch(int selector, int value) {
  int r;
  switch (selector) {
    case 0: r = ShapeCaseA(value); break;
    case 1: r = ShapeCaseB(value + 1); break;
    case 2: r = ShapeCaseC(value + 2); break;
    case 3: r = ShapeCaseD(value + 3); break;
    case 4: r = ShapeCaseE(value + 4); break;
    case 5: r = ShapeCaseF(value + 5); break;
    case 6: r = ShapeCaseG(value + 6); break;
    default: r = -1; break;
  }
  return r * 2 + 1;
}

SHAPE int ShapeLoop(int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += static_cast<int>(::getpid()) + ShapeCaseA(i);
  return sum;
}

SHAPE int ShapeTailCall(int value) {
  if (value > 3) return ShapeTailTarget(value * 2);
  return g_sink + value;
}
