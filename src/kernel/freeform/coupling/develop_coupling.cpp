/*
 * Couples two sections by rulings that twist as little as the mode asks for. A chain of rulings,
 * pairs of fractions along the two sections, is marched from one imposed line to the next, then
 * cut at its ends and spread at its fans if so set. Eval goes from w through the chain to a
 * fraction and then to a place; InvEval goes the other way. The chain is built at the first need
 * and dropped by Invalidate, which the setters call, so a chain that cannot be built shows at
 * evaluation and not in the setter.
 */
#include <vek/freeform/coupling/develop_coupling.h>

#include <vek/base/error.h>
#include <vek/geometry/factory.h>
#include <vek/geometry/laws/law_utilities.h>
#include <vek/geometry/operators/recognition.h>
#include <vek/math/solvers.h>

#include <algorithm>
#include <cmath>

#include "freeform/composite/arc_path.h"
#include "freeform/coupling/ruling_marcher.h"

using namespace vek::freeform;

/// The chain of rulings from one end of the coupling to the other. w is their mean fraction, stretched onto [0, 1].
class VekFrFDevelopCoupling::Rulings {
 public:
  explicit Rulings(const VekFrFDevelopCoupling& coupling) : coupling_(coupling), chain_{Ruling()} {
    const std::vector<Station>& stations = coupling.GetStations();
    const bool are_coplanar = AreSectionsCoplanar();
    for (std::size_t i = 1; i < stations.size(); ++i) {
      const VekMathBox2D span(chain_.back().fractions, {stations[i].fractions[0], stations[i].fractions[1]});
      // In a plane, and from a point, any rulings are developable.
      if (!are_coplanar && !IsTiny(span.GetSize(), 0) && !IsTiny(span.GetSize(), 1)) Cross(span);
      // The march stops once one section has reached its end of the span. This ruling closes what
      // is left as a fan, and Append drops it if the march already came to the corner.
      Append({span.GetHigh()});
    }
    // Cutting comes before spreading, since corners_ holds indices into the chain. The second test
    // sees the chain as the first left it, so a chain of three rulings loses one end at most.
    if (StopsShort(coupling.relimitations_[0], chain_[0], chain_[1])) chain_.erase(chain_.begin());
    if (StopsShort(coupling.relimitations_[1], chain_.back(), chain_.end()[-2])) chain_.pop_back();
    if (coupling.clearance_ > 0) SpreadFans(coupling.clearance_);
  }

  /// The rulings after which the chain has a corner of its own making, where a spread fan starts or ends.
  const std::vector<std::size_t>& GetCorners() const { return corners_; }
  bool IsSpread() const { return is_spread_; }

  const std::vector<Ruling>& GetChain() const { return chain_; }
  // With a chain cut to means from 0.1 to 0.9, a mean of 0.3 gives w = (0.3 - 0.1) / 0.8 = 0.25.
  double ToW(double mean) const { return std::clamp((mean - GetMeans().low) / GetMeans().Length(), 0.0, 1.0); }

  VekMathPoint2D Eval(double w) const {
    const double mean = GetMeans().At(std::clamp(w, 0.0, 1.0));
    // The search leaves out the first and the last ruling, so after[-1] exists and w = 1 still
    // finds the last ruling instead of the end of the chain.
    const auto after = std::ranges::upper_bound(chain_.begin() + 1, chain_.end() - 1, mean, {}, &Ruling::GetMean);
    return Between(after[-1], *after, (mean - after[-1].GetMean()) / (after->GetMean() - after[-1].GetMean()));
  }

  std::optional<double> InvEval(int section, double fraction) const {
    const auto on_section = [&](const Ruling& ruling) { return ruling.fractions[section]; };
    const VekMathInterval covered{on_section(chain_.front()), on_section(chain_.back())};
    if (!covered.Contains(fraction, coupling_.GetFractionTolerance(section))) return std::nullopt;
    // Ends are answered without a search. Past this line the fraction lies strictly inside, so
    // lower_bound finds a ruling that has one before it.
    if (fraction <= covered.low || fraction >= covered.high) return fraction <= covered.low ? 0 : 1;
    const auto after = std::ranges::lower_bound(chain_, fraction, {}, on_section);
    // Between may polish the ruling, so its fraction is not linear in the share and needs a root
    // search. Polishing moves both ends in opposite ways and keeps the mean, so the same share
    // gives the mean by plain interpolation.
    const double share = VekFindRoot([&](double s) { return Between(after[-1], *after, s)[section] - fraction; },
                                     {0, 1}, VekMathEpsilon);
    return ToW(std::lerp(after[-1].GetMean(), after->GetMean(), share));
  }

