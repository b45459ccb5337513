#pragma once

#include <vek/freeform/corner/corner_circles.h>
#include <vek/freeform/corner/level_flags.h>
#include <vek/topology/journal/journal.h>
#include <vek/topology/operator/multi_result.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

/// Which part of a corner's circle becomes its arc.
enum class VekCircleMode : int {
  kDirect = 0,         ///< between the contacts
  kComplementary = 1,  ///< the rest of the circle
  kAngular = 2,        ///< between two given angles, from the support's first direction
  kComplete = 3,       ///< the whole circle
};

/// The planar support of a corner: the plane turned so that its normal is the face's outward one.
struct VEK_API VekCornerSupport {
  VekRef<VekFace> face;
  VekMathPlane plane;              ///< Counter-clockwise about its normal is the sense in which every corner arc runs.
  VekOrientation orientation = 1;  ///< Of the face in its shell times that of its surface.

  /// A one-face shell on a plane, else `VekKorvexInputError` 0x20003 with "NbDomain_On_Support",
  /// "SupportIsNotAShell", "NbCell_On_Support" or "SupportIsNotAPlane".
  static VekCornerSupport Decode(const VekBody& support);
  /// Whether the body is such a support, without throwing.
  static bool IsPlanar(const VekBody& support);
};

/// One piece of a corner input: an edge seen in the support plane, run as the input's wire runs.
struct VekCornerPiece {
  VekCornerTrack track;
  VekRef<VekEdge> edge;
  VekMathBox box;
};

/// A corner input on the support: its pieces, or the point when it is a single vertex.
struct VEK_API VekCornerInput {
  std::vector<VekCornerPiece> pieces;
  std::optional<VekMathPoint2D> point;
  VekRef<VekVertex> vertex;

  bool IsPoint() const { return point.has_value(); }
  /// A body of one wire or one vertex lying on the support plane within the resolution. An input off the plane throws
  /// "TopOpInNotLyingOn" (35), or "TopOpInPtNotLyingOnShell" (37) for a point; several domains
  /// "TopOpInCornerLayDownMultiDomain_ERR_6321".
  static VekCornerInput Read(const VekBody& body, const VekCornerSupport& support, double resolution);
};

/// A circle found by a kind, before it becomes an arc.
struct VekCornerCandidate {
  VekMathPoint2D center;
  double radius = 0;
  std::vector<VekMathPoint2D> contacts;  ///< One per input, in input order.
  std::vector<VekCell*> cells;           ///< The input cells that the circle touches, in input order.
  /// Per input: its direction at the contact, null for a point. The arc's tangency with input k is +1 when the arc,
  /// run counter-clockwise, follows that direction at the contact, -1 when it runs against it.
  std::vector<VekMathVector2D> directions;
  std::array<short, 3> orientations{1, 1, 1};
  int first_contact = 0;  ///< The contacts the direct arc runs between.
  int last_contact = 1;
  std::optional<int> through_contact;  ///< The direct arc holds this contact; else it is the shorter one.
  /// The circle touches one input only: its direct arc is the whole circle, from the first contact round to it. It
  /// then has no complementary arc.
  bool whole_circle = false;
};

/// The corners of a corner operator, read one by one:
/// `for (op.BeginningCorner(); op.NextCorner();) Use(op.GetCorner(&journal));`
///
/// Each corner is an arc on the planar support, counter-clockwise about the support's oriented normal, in a body of its
/// own with a journal that reports its edges and end vertices as created from the input cells it touches and the
/// support face. Curvature orientations are per input: +1 puts the centre on the left of the input's direction seen
/// from the normal, -1 on the right, 0 tries both. A tangent orientation other than 0 keeps only the corners whose arc
/// runs with (+1) or against (-1) that input at the contact.
class VEK_API VekTopCorner : public VekTopMultiResult {
 public:
  VEK_META_CLASS(VekTopCorner, VekTopMultiResult);

  ~VekTopCorner() override;

