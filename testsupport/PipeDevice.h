#pragma once
// A forward-only device over some bytes that hands them out a few thousand at a time, as a
// pipe does: readers must neither seek it nor take one read for the whole stream.
#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstring>

namespace velmora::test {

class PipeDevice : public QIODevice {
 public:
  explicit PipeDevice(QByteArray bytes) : bytes_(std::move(bytes)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return bytes_.size() - at_ + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const qint64 n = std::min<qint64>({maxSize, bytes_.size() - at_, 4093});
    if (n <= 0) return -1;
    std::memcpy(data, bytes_.constData() + at_, size_t(n));
    at_ += n;
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray bytes_;
  qint64 at_ = 0;
};

}  // namespace velmora::test
