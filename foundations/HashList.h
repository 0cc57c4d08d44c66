#pragma once
// String-keyed hash table: buckets, each the root of a binary search tree. The traits
// object decides what "equal" means; the ini file uses keys that ignore ASCII case.
// The table stores untyped pointers and never owns them.
#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

#include "platform/Exception.h"

namespace velmora {

class EHashList : public Exception {
 public:
  using Exception::Exception;
};

class THashListTraits {
 public:
  virtual ~THashListTraits() = default;
  virtual uint32_t Hash(QStringView Key) const = 0;
  // Negative, zero or positive, like a three-way string comparison.
  virtual int Compare(QStringView A, QStringView B) const = 0;
};

// Keys that differ only in the case of the letters a-z and A-Z are equal; every other
// character compares by its code.
class TCaseInsensitiveTraits : public THashListTraits {
 public:
  uint32_t Hash(QStringView Key) const override;
  int Compare(QStringView A, QStringView B) const override;
};

// Keys are equal only when every character is; for indexes of Linux file names.
class TCaseSensitiveTraits : public THashListTraits {
 public:
  uint32_t Hash(QStringView Key) const override;
  int Compare(QStringView A, QStringView B) const override;
};

// Shared, stateless traits objects.
const THashListTraits* CaseInsensitiveTraits();
const THashListTraits* CaseSensitiveTraits();

// Entries live in one array and chain through indices from their bucket; each keeps its
// full hash, so lookups compare key text only on a hash match and growing never reads a
// key again.
class THashList {
 public:
  // Traits are borrowed and must outlive the list.
  explicit THashList(const THashListTraits* Traits);
  virtual ~THashList();
  THashList(const THashList&) = delete;
  THashList& operator=(const THashList&) = delete;

  void Add(const QString& Key, void* Data);
  void* Remove(QStringView Key);
  void* Find(QStringView Key) const;
  // The same with the key's hash computed once by the caller (HashOf), for find-then-add.
  uint32_t HashOf(QStringView Key) const { return Traits_->Hash(Key); }
  void Add(const QString& Key, void* Data, uint32_t Hash);
  void* Find(QStringView Key, uint32_t Hash) const;
  bool Exists(QStringView Key) const;
  void Clear();
  // Re-spreads the entries over N buckets; 0 only when empty.
  void SetSize(uint32_t N);

  uint32_t Size() const { return uint32_t(Buckets_.size()); }
  int Count() const { return int(Entries_.size()); }

 private:
  struct Entry {
    QString Key;
    void* Data;
    uint32_t Hash;
    int32_t Next;  // next entry of the same bucket, -1 at the end
  };
  // The link (bucket head or Next) that holds Key's entry, or null when Key is absent.
  int32_t* Locate(QStringView Key, uint32_t Hash);
  void Link(int32_t Index);

  const THashListTraits* Traits_;
  std::vector<int32_t> Buckets_;  // first entry of each bucket, -1 when empty
  std::vector<Entry> Entries_;
};

// A table (case-insensitive by default) that remembers the size it was last given and grows by a
// fixed rule; it never shrinks.
class TMemHashlist : public THashList {
 public:
  // Case-insensitive unless other traits are given.
  explicit TMemHashlist(uint32_t InitialCapacity = 511, const THashListTraits* Traits = nullptr);
  ~TMemHashlist() override;

  uint32_t Capacity() const { return Capacity_; }
  // +1024 up to 2048, then +50%; always odd.
  void Grow();
  void SetCapacity(uint32_t N);
  // Removes Key and returns its data; null when absent.
  void* Extract(QStringView Key);

 private:
  uint32_t Capacity_;
};

}  // namespace velmora
