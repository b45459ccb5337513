#pragma once

#include <vek/base/export.h>
#include <vek/geometry/geometry.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <ranges>
#include <span>
#include <typeinfo>
#include <vector>

/// What a journal item says about its origins and its results.
enum class VekJournalItemType : short {
  kCreation = 21,      ///< The results are built from the origins, which live on.
  kModification = 23,  ///< The results replace the origins.
  kSubdivision = 24,   ///< The origin is cut into the results.
  kAbsorption = 25,    ///< The origins are merged into the results.
  kDeletion = 26,      ///< The origins are gone.
  kKeeping = 27,       ///< The origin goes on unchanged.
  kSharingCopy = 40,   ///< The result body carries on the origin body, with the cells that no item names.
  kCopy = 41,          ///< The result body is built from the origin body.
};

/// A number that tells apart results with the same origins, such as the start (1) and the end (2) of a wire.
class VekNoxJournalInfo {
 public:
  explicit constexpr VekNoxJournalInfo(int number) : number_(number) {}
  constexpr int GetNumber() const { return number_; }
  bool operator==(const VekNoxJournalInfo&) const = default;

 private:
  int number_;
};

/// The name of an object in a journal. It does not hold the object, and still identifies it once it is gone.
class VEK_API VekJournalObject {
 public:
  explicit VekJournalObject(const VekGeometry& object);

  /// The object, or null when it is gone.
  VekGeometry* Get() const { return object_.Get(); }
  VekTag GetTag() const { return object_.GetTag(); }
  bool IsOfSameClass(const VekJournalObject& other) const { return *class_ == *other.class_; }
  bool operator==(const VekJournalObject& other) const { return object_.IsSameAs(other.object_); }

  struct Hash {
    std::size_t operator()(const VekJournalObject& object) const { return object.GetTag(); }
  };

 private:
  VekWeak<VekGeometry> object_;
  const std::type_info* class_;
};

/// One side of a report: nothing (`{}`), one object, a braced list or any range of pointers. Nulls are left out.
class VekJournalObjects {
 public:
  VekJournalObjects() = default;
  VekJournalObjects(const VekGeometry* object) { Add(object); }
  VekJournalObjects(const VekGeometry& object) { Add(&object); }
  template <class T>
  VekJournalObjects(const VekRef<T>& object) {
    Add(object.Get());
  }
  VekJournalObjects(std::initializer_list<const VekGeometry*> objects) {
    for (const VekGeometry* object : objects) Add(object);
  }
  template <std::ranges::range Range>
  requires std::convertible_to < std::ranges::range_reference_t<const Range>,
  const VekGeometry* > VekJournalObjects(const Range& objects) {
    for (const VekGeometry* object : objects) Add(object);
  }
  /// Objects by name, as another item gives them; they may be gone.
  VekJournalObjects(std::span<const VekJournalObject> names) : names_(names.begin(), names.end()) {}
  VekJournalObjects(std::vector<VekJournalObject> names) : names_(std::move(names)) {}

  std::vector<VekJournalObject> Take() && { return std::move(names_); }

 private:
  void Add(const VekGeometry* object) {
    if (object) names_.emplace_back(*object);
  }

  std::vector<VekJournalObject> names_;
};

/// One report of a journal: origins (first objects), results (last objects) and what happened between them.
class VEK_API VekNoxJournalItem {
 public:
  VekNoxJournalItem(VekJournalItemType type, VekJournalObjects origins, VekJournalObjects results,
                    std::optional<VekNoxJournalInfo> info);

  VekJournalItemType GetType() const { return type_; }
  void SetType(VekJournalItemType type) { type_ = type; }
  /// Whether the origins that are not among the results end here.
  bool ConsumesOrigins() const;

  /// The origins and the results that still exist.
  std::vector<VekGeometry*> GetFirstObjects() const;
  std::vector<VekGeometry*> GetLastObjects() const;
  /// The result of an item that has exactly one, else null.
  VekGeometry* GetConstructedObject() const;
  /// All origins and results by name, those that are gone too.
  std::span<const VekJournalObject> GetOrigins() const { return origins_; }
  std::span<const VekJournalObject> GetResults() const { return results_; }

  std::optional<VekNoxJournalInfo> GetAssociatedInfo() const { return info_; }
  void SetAssociatedInfo(std::optional<VekNoxJournalInfo> info) { info_ = info; }

  void ForgetOrigin(const VekGeometry& origin);
  void ForgetOrigins();
  template <class Predicate>
  void ForgetOriginsIf(Predicate forget) {
    has_forgotten_ |= std::erase_if(origins_, forget) > 0;
  }
  void ForgetResult(const VekGeometry& result);

  /// An inactive item stays in its journal until `Tass`, but no query sees it.
  bool IsActive() const { return active_; }
  void SetActive(bool active) { active_ = active; }

  /// Whether the item has forgotten an object since it was reported.
  bool HasForgotten() const { return has_forgotten_; }

 private:
  VekJournalItemType type_;
  std::vector<VekJournalObject> origins_;
  std::vector<VekJournalObject> results_;
  std::optional<VekNoxJournalInfo> info_;
  bool active_ = true;
  bool has_forgotten_ = false;
};
