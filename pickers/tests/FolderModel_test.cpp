#include "pickers/FolderModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Messages.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::TempFolder;

TEST(FileNames, EveryByteSequenceComesBackAsItWas) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool valid;  // valid UTF-8: decoded as such
  } cases[] = {
      {"plain ASCII", "photo.jpg", true},
      {"accented letters in UTF-8", "caf\xC3\xA9.jpg", true},
      {"a character beyond the first plane whose low half looks escaped", "\xF0\x90\x82\x80.png", true},
      {"a Latin-1 byte", "caf\xE9.jpg", false},
      {"a lone continuation byte", "a\x80" "b", false},
      {"an overlong slash", "a\xC0\xAF" "b", false},
      {"an encoded surrogate", "\xED\xA0\x80.jpg", false},
      {"a sequence cut at the end", "name\xE2\x82", false},
      {"bytes that look like an escaped byte in UTF-8", "\xED\xB2\x80", false},
  };
  for (const Case& c : cases) {
    const QString name = DecodeFileName(c.bytes);
    EXPECT_EQ(NativeFileName(name), c.bytes) << c.name;
    if (c.valid) { EXPECT_EQ(name, QString::fromUtf8(c.bytes)) << c.name; }
    else EXPECT_NE(name.toUtf8(), c.bytes) << c.name;
  }
}