 private:
  VekMathInterval GetMeans() const { return {chain_.front().GetMean(), chain_.back().GetMean()}; }
  const ArcPath& GetPath(int section) const { return *coupling_.GetMapping(section).GetPath(); }

  bool IsTiny(const VekMathVector2D& move, int section) const {
    return std::abs(move[section]) <= coupling_.GetFractionTolerance(section);
  }

  bool AreSectionsCoplanar() const {
    std::vector<VekMathPoint> points = GetPath(0).SamplePoints();
    std::ranges::copy(GetPath(1).SamplePoints(), std::back_inserter(points));
    return VekRecognizePlane(points, GetPath(0).GetTolerance().Resolution()).has_value();
  }

  // The angle, signed about the ruling, between the surface normals at its two ends, each the
  // cross product of tangent and ruling. It is 0 where one plane touches both sections along the
  // ruling. With tangents along x and y and a ruling along z, the normals are -y and x, and the
  // twist is a quarter turn.
  double MeasureTwist(const VekMathPoint2D& fractions) const {
    const VekFrFCCvParam from = coupling_.ToPlace(0, fractions.x), to = coupling_.ToPlace(1, fractions.y);
    const VekMathVector ruling = GetPath(1).EvalPoint(to) - GetPath(0).EvalPoint(from);
    if (ruling.Norm() <= GetPath(0).GetTolerance().Resolution()) return 0;
    // The orientation makes the tangents follow growing fractions; a reversed section would
    // otherwise flip one normal and add half a turn.
    const VekMathVector first = coupling_.GetOrientation(0) * GetPath(0).EvalTangent(from).Cross(ruling);
    const VekMathVector second = coupling_.GetOrientation(1) * GetPath(1).EvalTangent(to).Cross(ruling);
    return std::atan2(first.Cross(second).Dot(ruling.Normalized()), first.Dot(second));
  }

  /// Calls `use` with a marcher on a box.
  auto WithMarcher(const VekMathBox2D& box, auto use) const {
    constexpr double kSlantThatKeepsMoving = 0.9;
    const auto twist = [this](const VekMathPoint2D& fractions) { return MeasureTwist(fractions); };
    // An exact coupling refuses more twist than the angular resolution and lets an end stand
    // still, which makes a fan. Otherwise the limit of half a turn refuses nothing, and a slant of
    // 0.9 keeps both ends moving: inside the box, a step of 0.01 advances them by 0.001 to 0.019.
    const bool is_exact = coupling_.mode_ == VekFrFDevelopMode::kDevelop;
    return use(RulingMarcher(twist, box, is_exact ? GetPath(0).GetTolerance().AngularResolution() : VekPI,
                             is_exact ? 1 : kSlantThatKeepsMoving));
  }

  /// Appends the rulings inside a span between two imposed lines.
  void Cross(const VekMathBox2D& span) {
    // Sections of one piece each give 128 + 4 * 2 = 136 steps over the whole, about 0.0074 a step.
    // A span of 0.04 by 0.04 asks for 0.04 / 8 = 0.005, which is finer and wins.
    constexpr double kMinSteps = 128, kStepsPerPiece = 4, kMinStepsPerSpan = 8;
    const double steps = kMinSteps + kStepsPerPiece * (GetPath(0).GetPieces().size() + GetPath(1).GetPieces().size());
    const double step = std::min(1 / steps, (span.GetSize().x + span.GetSize().y) / 2 / kMinStepsPerSpan);
    for (Ruling ruling : WithMarcher(span, [&](const RulingMarcher& marcher) { return marcher.March(step); })) {
      for (const VekMathPoint2D& corner : {span.GetLow(), span.GetHigh()}) {
        if (IsTiny(ruling.fractions - corner, 0) && IsTiny(ruling.fractions - corner, 1)) ruling.fractions = corner;
      }
      Append(ruling);
    }
  }

  void Append(const Ruling& ruling) {
    if (ruling.GetMean() > chain_.back().GetMean()) {
      chain_.push_back(ruling);
    } else {
      // The means must grow strictly, since Eval divides by the difference of two neighbours. A
      // ruling that falls on the last one is therefore dropped, but its flag is kept, so that a
      // station found untwisted by the march allows polishing next to it.
      chain_.back().is_untwisted |= ruling.is_untwisted;
    }
  }

  /// Whether the last step to an end of the chain is a fan that the relimitation leaves out.
  bool StopsShort(const VekFrFDevelopRelimitation& relimitation, const Ruling& end, const Ruling& next) const {
    using Mode = VekFrFDevelopRelimitation::Mode;
    // At least two rulings must stay, as Eval needs one on either side of w.
    if (relimitation.mode == Mode::kNone || chain_.size() < 3) return false;
    const auto is_apex = [&](int section) { return end.fractions[section] == next.fractions[section]; };
    return relimitation.mode == Mode::kFree ? is_apex(0) || is_apex(1) : is_apex(relimitation.section);
  }

