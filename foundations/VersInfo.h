#pragma once
// TdfsVersionInfoResource: a program's version block (platform/VersionQuery.h) read into
// version numbers and strings, shown in bound labels and in a two-column report list
// ("Resource", "Value"). The about frame and the support window use it.
//
// The block is read again whenever the file to read changes; the controls follow.
#include <QLabel>
#include <QObject>
#include <QTreeWidget>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "platform/VersionQuery.h"


namespace velmora {

enum TPreDef {
  pdCompanyName,
  pdFileDescription,
  pdFileVersion,
  pdInternalName,
  pdLegalCopyright,
  pdLegalTrademarks,
  pdOriginalFilename,
  pdProductName,
  pdProductVersion,
  pdComments,
  pdBuildFlags,
};
constexpr int kPreDefCount = 11;

// A set of TPreDef, one bit each.
class TPreDefs {
 public:
  constexpr TPreDefs() = default;
  constexpr TPreDefs(std::initializer_list<TPreDef> Items) {
    for (TPreDef p : Items) bits_ |= Bit(p);
  }
  static constexpr TPreDefs All() {
    TPreDefs s;
    s.bits_ = (1u << kPreDefCount) - 1;
    return s;
  }
  constexpr bool Contains(TPreDef p) const { return bits_ & Bit(p); }
  constexpr TPreDefs Without(TPreDef p) const {
    TPreDefs s = *this;
    s.bits_ &= ~Bit(p);
    return s;
  }
  constexpr bool operator==(const TPreDefs&) const = default;

 private:
  static constexpr std::uint32_t Bit(TPreDef p) { return 1u << int(p); }
  std::uint32_t bits_ = 0;
};

// The string-table key of a value ("CompanyName") and the name the list shows for it
// ("Company Name"); empty outside the eleven.
QString PreDefKey(int Index);
QString PreDefDisplayName(int Index);
// "Debug", "Info Inferred", "Patched", "Pre-Release", "Private", "Special" for bits 0-5.
QString BuildFlagName(int Bit);

// A four-field version: fields 0 and 1 are the high and low word of MS, 2 and 3 of LS.
struct TVersionNumberInformation {
  bool Valid = false;
  std::uint32_t MS = 0, LS = 0;
  QString Text;  // the version as the string table gives it
  int Part(int Index) const;
  // Empty when not valid; Text when there is one; else the four parts joined by points.
  QString AsText() const;
};

// The fixed part of the block: numbers and flags (0 without a block).
struct TFixedFileVersionInfo {
  const VersionInfo* Data = nullptr;
  std::uint32_t FileVersionMS() const { return Data ? Data->FileVersionMS : 0; }
  std::uint32_t FileVersionLS() const { return Data ? Data->FileVersionLS : 0; }
  std::uint32_t ProductVersionMS() const { return Data ? Data->ProductVersionMS : 0; }
  std::uint32_t ProductVersionLS() const { return Data ? Data->ProductVersionLS : 0; }
  // The block's file flags in the list's bit order (BuildFlagName).
  std::uint32_t BuildFlags() const;
};

// The list's build flag bits (BuildFlagName order) of a block's file flags.
std::uint32_t BuildFlagsFromFileFlags(std::uint32_t FileFlags);
// The names of the set bits joined by ", ".
QString BuildFlagsText(std::uint32_t Flags);

class TdfsVersionInfoResource : public QObject {
  Q_OBJECT
 public:
  // Where the block comes from; tests give blocks of their own.
  using QueryFunction = std::function<std::optional<VersionInfo>(const QString& FileName)>;

  explicit TdfsVersionInfoResource(QObject* Owner = nullptr, QueryFunction Query = {});

  // Begins and ends loading: no reading nor control update until Loaded() runs.
  void BeginLoading() { loading_ = true; }
  void Loaded();

  QString Filename() const { return filename_; }
  void SetFilename(const QString& Value);
  bool ForceEXE() const { return forceExe_; }
  void SetForceEXE(bool Value);
  TPreDefs ShowResource() const { return showResource_; }
  void SetShowResource(TPreDefs Value);

  QLabel* VersionLabel() const { return versionLabel_; }
  void SetVersionLabel(QLabel* Value);
  void SetCopyrightLabel(QLabel* Value);
  void SetProductLabel(QLabel* Value);
  void SetDescriptionLabel(QLabel* Value);
  void SetVersionListView(QTreeWidget* Value);

  // The string of a key by its index (0-10); empty outside, without a block, or missing.
  QString GetVersionInfo(int Index) const;
  QString CompanyName() const { return GetVersionInfo(pdCompanyName); }
  QString FileDescription() const { return GetVersionInfo(pdFileDescription); }
  QString InternalName() const { return GetVersionInfo(pdInternalName); }
  QString LegalCopyright() const { return GetVersionInfo(pdLegalCopyright); }
  QString LegalTrademarks() const { return GetVersionInfo(pdLegalTrademarks); }
  QString OriginalFilename() const { return GetVersionInfo(pdOriginalFilename); }
  QString ProductName() const { return GetVersionInfo(pdProductName); }
  QString Comments() const { return GetVersionInfo(pdComments); }
  QString Version() const { return QStringLiteral("TdfsVersionInfoResource 1.0"); }

  const TVersionNumberInformation& FileVersion() const { return fileVersion_; }
  const TVersionNumberInformation& ProductVersion() const { return productVersion_; }
  const TFixedFileVersionInfo& FixedInfo() const { return fixed_; }
  QString BuildFlagsText() const;
  // The string tables of the block: language and code page as eight hex digits.
  const QStringList& Translations() const { return translations_; }
  // The file that was read: Filename, else this program's file.
  QString FileRead() const;

 private:
  void ReadVersionInfoData();
  void UpdateControls();
  void FillListView();

  QueryFunction query_;
  bool loading_ = false;
  QString filename_;
  bool forceExe_ = false;
  TPreDefs showResource_ = TPreDefs::All();
  QPointer<QLabel> versionLabel_, copyrightLabel_, productLabel_, descriptionLabel_;
  QPointer<QTreeWidget> listView_;
  std::optional<VersionInfo> block_;
  QStringList translations_;
  TVersionNumberInformation fileVersion_, productVersion_;
  TFixedFileVersionInfo fixed_;
};

}  // namespace velmora
