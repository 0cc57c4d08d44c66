// Sends the closing message the way the start menu does, from a process of its own, and
// prints what came of it: "answered", "noviewer" or "noanswer".
#include <QCoreApplication>
#include <cstdio>

#include "platform/ViewerLink.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 3) return 2;
  const velmora::SendResult r = velmora::SendViewerMessage(
      QString::fromLocal8Bit(argv[1]), {velmora::WM_CLOSEVIEWER, 0, 0}, std::atoi(argv[2]));
  std::puts(r == velmora::SendResult::Answered ? "answered" : r == velmora::SendResult::NoViewer ? "noviewer" : "noanswer");
  return 0;
}
