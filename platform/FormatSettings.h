#pragma once
// The decimal separator the process formats numbers with. One value for the whole run,
// readable from every thread; '.' until someone sets it.
#include <QChar>

namespace velmora {

QChar DecimalSeparator();
void SetDecimalSeparator(QChar c);

}  // namespace velmora