  void BeginningCorner() { BeginningResult(); }
  bool NextCorner() { return NextResult(); }
  int GetNumberOfCorners() const { return GetNumberOfResults(); }
  /// The current corner, claimed for the caller, with its history in `journal` if given. Outside the corners:
  /// `VekKorvexInputError` 0x20007 ("NextCorner", "GetCircle").
  virtual VekBody* GetCorner(VekNoxJournalList* journal);
  virtual VekBody* GetCurCornerBody();
  /// The curvature orientations of the inputs with which the current corner was found.
  virtual void GetCurOrients(short& first, short& second, short& third);
  /// The centre and radius of the current corner's circle; returns 0, or 1 when it carries no circle.
  virtual int GetCurCircle(VekMathPoint& center, double& radius);
  /// Also the circle's plane directions and the arc's angles, from the first direction, counter-clockwise.
  virtual int GetCircularData(VekMathPoint& center, double& radius, VekMathDirection& first, VekMathDirection& second,
                              double& start_angle, double& end_angle);
  /// The corners of one wire that the caller has not taken with `GetCorner` or `GetCurCornerBody`, in one new body
  /// claimed for the caller; null when there are none.
  VekBody* GetResult() override;
  using VekTopMultiResult::GetResult;
  /// The input cells that corner n (from 1) touches, in input order.
  std::vector<VekCell*> GetSolutionCells(int n) const;

  int GetNumberOfInputs() const { return input_count_; }
  /// `index` from 1 to the number of inputs, else `VekKorvexInputError` 0x20003 "Index"; values other than 1 and -1
  /// are taken as 0.
  void SetCurvatureOrientation(int value, int index);
  int GetCurvatureOrientation(int index) const;
  virtual void SetCurvatureOrientations(int first, int second, int third = 0);
  virtual void GetCurvatureOrientations(int& first, int& second, int& third) const;
  void SetTangentOrientation(int value, int index);
  int GetTangentOrientation(int index) const;
  /// Returns 1 and changes nothing while a side is trimmed; else 0. The angles are kept in angular mode only.
  virtual int SetCircleMode(VekCircleMode mode, double start_angle, double end_angle);
  virtual void GetCircleMode(VekCircleMode& mode, double& start_angle, double& end_angle) const;
  /// Trims side `index` (1 or 2) with the corner: the corner's wire then holds the part of that side's input that it
  /// continues, as `VekDoSmoothTgts` chooses it by the sign of `mode`; 0 does not trim. The sides are the inputs at
  /// the ends of the arc (inputs 1 and 2; 1 and 3 for a corner tangent to three). A point input is where the arc ends
  /// already: beside it only the curve input is trimmed, and a side that is a point has nothing to trim.
  void SetSupportTrim(int index, int mode);
  void SetSupportTrimmingMode(int mode) { SetSupportTrim(1, mode), SetSupportTrim(2, mode); }
  int GetSupportTrim(int index) const;
  /// Keeps only the corners at a position on the first input: 1, the corners whose direct arc (the one between the
  /// contacts, before the circle mode applies) leaves the first input, 2, those whose direct arc comes to it. Below 1
  /// every corner is kept; any other value keeps none.
  void SetBeginOfCorner(int begin) { begin_of_corner_ = begin; }
  int GetBeginOfCorner() const { return begin_of_corner_; }

  VekBody* GetInput(int index) const;
  VekBody* GetSupport() const { return support_; }

 protected:
  VekTopCorner(VekGeoFactory* factory, const VekTopData* top_data, VekBody* support, int input_count);

  /// Checks the settings, clears the corners of an earlier run and calls `ComputeCorners`.
  int RunOperator() override;
  /// Finds the corners and stores them with `AddCorner`.
  virtual int ComputeCorners() = 0;

  void SetInput(int index, VekBody* body);
  const VekCornerSupport& Support();
  /// The support decoded now; the factories call it at once, so that a bad support fails there.
  void DecodeSupport() { support_data_ = VekCornerSupport::Decode(*support_); }
  double Resolution() const;
  short Level() const { return GetTopData().GetLevel(); }
  /// The kernel levels of the run, resolved when it starts.
  const VekCornerLevelFlags& Levels() const { return levels_; }