  /// A fan: rulings from `first` to `last` of the chain that share the fraction of their apex section, while the
  /// other section's grows.
  struct Fan {
    std::size_t first;
    std::size_t last;
  };

  std::vector<Fan> FindFans(int apex) const {
    std::vector<Fan> fans;
    for (std::size_t i = 0; i + 1 < chain_.size();) {
      std::size_t j = i;
      while (j + 1 < chain_.size() && IsTiny(chain_[j + 1].fractions - chain_[i].fractions, apex)) ++j;
      // Two rulings that fall together make no fan: the other section must move too.
      if (j > i && !IsTiny(chain_[j].fractions - chain_[i].fractions, 1 - apex)) fans.push_back({i, j});
      i = std::max(j, i + 1);
    }
    return fans;
  }

  /// Each fan of a section leaves it along `length` of it, ending at the apex; between the fans the section's
  /// fractions close up by as much, so that its ends stay where they are.
  void SpreadFans(double length) {
    // Both passes measure on this copy: the first may overwrite the fractions of section 0, which
    // the second needs to place rulings inside the fans of section 1.
    const std::vector<Ruling> given = chain_;
    for (int apex = 0; apex < 2; ++apex) {
      const std::vector<Fan> fans = FindFans(apex);
      if (fans.empty()) continue;
      const int other = 1 - apex;
      const double low = given.front().fractions[apex], high = given.back().fractions[apex];
      const double share = length / GetPath(apex).GetLength();
      const double room = high - low - share * static_cast<double>(fans.size());
      // Written so that a NaN is refused too. Room above the tolerance also means that high - low
      // is not zero in the division below.
      if (!(room > coupling_.GetFractionTolerance(apex))) {
        VekThrow<VekFrFOpeInputError>(
            kVekDevelopClearanceKey,
            VekText("a clearance of ", length, " for each of the ", fans.size(), " fans of section ", apex + 1,
                    " leaves its other rulings no room on its ", (high - low) * GetPath(apex).GetLength()));
      }
      // For fractions from 0 to 1, two fans and a share of 0.05, room and squeeze are 0.9. A
      // ruling at 0.5 between the fans moves to 0.45 + 0.05 = 0.5, and the last one at 1 goes to
      // 0.9 + 0.1 = 1.
      const double squeeze = room / (high - low);
      std::size_t done = 0;  // the fans that end before the ruling
      for (std::size_t i = 0; i < chain_.size(); ++i) {
        while (done < fans.size() && fans[done].last < i) ++done;
        double spread = share * static_cast<double>(done);
        // Inside a fan the apex section advances in proportion to the other one: if that runs from
        // 0.2 to 0.6, a ruling at 0.3 gets a quarter of the share.
        if (done < fans.size() && fans[done].first < i) {
          const Fan& fan = fans[done];
          const double from = given[fan.first].fractions[other], to = given[fan.last].fractions[other];
          spread += share * (given[i].fractions[other] - from) / (to - from);
        }
        chain_[i].fractions[apex] = low + squeeze * (given[i].fractions[apex] - low) + spread;
      }
      for (const Fan& fan : fans) corners_.insert(corners_.end(), {fan.first, fan.last});
    }
    if (corners_.empty()) return;
    // The rulings are no longer those of a developable surface: between two of them the chain runs straight.
    for (Ruling& ruling : chain_) ruling.is_untwisted = false;
    is_spread_ = true;
  }

  VekMathPoint2D Between(const Ruling& before, const Ruling& after, double share) const {
    if (share <= 0 || share >= 1) return share <= 0 ? before.fractions : after.fractions;
    if (!before.is_untwisted || !after.is_untwisted)
      return before.fractions + share * (after.fractions - before.fractions);
    return WithMarcher({0, 1, 0, 1}, [&](const RulingMarcher& marcher) {
      return marcher.Polish(before.fractions, after.fractions, share);
    });
  }

  const VekFrFDevelopCoupling& coupling_;
  std::vector<Ruling> chain_;
  std::vector<std::size_t> corners_;
  bool is_spread_ = false;
};

VekFrFDevelopCoupling::VekFrFDevelopCoupling(std::span<const VekFrFCompositeCurveRef> sections)
    : VekFrFImposedPointsCoupling(sections) {
  if (sections.size() != 2) {
    VekThrow<VekFrFOpeInputError>("FrFOpeInBadSections", "a developable coupling needs exactly two sections");
  }
}

VekFrFDevelopCoupling::~VekFrFDevelopCoupling() = default;

void VekFrFDevelopCoupling::Invalidate() { rulings_.reset(); }

