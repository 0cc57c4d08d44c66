#include "testsupport/FakeDialogs.h"

#include <gtest/gtest.h>

#include "platform/Thread.h"

namespace velmora::test {
namespace {

const char* KindName(FakeDialogs::Kind kind) {
  switch (kind) {
    case FakeDialogs::kMessage: return "message box";
    case FakeDialogs::kOpenFile: return "open dialog";
    case FakeDialogs::kOpenFiles: return "multi-select open dialog";
    case FakeDialogs::kSaveFile: return "save dialog";
    case FakeDialogs::kFolder: return "folder dialog";
    case FakeDialogs::kColor: return "colour dialog";
    case FakeDialogs::kFont: return "font dialog";
  }
  return "dialog";
}

}  // namespace

FakeDialogs& FakeDialogs::Answer(TModalResult result) {
  answers_.push_back({kMessage, result, {}});
  return *this;
}

FakeDialogs& FakeDialogs::AnswerOpen(const QString& path) {
  answers_.push_back({kOpenFile, mrNone, path.isEmpty() ? QStringList() : QStringList{path}});
  return *this;
}

FakeDialogs& FakeDialogs::AnswerOpenMany(const QStringList& paths) {
  answers_.push_back({kOpenFiles, mrNone, paths});
  return *this;
}

FakeDialogs& FakeDialogs::AnswerSave(const QString& path) {
  answers_.push_back({kSaveFile, mrNone, path.isEmpty() ? QStringList() : QStringList{path}});
  return *this;
}

FakeDialogs& FakeDialogs::AnswerFolder(const QString& folder) {
  answers_.push_back({kFolder, mrNone, folder.isEmpty() ? QStringList() : QStringList{folder}});
  return *this;
}

FakeDialogs& FakeDialogs::AnswerColor(std::optional<TColor> colour) {
  answers_.push_back({kColor, mrNone, {}});
  colours_.push_back(colour);
  return *this;
}

FakeDialogs& FakeDialogs::AnswerFont(std::optional<FontAnswer> font) {
  answers_.push_back({kFont, mrNone, {}});
  fonts_.push_back(std::move(font));
  return *this;
}

QStringList FakeDialogs::MessageTexts() const {
  QStringList texts;
  for (const Shown& s : shown_)
    if (s.kind == kMessage) texts << s.message.Text;
  return texts;
}

bool FakeDialogs::Take(const Shown& shown, const QString& shownText, Scripted& out) {
  const Kind kind = shown.kind;
  if (!TThread::IsMainThread()) {
    ADD_FAILURE() << KindName(kind) << " shown outside the main thread: \"" << shownText.toStdString() << "\"";
    return false;
  }
  shown_.push_back(shown);
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected " << KindName(kind) << " (no answer queued): \"" << shownText.toStdString()
                  << "\"";
    return false;
  }
  if (answers_.front().kind != kind) {
    ADD_FAILURE() << "a " << KindName(kind) << " was shown where the script expected a "
                  << KindName(answers_.front().kind) << ": \"" << shownText.toStdString() << "\"";
    return false;
  }
  out = answers_.front();
  answers_.pop_front();
  return true;
}

TModalResult FakeDialogs::Message(const MessageRequest& request) {
  Scripted answer;
  if (WhileMessageShown) WhileMessageShown(request.Text);
  if (!Take({kMessage, request, {}, {}, {}}, request.Text, answer)) return mrCancel;
  return answer.result;
}

QString FakeDialogs::OpenFile(const FileRequest& request) {
  Scripted answer;
  if (!Take({kOpenFile, {}, request, {}, {}}, request.Title, answer)) return {};
  return answer.paths.value(0);
}

QStringList FakeDialogs::OpenFiles(const FileRequest& request) {
  Scripted answer;
  if (!Take({kOpenFiles, {}, request, {}, {}}, request.Title, answer)) return {};
  return answer.paths;
}

QString FakeDialogs::SaveFile(const FileRequest& request) {
  Scripted answer;
  if (!Take({kSaveFile, {}, request, {}, {}}, request.Title, answer)) return {};
  return answer.paths.value(0);
}

QString FakeDialogs::ChooseFolder(const QString& caption, const QString& startFolder) {
  Scripted answer;
  if (!Take({kFolder, {}, {}, caption, startFolder}, caption, answer)) return {};
  return answer.paths.value(0);
}

std::optional<TColor> FakeDialogs::ChooseColor(const ColorRequest& request) {
  Scripted answer;
  ColorRequest kept = request;
  kept.CustomColors = nullptr;
  colorsShown_.push_back(kept);
  if (!Take({kColor, {}, {}, request.Title, {}}, "colour dialog " + request.Title, answer)) return std::nullopt;
  const std::optional<TColor> colour = colours_.front();
  colours_.pop_front();
  return colour;
}

std::optional<FontAnswer> FakeDialogs::ChooseFont(const FontRequest& request) {
  Scripted answer;
  fontsShown_.push_back(request);
  if (!Take({kFont, {}, {}, request.Title, {}}, "font dialog " + request.Family, answer)) return std::nullopt;
  const std::optional<FontAnswer> font = fonts_.front();
  fonts_.pop_front();
  return font;
}

}  // namespace velmora::test
