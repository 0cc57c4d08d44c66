#pragma once
// The help commands' way to the help: they name a help file ("<program folder>Duzev.chm")
// and, for a page of it, a topic ("Createabasicalbum.htm"), in the strings a help viewer
// is given. The help itself is our own HTML pages in the folder "help" beside the programs;
// each help file stands for its contents page there ("help/Duzev.html"), each topic for the
// page of that name. The pages open in the desktop's browser, through the Shell.
#include <QString>

namespace velmora {

class Shell;

// The viewer's parameter for a whole help file: the file in double quotes.
QString HelpFileParameter(const QString& HelpFile);
// For one topic: a double quote, "ms-its:", the file, "::/", the topic and a double quote.
QString HelpTopicParameter(const QString& HelpFile, const QString& Topic);
// The local page a parameter stands for; empty for a parameter of neither form.
QString HelpPageFor(const QString& Parameter);

class HelpLauncher {
 public:
  explicit HelpLauncher(Shell& Desktop) : desktop_(Desktop) {}

  // Each forms the parameter, opens the page it stands for and returns the parameter.
  QString ShowHelp(const QString& HelpFile);
  QString ShowTopic(const QString& HelpFile, const QString& Topic);
  // The readme beside the program, in the desktop's text viewer; the file opened.
  QString ViewReadme(const QString& ProgramFolder);
  // Empty when the desktop took the last page or file; else what the user is to be told
  // (no browser or viewer could be started for it).
  QString Problem() const { return problem_; }

 private:
  void Open(const QString& Parameter);
  void Hand(bool Taken, const QString& Shown);
  Shell& desktop_;
  QString problem_;
};

}  // namespace velmora
