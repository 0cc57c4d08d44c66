// Whole-file reads and writes, kept apart from the rest of the test support so that the
// benchmarks can link the fixtures without a test main.
#include <QFile>
#include <stdexcept>

#include "TestSupport.h"

namespace velmora::test {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace velmora::test
