#include "FormatSettings.h"

#include <atomic>

namespace velmora {

namespace {
std::atomic<char16_t> gDecimalSeparator{u'.'};
}  // namespace

QChar DecimalSeparator() { return QChar(gDecimalSeparator.load(std::memory_order_relaxed)); }

void SetDecimalSeparator(QChar c) { gDecimalSeparator.store(c.unicode(), std::memory_order_relaxed); }

}  // namespace velmora