  /// Makes the arc of a candidate in the circle mode, keeps it when it matches the tangent orientations and lies on the
  /// support face, and stores it with its journal. Returns whether it was kept.
  bool AddCorner(const VekCornerCandidate& candidate);
  /// Stores a corner that no circle of the support plane carries, such as a geodesic circle on a curved support: its
  /// wire body, the input cells that it touches in input order, and its orientations. Its journal is made as for
  /// `AddCorner`; `GetCurCircle` answers 1 for it.
  /// `contacts` are its points on the inputs, in input order, where trimming cuts them.
  void AddCornerBody(VekBody& body, std::vector<VekCell*> cells, std::vector<VekMathPoint> contacts,
                     std::array<short, 3> orientations, const VekFace& support_face);
  /// Whether a corner's journal names the input cells it touches and the support face as the sources of its arc.
  virtual bool NamesJournalSources() const { return true; }
  /// Whether a corner's journal reports its body as a copy of each input and of the support.
  virtual bool ReportsCopies() const { return false; }
  /// Adds the items of `journal` to the journal of every corner so far, and to the run's journal once, however many
  /// corners share them.
  void InsertInCornerJournals(const VekNoxJournalList& journal);
  /// Whether this kind trims its inputs with the corner; a run with a trim mode and without throws.
  virtual bool CanTrim() const { return false; }
  /// The inputs that trimming sides 1 and 2 name.
  virtual std::array<int, 2> TrimmedInputs() const { return {1, 2}; }
  bool IsTrimming() const { return trim_[0] != 0 || trim_[1] != 0; }
  int GetCornerCount() const { return static_cast<int>(records_.size()); }
  /// Replaces the last corner by its wire joined with the trimmed curve inputs of sides 1 and 2, by their trim modes.
  /// When one side only is trimmed, the other input is reported deleted.
  void TrimLastCorner();
  /// Ends an orientation pass that began with `mark` corners: while a curve side is trimmed, a pass may give one
  /// corner, which is trimmed, else "TopOpInTrimmedCorner_ERR_6300".
  void EndTrimmingPass(int mark);
  /// The sides (0 and 1) that a corner trims: a trim mode is set and the side's input is a curve.
  std::array<bool, 2> TrimmedSides() const;
  /// Whether a kept corner of this run, from the corner numbered `from` (0-based) on, has that circle and those
  /// contacts within the resolution; `contacts` names which of them are compared (all when empty).
  bool IsKnown(const VekCornerCandidate& candidate, std::span<const int> contacts = {}, int from = 0) const;
  /// The orientations tried for an input: {-1, +1} for 0, else the value alone.
  static std::vector<int> Range(int orientation);
  /// Forgets every corner of the run so far.
  void ClearCorners();
  /// Takes over corners that another corner operator found on the same inputs and support, in the order of `indices`
  /// (0-based numbers of its corners), each claimed from it with a journal of its own and stored with `orientations`.
  /// The circle of each comes along; with `corner_data` its contacts and input cells too, else `GetSolutionCells`
  /// names none for it. Each is checked first: a circle of `radius` on the support plane, through each point input
  /// and tangent to each curve input at its contact, else "TopOpIntCornerNotTangent".
  void AddCornerResults(VekTopCorner& source, std::span<const int> indices, std::array<short, 3> orientations,
                        bool corner_data, double radius);
  /// Stores `body`, a corner that `source` built (such as its assembled result), with `journal` and `orientations`,
  /// once every corner of `source` passed the check above. When `source` found exactly one corner, its circle comes
  /// along, and with `corner_data` its contacts and cells.
  void AddCornerResult(const VekTopCorner& source, VekBody& body, std::shared_ptr<VekNoxJournalList> journal,
                       std::array<short, 3> orientations, bool corner_data, double radius);

 private:
  struct Record {
    VekCornerCandidate candidate;
    VekRef<VekBody> body;
    VekRef<VekCircle> circle;
    double start_angle = 0;
    double end_angle = 0;
    std::shared_ptr<VekNoxJournalList> journal;
    std::vector<VekMathPoint> contacts;  ///< On the inputs, in input order.
    bool delivered = false;
    bool shares = false;  ///< Its journal goes on with the items that every corner of the run shares.
  };

  /// The journal of a new corner: the body as a copy of the inputs and the support where the kind reports that, its
  /// edges made from `cells` and `support_face` (each if any), its ends.
  std::shared_ptr<VekNoxJournalList> CornerJournal(const VekBody& body, std::span<VekCell* const> cells,
                                                   const VekFace* support_face) const;
  /// Reports `body` as a copy of each input and of the support, where the kind reports that.
  void ReportCopies(VekNoxJournalList& journal, const VekBody& body) const;
  const Record& CurrentRecord() const;
  /// Throws "TopOpIntCornerNotTangent" unless the corner's circle has the radius, lies on the support plane and meets
  /// each of `inputs` (this operator's, read on the support) at its contact as a corner must.
  void RequireTangent(const Record& corner, double radius, std::span<const VekCornerInput> inputs);
  std::vector<VekCornerInput> ReadInputs();
  Record& CurrentRecord();

