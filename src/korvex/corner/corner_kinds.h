#pragma once

#include <korvex/corner/topological_corner.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace korvex::corner {

/// What the corners share above the kernel's frame: the settings of the replay stream and the dump, listed once.
class CornerCx2 : public VekTopologicalCorner {
 public:
  VEK_META_CLASS(CornerCx2, VekTopologicalCorner);

  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;
  void WriteInput(VekNoxStream& stream) override;
  void Dump(VekNoxOutput& output) override;

  /// Reads the block that `WriteInput` writes after the common part, from behind its version (and radius), and sets
  /// it on this operator. Returns false when the version is not one that this kind reads.
  bool ReadSettings(VekNoxStream& stream, short version);
  /// Decodes the support, so that a bad one fails in the factory.
  void Prepare();

 protected:
  CornerCx2(VekGeoFactory* factory, const VekTopData* top_data, VekBody* support, int input_count)
      : VekTopologicalCorner(factory, top_data, support, input_count), has_top_data_(top_data != nullptr) {}

  void SetTopData(const VekTopData& top_data) override {
    VekTopologicalCorner::SetTopData(top_data);
    has_top_data_ = true;
  }
  /// Whether the caller gave top data, at creation or since: the run reads its level and reports to its journal.
  bool HasTopData() const { return has_top_data_; }

  void RequireDefinitionOfInputAndOutputObjects() override;

  /// The dump's title.
  virtual const char* Title() const = 0;
  /// The radius of a corner that has one; it is then written first.
  virtual const double* Radius() const { return nullptr; }

  /// Below the level of the corner journal an arc comes from no source.
  bool NamesJournalSources() const override { return Levels().names_journal_sources; }
  bool ReportsCopies() const override { return true; }
  /// With the kernel's debug save `key` on, writes the bodies that are not null to one model file, in that order and
  /// each once.
  static void SaveForDebug(std::string_view key, std::initializer_list<const VekBody*> bodies);
  /// Adds what laying the inputs on the support left in `lay_down` to the journal of every corner, and once to the
  /// run's journal.
  void ShareLayDownJournal(const VekNoxJournalList& lay_down);
  /// Stores a candidate unless a corner kept by the same orientation pass, which began with the corner numbered
  /// `pass_start`, has its circle and contacts. A circle that another pass found again is a corner of that pass too.
  bool Keep(VekCornerCandidate candidate, std::array<short, 3> orientations, int pass_start);

 private:
  bool has_top_data_;
};

class BiTangentCorner final : public CornerCx2 {
 public:
  BiTangentCorner(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* support, double radius,
                  const VekTopData* top_data);
  const VekString* GetOperatorId() const override;

 protected:
  int ComputeCorners() override;
  bool CanTrim() const override { return true; }
  const char* Title() const override { return "Topological Corner Bi Tangent Radius operator ( planar )"; }
  const double* Radius() const override { return &radius_; }

 private:
  /// How far the own search got: the orientation loops it ran, and whether it put the point input first.
  struct Search {
    std::optional<std::array<std::vector<int>, 2>> ranges;
    bool exchanged = false;
  };

  /// The own search over every pair of pieces, pass by pass.
  void SearchOwn(Search& search);
  /// When the own search found nothing: the kernel's corner of the radius on the same inputs and settings. Returns
  /// -999 when it cannot be made, else 0.
  int SearchAgain(const Search& search);
  /// Reports every edge and end vertex of both inputs, or the vertex of a point input, as deleted.
  void ReportInputsDeleted(VekNoxJournalList& journal) const;

  double radius_;
};

class PointOnCurveCorner final : public CornerCx2 {
 public:
  PointOnCurveCorner(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* point, VekBody* support,
                     const VekTopData* top_data);
  const VekString* GetOperatorId() const override;

 protected:
  int ComputeCorners() override;
  bool CanTrim() const override { return true; }
  const char* Title() const override { return "Topological Corner Curve Point on Curve operator"; }
};

class TriTangentCorner final : public CornerCx2 {
 public:
  TriTangentCorner(VekGeoFactory* factory, VekBody* first, VekBody* second, VekBody* third, VekBody* support,
                   const VekTopData* top_data);
  const VekString* GetOperatorId() const override;

 protected:
  int ComputeCorners() override;
  bool CanTrim() const override { return true; }
  /// The arc runs from the first input by the second to the third: its sides are the first and the third.
  std::array<int, 2> TrimmedInputs() const override { return {1, 3}; }
  const char* Title() const override { return "Topological Corner Tri Tangent operator"; }

 private:
  /// Whether a circle of a pass repeats one of the `earlier` circles kept in it, as the level judges that.
  bool RepeatsInPass(const VekCornerCandidate& candidate, std::span<const VekCornerCandidate* const> earlier) const;
};

}  // namespace korvex::corner