// If building the chain throws, rulings_ stays empty and the next call tries again. The reference
// holds until the next Invalidate.
const VekFrFDevelopCoupling::Rulings& VekFrFDevelopCoupling::GetRulings() const {
  if (!rulings_) rulings_ = std::make_unique<Rulings>(*this);
  return *rulings_;
}

void VekFrFDevelopCoupling::SetMode(VekFrFDevelopMode mode) {
  mode_ = mode;
  Invalidate();
}

void VekFrFDevelopCoupling::SetClearance(double length) {
  if (!(length >= 0) || !std::isfinite(length)) {
    VekThrow<VekFrFOpeInputError>(kVekDevelopClearanceKey,
                                  VekText("the clearance ", length, " is no length of 0 or more"));
  }
  clearance_ = length;
  Invalidate();
}

void VekFrFDevelopCoupling::SetRelimitation(const VekFrFDevelopRelimitation& start,
                                            const VekFrFDevelopRelimitation& end) {
  for (const VekFrFDevelopRelimitation& relimitation : {start, end}) {
    if (relimitation.mode == VekFrFDevelopRelimitation::Mode::kByGuide)
      RequireIndex(relimitation.section, 2, "section");
  }
  relimitations_ = {start, end};
  Invalidate();
}

std::optional<VekFrFCCvParam> VekFrFDevelopCoupling::Eval(double w, int section) const {
  if (!VekMathInterval{0, 1}.Contains(w, GetFractionTolerance(section))) return std::nullopt;
  return ToPlace(section, GetRulings().Eval(w)[section]);
}

std::optional<double> VekFrFDevelopCoupling::InvEval(int section, const VekFrFCCvParam& place) const {
  const auto fraction = ToFraction(section, place);
  return fraction ? GetRulings().InvEval(section, *fraction) : std::nullopt;
}

std::vector<double> VekFrFDevelopCoupling::GetLineParameters() const {
  std::vector<double> parameters = VekFrFImposedPointsCoupling::GetLineParameters();
  for (double& parameter : parameters) parameter = GetRulings().ToW(parameter);
  return parameters;
}

std::vector<VekFrFCouplingLine> VekFrFDevelopCoupling::ComputeRulings() const {
  std::vector<VekFrFCouplingLine> lines;
  for (const Ruling& ruling : GetRulings().GetChain()) {
    lines.push_back({ToPlace(0, ruling.fractions.x), ToPlace(1, ruling.fractions.y)});
  }
  return lines;
}

std::array<VekRef<VekLaw>, 2> VekFrFDevelopCoupling::CreateLaws() const {
  // The chain has corners where it leaves the untwisted rulings, and at the imposed lines.
  const Rulings& rulings = GetRulings();
  const std::vector<Ruling>& chain = rulings.GetChain();
  std::vector<double> breaks = GetLineParameters();
  // Spreading cleared the untwisted flags, so the test in the other branch would break at every
  // inner ruling; the recorded corners serve instead.
  if (rulings.IsSpread()) {
    for (const std::size_t corner : rulings.GetCorners()) {
      const double w = rulings.ToW(chain[corner].GetMean());
      if (w > 0 && w < 1) breaks.push_back(w);
    }
  } else {
    for (std::size_t i = 1; i + 1 < chain.size(); ++i) {
      // No break is set where a ruling and both its neighbours are untwisted. In a chain of seven
      // with a twisted one in the middle, the third, fourth and fifth become breaks.
      if (chain[i - 1].is_untwisted && chain[i].is_untwisted && chain[i + 1].is_untwisted) continue;
      breaks.push_back(rulings.ToW(chain[i].GetMean()));
    }
  }
  std::ranges::sort(breaks);
  breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());

  VekGeoFactory& factory = GetCompositeCurve(0).GetFactory();
  VekFactoryScope scope(factory);
  std::array<VekRef<VekLaw>, 2> laws;
  for (int section = 0; section < 2; ++section) {
    const auto own_w = [&](double w) { return GetMapping(section).ToW(ToPlace(section, rulings.Eval(w)[section])); };
    // A tenth of the resolution, turned into a share of the section's length: a resolution of
    // 0.001 on a length of 100 gives 0.000001. The maximum keeps a section of no length from
    // dividing by zero.
    const double tolerance =
        factory.GetResolution() / 10 / std::max(GetMapping(section).GetLength(), factory.GetResolution());
    laws[section] = VekLawUtilities(factory).CreateApproximateLaw(own_w, {0, 1}, tolerance, breaks);
  }
  return laws;
}

VekRef<VekFrFDevelopCoupling> CreateDevelopCoupling(std::span<const VekFrFCompositeCurveRef> sections) {
  return VekMakeRef<VekFrFDevelopCoupling>(sections);
}
