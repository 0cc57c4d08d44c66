#pragma once
// A scripted Dialogs for tests: every box and dialog asked for is recorded, and the answers
// come from a queue filled by the test in the order the code will ask. A dialog asked for
// with nothing queued, a queued answer of the wrong kind, or a dialog asked for outside the
// main thread fails the test with the text that was to be shown, and answers "cancelled".
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "platform/Dialogs.h"

namespace velmora::test {

class FakeDialogs : public Dialogs {
 public:
  enum Kind { kMessage, kOpenFile, kOpenFiles, kSaveFile, kFolder, kColor, kFont };

  struct Shown {
    Kind kind;
    MessageRequest message;  // kMessage
    FileRequest file;        // kOpenFile, kOpenFiles, kSaveFile
    QString caption;         // kFolder
    QString startFolder;     // kFolder
  };

  // Queue the answer to the next dialog of that kind.
  FakeDialogs& Answer(TModalResult result);
  FakeDialogs& AnswerOpen(const QString& path);  // empty: cancelled
  FakeDialogs& AnswerOpenMany(const QStringList& paths);
  FakeDialogs& AnswerSave(const QString& path);
  FakeDialogs& AnswerFolder(const QString& folder);
  FakeDialogs& AnswerColor(std::optional<TColor> colour);  // none: cancelled
  FakeDialogs& AnswerFont(std::optional<FontAnswer> font);  // none: cancelled

  const std::vector<Shown>& History() const { return shown_; }
  // The texts of all message boxes, in order.
  QStringList MessageTexts() const;
  // The colour dialogs asked for, in order (their CustomColors pointers are not kept).
  const std::vector<ColorRequest>& ColorsShown() const { return colorsShown_; }
  // The font dialogs asked for, in order.
  const std::vector<FontRequest>& FontsShown() const { return fontsShown_; }
  // Answers queued but never asked for.
  size_t Unused() const { return answers_.size(); }
  // Called as each message box is shown, to look at the program while it waits for the answer.
  std::function<void(const QString& Text)> WhileMessageShown;

  TModalResult Message(const MessageRequest& request) override;
  QString OpenFile(const FileRequest& request) override;
  QStringList OpenFiles(const FileRequest& request) override;
  QString SaveFile(const FileRequest& request) override;
  QString ChooseFolder(const QString& caption, const QString& startFolder) override;
  std::optional<TColor> ChooseColor(const ColorRequest& request) override;
  std::optional<FontAnswer> ChooseFont(const FontRequest& request) override;

 private:
  struct Scripted {
    Kind kind;
    TModalResult result = mrNone;
    QStringList paths;
  };
  // Records shown and takes the next answer; false (and a test failure) when there is no
  // answer of its kind or when called outside the main thread.
  bool Take(const Shown& shown, const QString& shownText, Scripted& out);

  std::deque<Scripted> answers_;
  std::vector<Shown> shown_;
  // The answers of the kColor entries of answers_, in the same order.
  std::deque<std::optional<TColor>> colours_;
  std::vector<ColorRequest> colorsShown_;
  // The answers of the kFont entries of answers_, in the same order.
  std::deque<std::optional<FontAnswer>> fonts_;
  std::vector<FontRequest> fontsShown_;
};

}  // namespace velmora::test