TEST(MaskFilter, MatchesByExtensionIgnoringCase) {
  struct Case {
    const char* name;
    QStringList masks;
    const char* file;
    bool accepted;
  } cases[] = {
      {"listed extension", {"*.jpg", "*.png"}, "a.jpg", true},
      {"listed in other case", {"*.JPG"}, "b.Jpg", true},
      {"other extension", {"*.jpg"}, "a.png", false},
      {"no extension", {"*.jpg"}, "README", false},
      {"every file", {"*.*"}, "README", true},
      {"no masks", {}, "a.jpg", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaskFilter(c.masks).Accepts(MaskFilter::KeyOf(c.file)), c.accepted) << c.name;
}

// Files listed by ListFolder from a folder with every kind of entry.
class Listing : public ::testing::Test {
 protected:
  TempFolder temp;
  void SetUp() override {
    for (const char* n : {"b.jpg", "A.png", "c.JPG", "notes.txt"}) test::WriteAll(temp.File(n), "x");
    ASSERT_TRUE(QDir(temp.Path()).mkdir("sub.jpg"));
    ASSERT_EQ(::symlink("sub.jpg", QFile::encodeName(temp.File("tofolder.jpg")).constData()), 0);
    ASSERT_EQ(::symlink("missing", QFile::encodeName(temp.File("broken.jpg")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("pipe.jpg")).constData(), 0600), 0);
    test::WriteAll(temp.File("raw"), "picture");
    ASSERT_EQ(::rename(QFile::encodeName(temp.File("raw")).constData(),
                       (QFile::encodeName(temp.Path()) + "/d\xE9j\xE0.jpg").constData()),
              0);
  }
  // The temporary folder's own removal cannot name the undecodable file.
  void TearDown() override { ::unlink((QFile::encodeName(temp.Path()) + "/d\xE9j\xE0.jpg").constData()); }
  std::vector<std::vector<FolderEntry>> List(FolderOrder order, size_t batch) {
    std::vector<std::vector<FolderEntry>> batches;
    EXPECT_TRUE(ListFolder(temp.Path(), order, batch, {}, [&](std::vector<FolderEntry>&& b, size_t total) {
      EXPECT_EQ(total, 8u);  // the link to a folder counts until it is looked at
      batches.push_back(b);
    }));
    return batches;
  }
};

TEST_F(Listing, FilesInOrderNeverFolders) {
  const auto batches = List(FolderOrder::ByExtensionThenName, 3);
  std::vector<FolderEntry> all;
  for (const auto& b : batches) {
    EXPECT_LE(b.size(), 3u);
    all.insert(all.end(), b.begin(), b.end());
  }
  QStringList names;
  for (const FolderEntry& e : all) names << QString::fromUtf8(e.Native);
  EXPECT_EQ(names, (QStringList{"b.jpg", "broken.jpg", "c.JPG", "d\uFFFDj\uFFFD.jpg", "pipe.jpg", "A.png", "notes.txt"}));
  EXPECT_EQ(batches.size(), 3u);
  for (const FolderEntry& e : all) {
    const bool regular = e.Name != "pipe.jpg" && e.Name != "broken.jpg";
    EXPECT_EQ(e.Regular, regular) << e.Name.toStdString();
    // The name opens the file it came from.
    EXPECT_EQ(NativeFileName(e.Name), e.Native);
  }
}

TEST_F(Listing, AFolderThatCannotBeReadFails) {
  int batches = 0;
  EXPECT_FALSE(ListFolder(temp.File("none"), FolderOrder::ByName, 0, {}, [&](auto&&, size_t) { ++batches; }));
  EXPECT_FALSE(ListFolder(temp.Path(), FolderOrder::ByName, 0, [] { return true; }, [&](auto&&, size_t) { ++batches; }));
  EXPECT_EQ(batches, 0);
}

// Takes one delivery of its lister for each message the lister posts.
class OneAtATime : public QObject {
 public:
  static constexpr int kMsg = WM_USER + 500;
  FolderLister* lister = nullptr;
  std::vector<FolderLister::Delivery> taken;
  bool event(QEvent* e) override {
    if (UserMessageEvent* m = AsUserMessage(e); m && m->Msg() == kMsg) {
      for (FolderLister::Delivery& d : lister->Take(1)) taken.push_back(std::move(d));
      return true;
    }
    return QObject::event(e);
  }
};

// Deliveries left waiting by a receiver that takes one at a time come back to it by
// message, in order, each a batch of a few hundred files, until the last.
TEST(FolderLister, DeliveriesTakenOneAtATimeAllCome) {
  TempFolder temp;
  const int files = int(FolderLister::BatchSize) * 2 + 7;
  for (int i = 0; i < files; ++i) test::WriteAll(temp.File(QStringLiteral("f%1.jpg").arg(i, 5, 10, QChar('0'))), "x");
  OneAtATime receiver;
  FolderLister lister(&receiver, OneAtATime::kMsg, FolderOrder::ByName);
  receiver.lister = &lister;
  lister.Start();
  lister.Ask(1, temp.Path(), false);
  // A bound for a broken lister only: the deliveries come within milliseconds.
  QElapsedTimer waited;
  waited.start();
  while ((receiver.taken.empty() || !receiver.taken.back().Last) && waited.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_FALSE(receiver.taken.empty());
  ASSERT_TRUE(receiver.taken.back().Last) << "the listing's end came";
  ASSERT_EQ(receiver.taken.size(), 4u) << "three batches and the end";
  QStringList names;
  for (const FolderLister::Delivery& d : receiver.taken) {
    EXPECT_EQ(d.Generation, 1u);
    EXPECT_LE(d.Entries.size(), FolderLister::BatchSize);
    for (const FolderEntry& e : d.Entries) names << e.Name;
  }
  ASSERT_EQ(names.size(), files);
  for (int i = 0; i < files; ++i) EXPECT_EQ(names[i], QStringLiteral("f%1.jpg").arg(i, 5, 10, QChar('0'))) << i;
}

FolderEntry Entry(const char* name, qint64 size = 1) {
  FolderEntry e;
  e.Native = name;
  e.Name = name;
  e.MaskKey = MaskFilter::KeyOf(e.Name);
  e.Key = e.Native;
  e.Size = size;
  return e;
}

// What a view hears from the model.
struct Heard {
  int resets = 0;
  std::vector<std::pair<int, int>> inserted, removed;
  std::vector<int> changed;
  explicit Heard(FolderModel& m) {
    QObject::connect(&m, &QAbstractItemModel::modelReset, [this] { ++resets; });
    QObject::connect(&m, &QAbstractItemModel::rowsInserted,
                     [this](const QModelIndex&, int a, int b) { inserted.push_back({a, b}); });
    QObject::connect(&m, &QAbstractItemModel::rowsRemoved,
                     [this](const QModelIndex&, int a, int b) { removed.push_back({a, b}); });
    QObject::connect(&m, &QAbstractItemModel::dataChanged,
                     [this](const QModelIndex& a, const QModelIndex&) { changed.push_back(a.row()); });
  }
};

TEST(FolderModel, ALookAgainAnnouncesOnlyWhatChanged) {
  FolderModel model;
  model.SetMasks({"*.jpg"});
  std::vector<FolderEntry> first{Entry("a.jpg"), Entry("b.jpg"), Entry("c.jpg")};
  std::vector<FolderEntry> second{Entry("d.jpg"), Entry("e.txt"), Entry("f.jpg")};
  model.Append(std::move(first));
  model.Append(std::move(second));
  ASSERT_EQ(model.Count(), 5);
  QItemSelectionModel selection(&model);
  selection.select(model.index(3, 0), QItemSelectionModel::Select);  // d.jpg

  Heard heard(model);
  const std::vector<FolderEntry> old =
      model.Replace({Entry("a.jpg"), Entry("c.jpg", 2), Entry("d.jpg"), Entry("da.jpg"), Entry("e.txt"), Entry("f.jpg")});
  EXPECT_EQ(old.size(), 6u);
  EXPECT_EQ(heard.resets, 0);
  EXPECT_EQ(heard.removed, (std::vector<std::pair<int, int>>{{1, 1}}));   // b.jpg
  EXPECT_EQ(heard.inserted, (std::vector<std::pair<int, int>>{{3, 3}}));  // da.jpg
  EXPECT_EQ(heard.changed, std::vector<int>{1});                          // c.jpg, written anew
  QStringList names;
  for (int r = 0; r < model.Count(); ++r) names << model.Entry(r).Name;
  EXPECT_EQ(names, (QStringList{"a.jpg", "c.jpg", "d.jpg", "da.jpg", "f.jpg"}));
  ASSERT_EQ(selection.selectedIndexes().size(), 1);
  EXPECT_EQ(selection.selectedIndexes().first().row(), model.RowOf("d.jpg"));

  // The same listing again says nothing at all.
  Heard quiet(model);
  (void)model.Replace({Entry("a.jpg"), Entry("c.jpg", 2), Entry("d.jpg"), Entry("da.jpg"), Entry("e.txt"), Entry("f.jpg")});
  EXPECT_EQ(quiet.resets + quiet.inserted.size() + quiet.removed.size() + quiet.changed.size(), 0u);

  // Masks filter the files held, once.
  Heard refiltered(model);
  model.SetMasks({"*.txt"});
  EXPECT_EQ(refiltered.resets, 1);
  ASSERT_EQ(model.Count(), 1);
  EXPECT_EQ(model.Entry(0).Name, "e.txt");
}

// A file's tooltip names it as it is called, also where its name looks like markup.
TEST(FolderModel, TheToolTipShowsTheNameAsItIs) {
  FolderModel model;
  model.SetMasks({"*.*"});
  const char* names[] = {"<b>x.jpg", "a&amp;b.jpg", "<script>y</script>.jpg", "plain.jpg"};
  std::vector<FolderEntry> entries;
  for (const char* name : names) entries.push_back(Entry(name));
  model.Append(std::move(entries));
  ASSERT_EQ(model.Count(), 4);
  for (int r = 0; r < model.Count(); ++r) {
    const QString tip = model.data(model.index(r, 0), Qt::ToolTipRole).toString();
    EXPECT_EQ(test::ShownToolTip(tip), model.Entry(r).Name) << tip.toStdString();
  }
}

TEST(FolderModel, SortedByAColumnFilesListedLaterGoInAtTheirPlaces) {
  FolderModel model;
  model.SetMasks({"*.*"});
  model.Append({Entry("a", 30), Entry("b", 10), Entry("c", 20)});
  QPersistentModelIndex a(model.index(0, 0));
  auto names = [&] {
    QString n;
    for (int r = 0; r < model.Count(); ++r) n += model.Entry(r).Name;
    return n;
  };
  struct Case {
    const char* name;
    int column;
    Qt::SortOrder order;
    const char* before;  // after sorting
    const char* after;   // after two more files came
  } cases[] = {
      {"by size", 1, Qt::AscendingOrder, "bca", "bdcae"},
      {"by size, largest first", 1, Qt::DescendingOrder, "acb", "eacdb"},
      {"by name, backwards", 0, Qt::DescendingOrder, "cba", "edcba"},
  };
  for (const Case& c : cases) {
    FolderModel m;
    m.SetMasks({"*.*"});
    m.Append({Entry("a", 30), Entry("b", 10), Entry("c", 20)});
    QPersistentModelIndex held(m.index(0, 0));  // "a"
    m.sort(c.column, c.order);
    QString n;
    for (int r = 0; r < m.Count(); ++r) n += m.Entry(r).Name;
    EXPECT_EQ(n, c.before) << c.name;
    EXPECT_EQ(m.Entry(held.row()).Name, "a") << c.name;
    Heard heard(m);
    m.Append({Entry("d", 15), Entry("e", 40)});
    n.clear();
    for (int r = 0; r < m.Count(); ++r) n += m.Entry(r).Name;
    EXPECT_EQ(n, c.after) << c.name;
    EXPECT_EQ(heard.resets, 0) << c.name;
    EXPECT_EQ(m.Entry(held.row()).Name, "a") << c.name;
  }
  EXPECT_EQ(names(), "abc");
  EXPECT_EQ(a.row(), 0);
}

}  // namespace
}  // namespace velmora
