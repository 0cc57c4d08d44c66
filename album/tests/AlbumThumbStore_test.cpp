#include <QDir>
#include <QDateTime>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "album/AlbumThumbStore.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// The index is replaced whole when written (a new file renamed over it): the same inode
// means it was not written.
ino_t Inode(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

void AddOneThumb(TThumbFile& store) {
  TBitmap bitmap(test::MakePicture(40, 30));
  store.AddThumb(&bitmap);
}

}  // namespace

TEST(AlbumThumbStore, OpensOnlyAUsableStore) {
  TempFolder temp;
  QDir().mkpath(temp.File("empty"));
  QDir().mkpath(temp.File("damaged"));
  test::WriteAll(temp.File("damaged/Album20.tfl"), QByteArray(100, 'x'));
  // Special files in the store's place, as a hostile CD may hold them: a FIFO would hold
  // the opener in open() for ever.
  QDir().mkpath(temp.File("fifo"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("fifo/Album20.tfl")).constData(), 0600), 0);
  QDir().mkpath(temp.File("folder/Album20.tfl"));
  QDir().mkpath(temp.File("device"));
  ASSERT_TRUE(QFile::link("/dev/zero", temp.File("device/Album20.tfl")));
  struct Case {
    const char* name;
    QString folder;
    bool readOnly;
    bool opens;
  } cases[] = {
      {"no folder named", "", false, false},
      {"a folder that is missing", temp.File("gone"), false, false},
      {"a new store in an empty folder", temp.File("empty"), false, true},
      {"a CD folder without a store", temp.File("gone/cd"), true, false},
      {"a damaged store", temp.File("damaged"), false, false},
      {"a FIFO on a CD", temp.File("fifo"), true, false},
      {"a FIFO", temp.File("fifo"), false, false},
      {"a folder on a CD", temp.File("folder"), true, false},
      {"a folder", temp.File("folder"), false, false},
      {"a device on a CD", temp.File("device"), true, false},
      {"a device", temp.File("device"), false, false},
  };
  for (const Case& c : cases) {
    AlbumThumbStore store;
    TThumbFile* file = store.Open(c.folder, c.readOnly);
    EXPECT_EQ(file != nullptr, c.opens) << c.name;
    EXPECT_EQ(store.File(), file) << c.name;
    EXPECT_EQ(store.Folder(), c.opens ? c.folder : QString()) << c.name;
  }
}

// The store belongs to its owner: it is held while the owner lives and let go with it, so
// the next owner (the next run, another process) can write it.
TEST(AlbumThumbStore, TheOwnerHoldsTheStoreForItsLifetime) {
  TempFolder temp;
  const QString folder = temp.Path();
  {
    AlbumThumbStore store;
    ASSERT_NE(store.Open(folder, false), nullptr);
    EXPECT_EQ(store.Open(temp.File("elsewhere"), false), store.File());  // the open one stays
    AddOneThumb(*store.File());
    EXPECT_ANY_THROW(TThumbFile(AlbumThumbStore::StoreName(folder), false));
  }
  TThumbFile again(AlbumThumbStore::StoreName(folder), false);
  EXPECT_EQ(again.Count(), 1);
}

// Lists handed one store share it from album to album; a list handed none keeps its own,
// which closes with it.
TEST(AlbumThumbStore, ListsShareAHandedStoreAndCloseTheirOwn) {
  TempFolder temp;
  AlbumThumbStore shared;
  {
    TPicturelist first;
    first.SetThumbStore(&shared);
    first.SetThumbFolder(temp.Path());
    ASSERT_NE(first.GetThumbFile(), nullptr);
  }
  ASSERT_NE(shared.File(), nullptr);
  TPicturelist second;
  second.SetThumbStore(&shared);
  second.SetThumbFolder(temp.Path());
  EXPECT_EQ(second.GetThumbFile(), shared.File());
  shared.Close();

  {
    TPicturelist alone;
    alone.SetThumbFolder(temp.Path());
    ASSERT_NE(alone.GetThumbFile(), nullptr);
    EXPECT_NE(&alone.ThumbStore(), &shared);
  }
  EXPECT_NO_THROW(TThumbFile(AlbumThumbStore::StoreName(temp.Path()), false));
}

