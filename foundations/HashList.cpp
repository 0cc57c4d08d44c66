#include "HashList.h"

#include <QHashFunctions>

namespace velmora {

namespace {

inline char16_t UpCase(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

}  // namespace

// Keys come from files anyone can hand us, so the hash is seeded per process: a file
// crafted to pile thousands of keys into one bucket would otherwise make loading
// quadratic.
uint32_t TCaseInsensitiveTraits::Hash(QStringView Key) const {
  constexpr qsizetype kChunk = 64;
  char16_t folded[kChunk];
  size_t h = QHashSeed::globalSeed();
  const char16_t* p = Key.utf16();
  qsizetype left = Key.size();
  do {
    qsizetype n = std::min(left, kChunk);
    for (qsizetype i = 0; i < n; ++i) folded[i] = UpCase(p[i]);
    h = qHashBits(folded, size_t(n) * sizeof(char16_t), h);
    p += n;
    left -= n;
  } while (left > 0);
  return uint32_t(h ^ (uint64_t(h) >> 32));
}

int TCaseInsensitiveTraits::Compare(QStringView A, QStringView B) const {
  const char16_t* a = A.utf16();
  const char16_t* b = B.utf16();
  qsizetype n = std::min(A.size(), B.size());
  for (qsizetype i = 0; i < n; ++i) {
    char16_t ca = a[i], cb = b[i];
    if (ca != cb) {
      ca = UpCase(ca);
      cb = UpCase(cb);
      if (ca != cb) return ca < cb ? -1 : 1;
    }
  }
  return A.size() < B.size() ? -1 : (A.size() > B.size() ? 1 : 0);
}

THashList::THashList(const THashListTraits* Traits) : Traits_(Traits) {
  Assert(Traits != nullptr, "HashList must have traits");
}

THashList::~THashList() = default;

int32_t* THashList::Locate(QStringView Key, uint32_t Hash) {
  if (Buckets_.empty()) return nullptr;
  int32_t* link = &Buckets_[Hash % Buckets_.size()];
  while (*link >= 0) {
    Entry& e = Entries_[size_t(*link)];
    if (e.Hash == Hash && Traits_->Compare(Key, e.Key) == 0) return link;
    link = &e.Next;
  }
  return nullptr;
}

void THashList::Link(int32_t Index) {
  Entry& e = Entries_[size_t(Index)];
  int32_t& head = Buckets_[e.Hash % Buckets_.size()];
  e.Next = head;
  head = Index;
}

void THashList::Add(const QString& Key, void* Data) { Add(Key, Data, Traits_->Hash(Key)); }

void THashList::Add(const QString& Key, void* Data, uint32_t Hash) {
  Assert(!Buckets_.empty(), "HashList has no buckets");
  if (Locate(Key, Hash)) throw EHashList(QStringLiteral("Duplicate hash list entry: %1").arg(Key));
  Entries_.push_back(Entry{Key, Data, Hash, -1});
  Link(int32_t(Entries_.size() - 1));
}

void* THashList::Find(QStringView Key) const { return Find(Key, Traits_->Hash(Key)); }

void* THashList::Find(QStringView Key, uint32_t Hash) const {
  const int32_t* link = const_cast<THashList*>(this)->Locate(Key, Hash);
  return link ? Entries_[size_t(*link)].Data : nullptr;
}

bool THashList::Exists(QStringView Key) const {
  return const_cast<THashList*>(this)->Locate(Key, Traits_->Hash(Key)) != nullptr;
}

void* THashList::Remove(QStringView Key) {
  int32_t* link = Locate(Key, Traits_->Hash(Key));
  if (!link) throw EHashList(QStringLiteral("Tried to remove invalid node: %1").arg(Key.toString()));
  const int32_t index = *link;
  *link = Entries_[size_t(index)].Next;
  void* data = Entries_[size_t(index)].Data;
  // The last entry fills the hole, so the array stays dense.
  const int32_t last = int32_t(Entries_.size() - 1);
  if (index != last) {
    int32_t* toLast = &Buckets_[Entries_[size_t(last)].Hash % Buckets_.size()];
    while (*toLast != last) toLast = &Entries_[size_t(*toLast)].Next;
    *toLast = index;
    Entries_[size_t(index)] = std::move(Entries_[size_t(last)]);
  }
  Entries_.pop_back();
  return data;
}

void THashList::Clear() {
  Entries_.clear();
  std::fill(Buckets_.begin(), Buckets_.end(), -1);
}

void THashList::SetSize(uint32_t N) {
  if (N == 0) {
    if (!Entries_.empty()) throw EHashList(QStringLiteral("HashList: must be empty to set size to zero"));
    Buckets_.clear();
    Buckets_.shrink_to_fit();
    return;
  }
  Buckets_.assign(N, -1);
  for (int32_t i = 0; i < int32_t(Entries_.size()); ++i) Link(i);
}

uint32_t TCaseSensitiveTraits::Hash(QStringView Key) const {
  size_t h = qHashBits(Key.utf16(), size_t(Key.size()) * sizeof(char16_t), QHashSeed::globalSeed());
  return uint32_t(h ^ (uint64_t(h) >> 32));
}

int TCaseSensitiveTraits::Compare(QStringView A, QStringView B) const { return A.compare(B, Qt::CaseSensitive); }

const THashListTraits* CaseInsensitiveTraits() {
  static const TCaseInsensitiveTraits traits;
  return &traits;
}

const THashListTraits* CaseSensitiveTraits() {
  static const TCaseSensitiveTraits traits;
  return &traits;
}

TMemHashlist::TMemHashlist(uint32_t InitialCapacity, const THashListTraits* Traits)
    : THashList(Traits ? Traits : CaseInsensitiveTraits()), Capacity_(InitialCapacity) {
  SetSize(InitialCapacity);
}

TMemHashlist::~TMemHashlist() = default;

void TMemHashlist::Grow() {
  uint32_t c = Capacity_;
  uint32_t n = c <= 2048 ? c + 1024 : c + c / 2;
  SetCapacity((n & ~1u) - 1);
}

void TMemHashlist::SetCapacity(uint32_t N) {
  if (N == Capacity_) return;
  SetSize(N);
  Capacity_ = N;
}

void* TMemHashlist::Extract(QStringView Key) {
  return Exists(Key) ? Remove(Key) : nullptr;
}

}  // namespace velmora
