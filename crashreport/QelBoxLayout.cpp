#include "crashreport/QelBoxLayout.h"

#include <algorithm>

namespace velmora::qel {

namespace {
constexpr int kRowStep = 26;
constexpr int kButtonHeight = 22;
constexpr int kReportAreaHeight = 403;
constexpr int kMinReportWidth = 538;
}  // namespace

int ButtonWidth(int captionTextWidth, bool present) { return present ? captionTextWidth + 39 : 0; }

BoxLayout ComputeBoxLayout(const std::array<int, 6>& w, int messageWidth, bool showReportAtOnce) {
  BoxLayout out;
  const int mail = w[eaMailBugReport], save = w[eaSaveBugReport], show = w[eaShowBugReport];
  const int cont = w[eaContinueApplication], restart = w[eaRestartApplication], close = w[eaCloseApplication];
  const int r = std::max({cont, restart, close});
  const int n = (cont > 0) + (restart > 0) + (close > 0);
  const int minimum = messageWidth + 32;
  auto place = [&](int action, int x, int top, int row, int width) {
    if (w[action] <= 0) return;
    out.Buttons[action] = {x, top + kRowStep * row, width - 4, kButtonHeight};
  };
  if (n >= 2 && (mail > 0 || save > 0 || show > 0)) {
    out.Column = true;
    out.Width = std::max(mail + save + show + 6, minimum) + r + 8;
    if (showReportAtOnce && out.Width < kMinReportWidth) out.Width = kMinReportWidth;
    const int top = n == 3 ? 8 : 18;
    place(eaMailBugReport, 6, top, n - 1, mail);
    place(eaSaveBugReport, 6 + mail, top, n - 1, save);
    place(eaShowBugReport, 6 + mail + save, top, n - 1, show);
    const int x = out.Width - r - 8;
    place(eaContinueApplication, x, top, 0, r);
    place(eaRestartApplication, x, top, cont > 0 ? 1 : 0, r);
    place(eaCloseApplication, x, top, n - 1, r);
    out.ClientHeight = top + kRowStep * n + 9;
  } else {
    int sum = 0;
    for (int width : w) sum += width;
    const int s = sum + 14;
    out.Width = std::max(s, minimum);
    int x = s >= minimum ? 6 : (minimum - s) / 2;
    if (showReportAtOnce && out.Width < kMinReportWidth) {
      out.Width = kMinReportWidth;
      x = 6;
    }
    for (int action = 0; action < 6; ++action) {
      place(action, x, 19, 1, w[action]);
      x += w[action];
    }
    out.ClientHeight = 79;
  }
  out.ReportAreaWidth = std::max(out.Width, kMinReportWidth);
  out.ExpandedHeight = out.ClientHeight + kReportAreaHeight;
  out.Message = {11, 12, messageWidth, 13};
  return out;
}

BoxLayout ExpandedBoxLayout(const BoxLayout& layout) {
  BoxLayout out = layout;
  out.Width = std::max(layout.Width, kMinReportWidth);
  const int n = layout.Buttons[eaContinueApplication].Present() + layout.Buttons[eaRestartApplication].Present() +
                layout.Buttons[eaCloseApplication].Present();
  if (n >= 2) {
    for (int action : {eaContinueApplication, eaRestartApplication, eaCloseApplication}) {
      BoxRect& b = out.Buttons[action];
      if (b.Present()) b.X = out.Width - 12 - b.Width;
    }
  }
  out.Buttons[eaShowBugReport] = {};
  return out;
}

}  // namespace velmora::qel
