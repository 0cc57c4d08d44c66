#include "foundations/VersInfo.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

namespace velmora {

namespace {

struct PreDefEntry {
  const char* Key;
  const char* DisplayName;
};
const PreDefEntry kPreDefs[kPreDefCount] = {
    {"CompanyName", "Company Name"},         {"FileDescription", "File Description"},
    {"FileVersion", "File Version"},         {"InternalName", "Internal Name"},
    {"LegalCopyright", "Legal Copyright"},   {"LegalTrademarks", "Legal Trademarks"},
    {"OriginalFilename", "Original Filename"}, {"ProductName", "Product Name"},
    {"ProductVersion", "Product Version"},   {"Comments", "Comments"},
    {"BuildFlags", "Build Flags"},
};

const char* const kFlagNames[6] = {"Debug", "Info Inferred", "Patched", "Pre-Release", "Private", "Special"};

// Our blocks carry one string table, in U.S. English.
const char kOwnTranslation[] = "040904e4";

}  // namespace

QString PreDefKey(int Index) {
  return Index >= 0 && Index < kPreDefCount ? QString::fromLatin1(kPreDefs[Index].Key) : QString();
}

QString PreDefDisplayName(int Index) {
  return Index >= 0 && Index < kPreDefCount ? QString::fromLatin1(kPreDefs[Index].DisplayName) : QString();
}

QString BuildFlagName(int Bit) { return Bit >= 0 && Bit < 6 ? QString::fromLatin1(kFlagNames[Bit]) : QString(); }

int TVersionNumberInformation::Part(int Index) const {
  if (!Valid) return 0;
  switch (Index) {
    case 0: return int(MS >> 16);
    case 1: return int(MS & 0xFFFF);
    case 2: return int(LS >> 16);
    case 3: return int(LS & 0xFFFF);
  }
  return 0;
}

QString TVersionNumberInformation::AsText() const {
  if (!Valid) return QString();
  if (!Text.isEmpty()) return Text;
  return QStringLiteral("%1.%2.%3.%4").arg(Part(0)).arg(Part(1)).arg(Part(2)).arg(Part(3));
}

std::uint32_t BuildFlagsFromFileFlags(std::uint32_t FileFlags) {
  // File flag value, then the list's bit it stands for.
  static constexpr std::pair<std::uint32_t, int> kMap[] = {{kVersionDebug, 0},        {kVersionInfoInferred, 1},
                                                           {kVersionPatched, 2},      {kVersionPreRelease, 3},
                                                           {kVersionPrivateBuild, 4}, {kVersionSpecialBuild, 5}};
  std::uint32_t flags = 0;
  for (const auto& [value, bit] : kMap)
    if (FileFlags & value) flags |= 1u << bit;
  return flags;
}

std::uint32_t TFixedFileVersionInfo::BuildFlags() const { return Data ? BuildFlagsFromFileFlags(Data->Flags) : 0; }

QString BuildFlagsText(std::uint32_t Flags) {
  QStringList names;
  for (int bit = 0; bit < 6; ++bit)
    if (Flags & (1u << bit)) names << BuildFlagName(bit);
  return names.join(", ");
}

TdfsVersionInfoResource::TdfsVersionInfoResource(QObject* Owner, QueryFunction Query)
    : QObject(Owner), query_(std::move(Query)) {
  if (!query_)
    query_ = [](const QString& FileName) { return VersionQuery(QFile::encodeName(FileName).toStdString()); };
  ReadVersionInfoData();
}

void TdfsVersionInfoResource::Loaded() {
  loading_ = false;
  ReadVersionInfoData();
}

void TdfsVersionInfoResource::SetFilename(const QString& Value) {
  filename_ = Value;
  ReadVersionInfoData();
}

void TdfsVersionInfoResource::SetForceEXE(bool Value) {
  if (forceExe_ == Value) return;
  forceExe_ = Value;
  ReadVersionInfoData();
}

void TdfsVersionInfoResource::SetShowResource(TPreDefs Value) {
  if (showResource_ == Value) return;
  showResource_ = Value;
  UpdateControls();
}

// A bound label shows its value itself, so the list leaves that row out.
void TdfsVersionInfoResource::SetVersionLabel(QLabel* Value) {
  versionLabel_ = Value;
  if (Value) showResource_ = showResource_.Without(pdFileVersion);
  UpdateControls();
}

void TdfsVersionInfoResource::SetCopyrightLabel(QLabel* Value) {
  copyrightLabel_ = Value;
  if (Value) showResource_ = showResource_.Without(pdLegalCopyright);
  UpdateControls();
}

void TdfsVersionInfoResource::SetProductLabel(QLabel* Value) {
  productLabel_ = Value;
  if (Value) showResource_ = showResource_.Without(pdProductName);
  UpdateControls();
}

void TdfsVersionInfoResource::SetDescriptionLabel(QLabel* Value) {
  descriptionLabel_ = Value;
  if (Value) showResource_ = showResource_.Without(pdFileDescription);
  UpdateControls();
}

void TdfsVersionInfoResource::SetVersionListView(QTreeWidget* Value) {
  listView_ = Value;
  UpdateControls();
}

QString TdfsVersionInfoResource::FileRead() const {
  if (!filename_.isEmpty()) return filename_;
  // Every program links this statically: the module is always the program itself.
  const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return self.isEmpty() ? QCoreApplication::applicationFilePath() : self;
}

void TdfsVersionInfoResource::ReadVersionInfoData() {
  if (loading_) return;
  translations_.clear();
  block_.reset();
  fixed_.Data = nullptr;
  fileVersion_ = {};
  productVersion_ = {};
  // A file without a block, or one that cannot be read, leaves every value empty.
  try {
    block_ = query_(FileRead());
  } catch (...) {
    block_.reset();
  }
  if (block_) {
    fixed_.Data = &*block_;
    translations_ << QString::fromLatin1(kOwnTranslation);
    fileVersion_ = {true, fixed_.FileVersionMS(), fixed_.FileVersionLS(), GetVersionInfo(pdFileVersion)};
    productVersion_ = {true, fixed_.ProductVersionMS(), fixed_.ProductVersionLS(), GetVersionInfo(pdProductVersion)};
  }
  UpdateControls();
}

QString TdfsVersionInfoResource::GetVersionInfo(int Index) const {
  if (!block_ || Index < 0 || Index >= kPreDefCount) return QString();
  return QString::fromStdString(block_->String(kPreDefs[Index].Key));
}

QString TdfsVersionInfoResource::BuildFlagsText() const { return velmora::BuildFlagsText(fixed_.BuildFlags()); }

void TdfsVersionInfoResource::UpdateControls() {
  if (loading_) return;
  if (versionLabel_) versionLabel_->setText(fileVersion_.AsText());
  if (copyrightLabel_) copyrightLabel_->setText(LegalCopyright());
  if (productLabel_) productLabel_->setText(ProductName());
  if (descriptionLabel_) descriptionLabel_->setText(FileDescription());
  FillListView();
}

void TdfsVersionInfoResource::FillListView() {
  if (!listView_) return;
  QTreeWidget& list = *listView_;
  list.clear();
  list.setColumnCount(2);
  list.setHeaderLabels({QStringLiteral("Resource"), QStringLiteral("Value")});
  list.setRootIsDecorated(false);
  list.setEditTriggers(QAbstractItemView::NoEditTriggers);
  list.setSortingEnabled(false);
  list.header()->setSectionsClickable(false);
  const std::pair<TPreDef, QString> rows[] = {
      {pdProductName, ProductName()},
      {pdProductVersion, productVersion_.AsText()},
      {pdCompanyName, CompanyName()},
      {pdLegalCopyright, LegalCopyright()},
      {pdLegalTrademarks, LegalTrademarks()},
      {pdFileDescription, FileDescription()},
      {pdFileVersion, fileVersion_.AsText()},
      {pdInternalName, InternalName()},
      {pdOriginalFilename, OriginalFilename()},
      {pdBuildFlags, BuildFlagsText()},
      {pdComments, Comments()},
  };
  for (const auto& [which, value] : rows) {
    if (value.isEmpty() || !showResource_.Contains(which)) continue;
    new QTreeWidgetItem(&list, {PreDefDisplayName(which), value});
  }
  list.resizeColumnToContents(0);
  list.resizeColumnToContents(1);
}

}  // namespace velmora