TEST(AlbumThumbStore, TheIndexIsWrittenBackOnlyWhenItMayBe) {
  TempFolder temp;
  const QString folder = temp.Path();
  const QString index = AlbumThumbStore::IndexName(folder);
  struct Case {
    const char* name;
    QByteArray before;  // empty: no file
    bool writeBack;
    QByteArray after;
  } cases[] = {
      {"a new index", "", true, "[a/]\r\nb.jpg=3\r\n\r\n"},
      {"an index on a CD", "", false, ""},
      {"an existing index", "[x/]\r\ny.jpg=1\r\n\r\n", true, "[x/]\r\ny.jpg=1\r\n\r\n[a/]\r\nb.jpg=3\r\n\r\n"},
  };
  for (const Case& c : cases) {
    QFile::remove(index);
    if (!c.before.isEmpty()) test::WriteAll(index, c.before);
    AlbumThumbStore store;
    EXPECT_TRUE(store.OpenIndex(folder)) << c.name;
    EXPECT_FALSE(store.OpenIndex(folder)) << c.name;  // already open: not opened again
    ASSERT_NE(store.Index(), nullptr);
    store.Index()->WriteInteger("a/", "b.jpg", 3);
    store.CloseIndex(c.writeBack);
    EXPECT_EQ(store.Index(), nullptr) << c.name;
    EXPECT_EQ(QFile::exists(index) ? test::ReadAll(index) : QByteArray(), c.after) << c.name;
  }
}

// An album opened again without a new thumbnail leaves the index file alone.
TEST(AlbumThumbStore, AnUnchangedIndexIsNotWrittenAgain) {
  TempFolder temp;
  const QString index = AlbumThumbStore::IndexName(temp.Path());
  test::WriteAll(index, "[a/]\r\nb.jpg=3\r\n\r\n");
  const ino_t before = Inode(index);
  ASSERT_NE(before, ino_t(0));
  AlbumThumbStore store;
  store.OpenIndex(temp.Path());
  EXPECT_EQ(store.Index()->ReadInteger("a/", "b.jpg", -1), 3);
  store.Index()->WriteInteger("a/", "b.jpg", 3);
  store.CloseIndex(true);
  EXPECT_EQ(Inode(index), before);

  store.OpenIndex(temp.Path());
  store.Index()->WriteInteger("a/", "b.jpg", 4);
  store.CloseIndex(true);
  EXPECT_EQ(test::ReadAll(index), "[a/]\r\nb.jpg=4\r\n\r\n");
}

