#pragma once

#include <korvex/nesting/nesting_context.h>
#include <korvex/nesting/nesting_monitor.h>
#include <korvex/nesting/nesting_part.h>
#include <korvex/nesting/nesting_placement.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

struct VekNestingPolygonCache;

/// A 2-D nesting algorithm over a tray and parts. `Run` gives the placements, in placement order; each is a turn about
/// +Z by one of the part's allowed angles and a move, and acts on the part's contour as given. Strategies copied from
/// one another share one cache of inner-fit and no-fit polygons, which is not locked: they run on one thread at a time.
class KORVEX_API VekNestingStrategy {
 public:
  using SolutionCallback = std::function<void(const std::vector<VekNesting2DPart>&, std::vector<VekNestingPlacement>)>;

  /// The tray box and the tray set are rounded to the context's grid. The tray set holds the regions that no part may
  /// overlap, with free holes; it is empty for a plain rectangular tray. The context must outlive the strategy.
  VekNestingStrategy(const VekNestingGeometryContext* context, const VekMathBox& tray_box,
                     VekNestingPolygonSet tray_set, std::vector<VekNesting2DPart> parts);
  VekNestingStrategy(const VekNestingStrategy& other);
  VekNestingStrategy(VekNestingStrategy&& other) noexcept;
  VekNestingStrategy& operator=(VekNestingStrategy&& other) noexcept;
  virtual ~VekNestingStrategy();

  virtual std::vector<VekNestingPlacement> Run() = 0;

  const VekNestingGeometryContext& GetContext() const { return *context_; }
  const VekTolerance& GetTolerance() const { return context_->GetTolerance(); }
  const VekMathBox& GetTrayBox() const { return tray_box_; }
  void SetTrayBox(const VekMathBox& box) { tray_box_ = box; }
  const VekNestingPolygonSet& GetTrayPolygonSet() const { return tray_set_; }
  const std::vector<VekNesting2DPart>& GetParts() const { return parts_; }
  std::vector<VekNesting2DPart>& EditParts() { return parts_; }
  /// All remaining instances.
  int GetNbInstances() const;

  VekNestingMonitor* GetMonitor() const { return monitor_; }
  void SetMonitor(VekNestingMonitor* monitor) { monitor_ = monitor; }
  /// Each solution handed over then goes, as a copy, to `callback` with the parts, and the monitor hears of it. For
  /// runs with a monitor; an empty callback throws std::bad_function_call when a solution comes.
  void SetSolutionCallback(SolutionCallback callback);
  bool HasSolutionCallback() const { return has_solution_; }
  void ReportSolution(const std::vector<VekNestingPlacement>& placements) const;

  /// The area of the placed contours, holes subtracted.
  double GetPlacedArea(const std::vector<VekNestingPlacement>& placements) const;
  /// The box of the placed contours.
  VekMathBox GetPlacedBox(const std::vector<VekNestingPlacement>& placements) const;
  /// The rectangle of the reference point's positions at which the contour's box lies in the tray box; reversed when
  /// the part is larger than the tray.
  std::array<VekMathPoint, 4> GetInnerFitRectangle(int part, int angle_index) const;
  /// The positions of the reference point at which the contour at that angle lies in the tray and overlaps nothing of
  /// the tray set. Kept in the shared cache.
  const VekNestingPolygonSet& GetInnerFitPolygon(int part, int angle_index) const;
  /// The positions of the orbiting contour's reference point at which it overlaps the stationary contour standing where
  /// its polygons are. A part never goes into another's hole here. Kept in the shared cache.
  const VekNestingPolygonSet& GetNoFitPolygon(int stationary, int stationary_angle, int orbiting,
                                              int orbiting_angle) const;
  /// Where the reference point of the first placed part can go, the whole group moving with it, every part staying in
  /// its inner-fit polygon. Empty when a placement's turn is none of its part's angles.
  VekNestingPolygonSet GetPlacedRegion(const std::vector<VekNestingPlacement>& placements) const;

 protected:
  /// A run whose monitor has been detached has nobody left to report to: it ends at its next step with
  /// VekNestingInterruptException, which the runner catches.
  void StopIfDetached() const {
    if (monitor_ && monitor_->IsDetached()) throw VekNestingInterruptException();
  }

  const VekNestingGeometryContext* context_;
  VekMathBox tray_box_;
  VekNestingPolygonSet tray_set_;
  std::vector<VekNesting2DPart> parts_;
  std::shared_ptr<VekNestingPolygonCache> cache_;
  VekNestingMonitor* monitor_ = nullptr;
  SolutionCallback solution_;
  bool has_solution_ = false;
};

/// The 2-D nesting of print set-up: it chooses among pallet loading, box packing, box patterns and contour placement
/// for the tray and the parts, keeps the best by placed area and centres it on the tray.
class KORVEX_API VekNesting2DStrategy : public VekNestingStrategy {
 public:
  using VekNestingStrategy::VekNestingStrategy;
  explicit VekNesting2DStrategy(const VekNestingStrategy& base) : VekNestingStrategy(base) {}
  std::vector<VekNestingPlacement> Run() override;

 private:
  /// Moves the layout to the middle of the tray, or of the region where it can move as a whole.
  void Centre(std::vector<VekNestingPlacement>& placements) const;
};

KORVEX_API std::unique_ptr<VekNesting2DStrategy> VekCreateNesting2DStrategy(const VekNestingGeometryContext* context,
                                                                            const VekMathBox& tray_box,
                                                                            VekNestingPolygonSet tray_set,
                                                                            std::vector<VekNesting2DPart> parts);

/// Layers of 2-D nestings up the tray's height, for parts whose height ranges are set: shorter parts are stacked on
/// themselves within a layer, and a layer is repeated while the instances last. `spacing` is kept between stacked parts
/// and between layers.
class KORVEX_API VekNestingLayerStrategy : public VekNestingStrategy {
 public:
  VekNestingLayerStrategy(const VekNestingGeometryContext* context, const VekMathBox& tray_box,
                          VekNestingPolygonSet tray_set, std::vector<VekNesting2DPart> parts, double spacing)
      : VekNestingStrategy(context, tray_box, std::move(tray_set), std::move(parts)), spacing_(spacing) {}
  std::vector<VekNestingPlacement> Run() override;

 private:
  double spacing_;
};

/// Runs the strategy and hands its placements to its solution callback. Under the test harness it runs in place and
/// returns when done; otherwise on a thread of its own, detached, which holds the strategy and the two shares and
/// returns at once. An interruption ends the run without a solution. Every worker has ended before the library unloads.
KORVEX_API void RunNestingStrategy(std::unique_ptr<VekNestingStrategy> strategy,
                                   std::shared_ptr<VekNestingMonitor> monitor,
                                   std::shared_ptr<const VekNestingGeometryContext> context);