  int input_count_;
  std::array<VekRef<VekBody>, 3> inputs_;
  VekRef<VekBody> support_;
  std::optional<VekCornerSupport> support_data_;
  std::array<int, 3> curvature_{1, 1, 0};
  std::array<int, 3> tangent_{0, 0, 0};
  std::array<int, 2> trim_{0, 0};
  VekCircleMode circle_mode_ = VekCircleMode::kDirect;
  double start_angle_ = 0;
  double end_angle_ = 0;
  int begin_of_corner_ = 0;
  VekCornerLevelFlags levels_;
  std::vector<Record> records_;  ///< One per result, in order.
  /// What the journals of the corners that share it hold beyond their own, kept once for the run's journal.
  VekNoxJournalList shared_journal_;
  /// The records by the cell of a grid of the resolution that holds their centre, for the redundancy test.
  std::map<std::pair<long long, long long>, std::vector<int>> records_by_center_;
};

/// The kernel's corner of a given radius, tangent to two inputs (curves or points) on a planar support. With
/// orientations 0 the corners come in the order of the pairs (-1, -1), (-1, 1), (1, -1), (1, 1). A point input is
/// tried once, with the orientation -1 from `VekNoxVersionLevel_Corner_FixPtOrient` on and 1 below.
///
/// On a support of one curved face the corners are geodesic circles of the radius tangent to two curves on the face:
/// each centre lies at the radius from both along the geodesics that leave them at a right angle. Each arc is a curve
/// on the face that keeps to its geodesic circle within a tenth of the resolution, between the contacts, counter-
/// clockwise about the face's oriented normal; it carries no circle of a plane (`GetCurCircle` answers 1). Trimming
/// cuts the inputs at the geodesic circle's contacts, as on a plane. There, points as inputs and the angular and
/// complete circle modes throw "TopOpIntCornerOnCurvedSupport", and a circle that leaves the face gives no corner.
VEK_API std::unique_ptr<VekTopCorner> VekCreateTopCorner(VekGeoFactory& factory, const VekTopData& top_data,
                                                         VekBody& first, VekBody& second, VekBody& support,
                                                         double radius);

/// The circles of a radius tangent to a piece of each input, or through the point of one and tangent to a piece of the
/// other, the centre on side `first_side` of the first and `second_side` of the second. Pieces whose boxes lie farther
/// apart than 2.2 radii are not tried; the rest are found by a sweep over the boxes, so that long inputs cost time in
/// proportion to their pieces. Each candidate names the two contacts and cells.
VEK_API std::vector<VekCornerCandidate> VekFindBiTangentCircles(const VekCornerInput& first, int first_side,
                                                                const VekCornerInput& second, int second_side,
                                                                double radius, double resolution);

/// The kernel's corners of a radius tangent to `first` (a curve, or through it when it is a point) whose centre lies on
/// `second`, a curve, on a planar support. The circle touches one input only, so each corner is its whole circle,
/// from the contact on `first` round to it; the complementary mode throws "TopOpIntInvalidInput", and trimming is not
/// done. The curvature orientation of `first` chooses the side of it on which the centre lies; `second` is not touched,
/// so its curvature orientation is not used and a tangent orientation for it throws "TopOpIntInvalidInput". The contact
/// of the second input is the centre; `GetSolutionCells` names the edge of `second` that holds it. Null factory or top
/// data: `VekKorvexInputError` 0x20002; `second` a point: "TopOpIntInvalidInput"; a curved support:
/// "TopOpIntCornerOnCurvedSupport".
VEK_API std::unique_ptr<VekTopCorner> VekCreateTopCornerTgtCenterOnCrvRad(VekGeoFactory* factory,
                                                                          const VekTopData* top_data, VekBody* first,
                                                                          VekBody* second, double radius,
                                                                          VekBody* support);

/// The kernel's corners centred at the point `second` and tangent to `first`, a curve (or through it when it is a
/// point): one circle at each foot of the point on `first`, each whole as for the corner centred on a curve. A point
/// that lies on `first`, within the resolution, gives no circle. `second` a curve: "TopOpIntInvalidInput"; otherwise
/// the errors of `VekCreateTopCornerTgtCenterOnCrvRad`.
VEK_API std::unique_ptr<VekTopCorner> VekCreateTopCornerTgtCenterOnPt(VekGeoFactory* factory,
                                                                      const VekTopData* top_data, VekBody* first,
                                                                      VekBody* second, VekBody* support);