// An index read ahead (while the album itself is read) is taken only while the file is the
// one that was read: one written meanwhile (by the loader that ran before, say) is read
// again, or what it gained would be lost at the next write-back.
TEST(AlbumThumbStore, AnIndexReadAheadIsTakenOnlyWhileTheFileIsUnchanged) {
  struct Case {
    const char* name;
    std::function<void(const QString& folder, const QString& index)> meanwhile;
    QByteArray before;  // empty: no file
    int found;          // "b.jpg" in the index taken
  } cases[] = {
      {"unchanged", [](const QString&, const QString&) {}, "[a/]\r\nb.jpg=3\r\n", 3},
      {"no index yet", [](const QString&, const QString&) {}, "", -1},
      {"written back by another store",
       [](const QString& folder, const QString&) {
         AlbumThumbStore other;
         other.OpenIndex(folder);
         other.Index()->WriteInteger("a/", "b.jpg", 5);
         other.CloseIndex(true);
       },
       "[a/]\r\nb.jpg=3\r\n", 5},
      {"made by another store", [](const QString& folder, const QString&) {
         AlbumThumbStore other;
         other.OpenIndex(folder);
         other.Index()->WriteInteger("a/", "b.jpg", 6);
         other.CloseIndex(true);
       },
       "", 6},
      {"rewritten in place, same size",
       [](const QString&, const QString& index) {
         test::WriteAll(index, "[a/]\r\nb.jpg=8\r\n");
       },
       "[a/]\r\nb.jpg=3\r\n", 8},
      {"removed", [](const QString&, const QString& index) { QFile::remove(index); }, "[a/]\r\nb.jpg=3\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    const QString index = AlbumThumbStore::IndexName(temp.Path());
    if (!c.before.isEmpty()) {
      test::WriteAll(index, c.before);
      // Dated back, so that a rewrite within the same clock tick still shows.
      QFile file(index);
      ASSERT_TRUE(file.open(QIODevice::ReadWrite));
      ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    AlbumThumbStore store;
    store.PrepareIndex(temp.Path());
    c.meanwhile(temp.Path(), index);
    ASSERT_TRUE(store.OpenIndex(temp.Path()));
    // A lookup before the index is taken (answered from the text while it is being read)
    // sees the file as it is now too.
    EXPECT_EQ(store.ReadIndexInteger("a/", "b.jpg", -1), c.found);
    EXPECT_EQ(store.Index()->ReadInteger("a/", "b.jpg", -1), c.found);
    store.CloseIndex(true);
  }
}

// An index read ahead for another folder is not taken.
TEST(AlbumThumbStore, AnIndexReadAheadServesOnlyItsFolder) {
  TempFolder temp;
  QDir().mkpath(temp.File("one"));
  QDir().mkpath(temp.File("two"));
  test::WriteAll(AlbumThumbStore::IndexName(temp.File("one")), "[a/]\r\nb.jpg=1\r\n");
  test::WriteAll(AlbumThumbStore::IndexName(temp.File("two")), "[a/]\r\nb.jpg=2\r\n");
  AlbumThumbStore store;
  store.PrepareIndex(temp.File("one"));
  ASSERT_TRUE(store.OpenIndex(temp.File("two")));
  EXPECT_EQ(store.Index()->ReadInteger("a/", "b.jpg", -1), 2);
}

// Before the index is parsed, a lookup is answered from the first lines read ahead when
// the key stands there (its first line is the one that counts), else from the whole text:
// always as the parsed index answers, wherever the first piece's end falls in a line.
TEST(AlbumThumbStore, ALookupBeforeTheParseAnswersAsTheIndex) {
  const qint64 head = AlbumThumbStore::kIndexHeadBytes;
  // Lines of another folder up to Before bytes ahead of the first piece's end.
  auto upTo = [&](qint64 before) {
    QByteArray text = "[f/]\r\n";
    for (int n = 0; text.size() < head - before - 20; ++n) text += "x" + QByteArray::number(n) + ".jpg=1\r\n";
    text += QByteArray(head - before - text.size() - 3, 'p') + "=1\n";
    EXPECT_EQ(text.size(), head - before);
    return text;
  };
  struct Case {
    const char* name;
    QByteArray text;
    int found;  // "b.jpg" of "a/"
  } cases[] = {
      {"in the first lines", "[a/]\r\nb.jpg=3\r\n" + upTo(0) + "[a/]\r\nb.jpg=9\r\n", 3},
      {"past the first lines", upTo(0) + "[a/]\r\nb.jpg=4\r\n", 4},
      {"a line the first piece's end cuts", upTo(14) + "[a/]\r\n" "b.jpg=123456\r\n", 123456},
      {"a longer key cut where the key would end", upTo(11) + "[a/]\r\n" "b.jpg2=7\r\nb.jpg=8\r\n", 8},
      {"a value cut to a shorter number", upTo(13) + "[a/]\r\n" "b.jpg=75\r\n", 75},
      {"in another folder in the first lines", "[x/]\r\nb.jpg=1\r\n" + upTo(0) + "[a/]\r\nb.jpg=5\r\n", 5},
      {"nowhere", upTo(0) + "[a/]\r\nc.jpg=5\r\n", -1},
      {"a short index without it", "[a/]\r\nc.jpg=5\r\n", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    test::WriteAll(AlbumThumbStore::IndexName(temp.Path()), c.text);
    AlbumThumbStore store;
    store.PrepareIndex(temp.Path());
    ASSERT_TRUE(store.OpenIndex(temp.Path()));
    EXPECT_EQ(store.ReadIndexInteger("a/", "b.jpg", -1), c.found);
    EXPECT_EQ(store.Index()->ReadInteger("a/", "b.jpg", -1), c.found);
    store.CloseIndex(false);
  }
}

// An index read ahead waits for nobody: read ahead again, or never taken, it is dropped.
TEST(AlbumThumbStore, AnIndexReadAheadAgainOrNeverTakenIsDropped) {
  TempFolder temp;
  test::WriteAll(AlbumThumbStore::IndexName(temp.Path()), "[a/]\r\nb.jpg=1\r\n");
  {
    AlbumThumbStore store;
    store.PrepareIndex(temp.Path());
    store.PrepareIndex(temp.Path());
    ASSERT_TRUE(store.OpenIndex(temp.Path()));
    EXPECT_EQ(store.ReadIndexInteger("a/", "b.jpg", -1), 1);
    store.CloseIndex(false);
  }
  AlbumThumbStore never;
  never.PrepareIndex(temp.Path());
}
