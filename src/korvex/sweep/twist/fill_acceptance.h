#pragma once

#include <vek/topology/fwd.h>

#include <array>
#include <initializer_list>
#include <vector>

namespace korvex::sweep {

struct RunData;

namespace refill {

/// The checks that a fill passes before it is kept: it must be sewable to what was kept, and stay near its stretch.
class FillAcceptance {
 public:
  explicit FillAcceptance(RunData& run) : run_(run) {}

  /// The fill when it passes the checks against the two borders of its stretch and the master guide's piece there;
  /// else null, the fill being left to the run's arena under the name of the check it failed.
  VekBody* Accept(VekBody& fill, const std::array<const VekBody*, 2>& borders, const VekBody* master) const;

 private:
  /// Whether the profiles lie on the fill; each is laid down on it, and copies that differ are let go.
  bool LaysDownOn(const VekBody& fill, std::initializer_list<const VekBody*> profiles) const;

  /// Whether the fill lies near the stretch it closes: within the box of its borders and the master guide's piece
  /// there, widened by that box's own size, which leaves room for a fill that bulges round a bend.
  static bool StaysNearItsStretch(const VekBody& fill, const std::array<const VekBody*, 2>& borders,
                                  const VekBody* master);

  /// Whether the fill ends on both borders of its stretch: each border lies on the fill, each of its vertices is one of
  /// the fill's boundary, so that the assembly sews the two along the border, and between open borders each side of
  /// the fill joins an end of the first to the same end of the second (a strip that joins the start of one to the end
  /// of the other crosses itself).
  bool MeetsBorders(const VekBody& fill, const std::array<const VekBody*, 2>& borders) const;

  /// Between two open borders, whether each side of the fill joins an end of the first to the same end of the second.
  /// Closed borders have no ends to join.
  bool JoinsEndsInOrder(const std::vector<const VekEdge*>& boundary_edges, const std::array<const VekBody*, 2>& borders,
                        double tolerance) const;

  RunData& run_;
};

}  // namespace refill
}  // namespace korvex::sweep
