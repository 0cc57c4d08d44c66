#include "export/FramePipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/Exception.h"

using namespace velmora;

namespace {

// Gives each frame's first pixel byte as its sample, after a pause that varies so the
// threads finish out of order; fails on a frame whose first byte is 255.
class ByteCompressor final : public VideoCompressor {
 public:
  bool Independent() const override { return true; }
  void Compress(const uchar* Bits, int, bool, std::vector<CompressedSample>& Out) override {
    ++calls;
    std::this_thread::sleep_for(std::chrono::microseconds((Bits[0] * 37) % 500));
    if (Bits[0] == 255) throw Exception("broken frame");
    Out.push_back({QByteArray(1, char(Bits[0])), true});
  }
  std::atomic<int> calls{0};
};

QImage Frame(int value) {
  QImage image(4, 2, QImage::Format_BGR888);
  image.fill(QColor(value, value, value));
  return image;
}

}  // namespace

TEST(FramePipelineTest, SamplesComeOutInFrameOrder) {
  ByteCompressor compressor;
  QByteArray written;
  FramePipeline pipeline(compressor, [&](const CompressedSample& s, int copies) {
    for (int i = 0; i < copies; ++i) written.append(s.Data);
  }, 4);
  QByteArray expected;
  for (int i = 0; i < 200; ++i) {
    pipeline.Add(Frame(i % 250));
    expected.append(char(i % 250));
  }
  pipeline.Drain();
  EXPECT_EQ(written, expected);
}

TEST(FramePipelineTest, AFrameHandedInAgainIsCompressedOnce) {
  ByteCompressor compressor;
  std::vector<std::pair<int, int>> written;  // value, copies
  FramePipeline pipeline(compressor, [&](const CompressedSample& s, int copies) {
    written.emplace_back(uint8_t(s.Data[0]), copies);
  }, 2);
  const QImage held = Frame(7);
  for (int i = 0; i < 5; ++i) pipeline.Add(held);
  pipeline.Drain();
  pipeline.Add(held);  // again after everything was written: the same sample once more
  pipeline.Add(Frame(9));
  pipeline.Drain();
  EXPECT_EQ(compressor.calls, 2);
  int total = 0;
  for (auto [value, copies] : written) total += copies;
  EXPECT_EQ(total, 7);
  EXPECT_EQ(written.back(), std::make_pair(9, 1));
}

TEST(FramePipelineTest, ACompressionErrorReachesTheCallerAndNothingAfterItIsWritten) {
  ByteCompressor compressor;
  QByteArray written;
  FramePipeline pipeline(compressor, [&](const CompressedSample& s, int) { written.append(s.Data); }, 3);
  bool thrown = false;
  try {
    for (int v : {1, 2, 255, 4, 5}) pipeline.Add(Frame(v));
    pipeline.Drain();
  } catch (const Exception& e) {
    thrown = true;
    EXPECT_EQ(e.Message(), "broken frame");
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(written, QByteArray("\x01\x02", 2));
}
