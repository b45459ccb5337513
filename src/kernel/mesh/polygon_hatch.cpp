#include <vek/base/error.h>
#include <vek/mesh/polygon_boolean.h>
#include <vek/mesh/polygon_hatch.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <tuple>

namespace {

using Family = VekPolyHatchGenericPattern2D::Family;
using Elements = std::vector<VekPolyHatchResult2D::Element>;
using Bar = std::array<VekMathPoint2D, 2>;

// Lines, dash repeats and crossings that a whole pattern may take, which bounds the dashes that it can make.
constexpr double kMostSteps = 2e7;

void AddBars(const VekPolyPolygon2D& polygon, bool reversed, std::vector<Bar>& bars) {
  for (const std::vector<int>& boundary : polygon.GetBoundaries()) {
    for (std::size_t i = 0; i < boundary.size(); ++i) {
      Bar& bar = bars.emplace_back(
          Bar{polygon.GetVertexPosition(boundary[i]), polygon.GetVertexPosition(boundary[(i + 1) % boundary.size()])});
      if (reversed) std::swap(bar[0], bar[1]);
    }
  }
}

std::optional<Family> ReadFamily(const VekPolyHatchPattern2D& pattern, double angle, double scale) {
  Family family;
  VekMathPoint2D origin;
  pattern.GetOrigin(origin);
  pattern.GetOffset(family.offset.data());
  if (!pattern.GetDashedLinePattern(family.dashes)) family.dashes.RemoveAll();
  const VekMathVector2D first(scale * std::cos(angle), scale * std::sin(angle));
  family.angle = pattern.GetAngle() + angle;
  family.origin = VekMathPoint2D(origin.x * first + origin.y * first.Orthogonal());
  bool is_finite = std::isfinite(family.angle) && family.origin.IsFinite();
  for (double& length : family.offset) is_finite &= std::isfinite(length *= scale);
  for (double& length : family.dashes) is_finite &= std::isfinite(length *= scale);
  return is_finite ? std::optional(family) : std::nullopt;
}

// Whether places along and across the lines through `origin` keep `least_length` within the box: an origin that is too
// far from it takes their digits.
bool IsNearEnough(const VekMathPoint2D& origin, const VekMathBox2D& box, double least_length) {
  constexpr double kDigitsKept = 0.25 / std::numeric_limits<double>::epsilon();
  const double farthest = std::max({std::abs(origin.x - box.GetLow().x), std::abs(origin.x - box.GetHigh().x),
                                    std::abs(origin.y - box.GetLow().y), std::abs(origin.y - box.GetHigh().y)});
  return farthest <= kDigitsKept * least_length;
}

// Scans one family across bars that have the region on their left. Places are (s, t): along the lines and across them.
class FamilyScan {
 public:
  /// `spent` counts the steps of all the families of a pattern.
  FamilyScan(const Family& family, double least_length, std::atomic<std::int64_t>& spent)
      : family_(family),
        least_length_(least_length),
        along_(std::cos(family.angle), std::sin(family.angle)),
        spent_(spent) {
    // A family that advances to the right is the same family, with its lines numbered the other way.
    if (spacing_ < 0) std::tie(shift_, spacing_) = std::pair(-shift_, -spacing_);
    for (const double length : family.dashes) period_ += std::abs(length);
    // Shifts by whole periods change nothing; without them the phases of far lines keep their digits.
    if (period_ > 0 && std::isfinite(period_)) shift_ = std::fmod(shift_, period_);
  }

  std::optional<Elements> Run(const std::vector<Bar>& bars) {
    if (!family_.dashes.IsEmpty() && period_ == 0) return std::nullopt;
    for (const Bar& bar : bars) {
      if (!AddCrossings(Locate(bar[0]), Locate(bar[1]))) return std::nullopt;
    }
    // Entries first, so that a line through a point where the region touches itself is not broken there.
    std::ranges::sort(crossings_, {}, [](const Crossing& crossing) {
      return std::tuple(crossing.line, crossing.s, -crossing.entering);
    });
    int winding = 0;
    double entry = 0;
    for (const auto [line, s, entering] : crossings_) {
      if (winding == 0 && entering > 0) entry = s;
      winding += entering;
      if (winding == 0 && entering < 0 && !AddStretch(line, entry, s)) return std::nullopt;
    }
    return std::move(elements_);
  }

 private:
  struct Crossing {
    double line;
    double s;
    int entering;
  };

  // A vertex that rounding has moved off a line is put back, so that a border along that line is seen as such.
  VekMathPoint2D Locate(const VekMathPoint2D& point) const {
    const VekMathVector2D offset = point - family_.origin;
    const double t = along_.Cross(offset);
    const double nearest = spacing_ > 0 ? std::round(t / spacing_) * spacing_ : 0;
    return {along_.Dot(offset), std::abs(t - nearest) <= least_length_ / 1000 ? nearest : t};
  }

  bool Spend(double steps) {
    if (!(steps <= kMostSteps)) return false;
    const auto count = static_cast<std::int64_t>(steps);
    return spent_.fetch_add(count) + count <= kMostSteps;
  }

  // A bar holds its low end and not its high one, so each line crosses a loop an even number of times.
  bool AddCrossings(const VekMathPoint2D& from, const VekMathPoint2D& to) {
    const auto [low, high] = std::minmax(from.y, to.y);
    const double first = spacing_ > 0 ? std::floor(low / spacing_) : 0;
    const double count = spacing_ > 0 ? std::ceil(high / spacing_) - first + 1 : 1;
    if (!Spend(count)) return false;
    for (int i = 0; i < count; ++i) {
      const double t = (first + i) * spacing_;
      if (t >= low && t < high)
        crossings_.push_back(
            {first + i, std::lerp(from.x, to.x, (t - from.y) / (to.y - from.y)), to.y < from.y ? 1 : -1});
    }
    return true;
  }

  bool AddStretch(double line, double low, double high) {
    if (family_.dashes.IsEmpty()) {
      AddDash(line, low, high);
      return true;
    }
    const double phase = line * shift_;
    const double first = std::floor((low - phase) / period_);
    const double count = std::floor((high - phase) / period_) - first + 1;
    if (!Spend(count * family_.dashes.Size())) return false;
    for (int repeat = 0; repeat < count; ++repeat) {
      double s = phase + (first + repeat) * period_;
      for (const double length : family_.dashes) {
        if (length > 0) AddDash(line, std::max(s, low), std::min(s + length, high));
        if (length == 0 && s >= low && s <= high) elements_.push_back({0, PointAt(line, s), PointAt(line, s)});
        s += std::abs(length);
      }
    }
    return true;
  }

  void AddDash(double line, double low, double high) {
    if (high - low > least_length_) elements_.push_back({1, PointAt(line, low), PointAt(line, high)});
  }

  VekMathPoint2D PointAt(double line, double s) const {
    return family_.origin + s * along_ + line * spacing_ * along_.Orthogonal();
  }

  const Family& family_;
  double least_length_;
  VekMathVector2D along_;
  double shift_ = family_.offset[0];
  double spacing_ = family_.offset[1];
  double period_ = 0;
  std::atomic<std::int64_t>& spent_;
  std::vector<Crossing> crossings_;
  Elements elements_;
};

}  // namespace

const Family& VekPolyHatchGenericPattern2D::Current() const {
  if (End()) VekThrow<VekInputError>("PolyHatchPatternAtEnd", "the pattern has no further line family");
  return families_[current_];
}

void VekPolyHatchGenericPattern2D::GetOffset(double offset[2]) const { std::ranges::copy(Current().offset, offset); }

unsigned char VekPolyHatchGenericPattern2D::GetDashedLinePattern(VekRawColldouble& dashes) const {
  dashes = Current().dashes;
  return !dashes.IsEmpty();
}

void VekPolyHatchResultIter2D::Seek(std::size_t from) {
  current_ = from;
  while (!End() && skips_[GetDimension()]) ++current_;
}

void VekPolyHatchResultIter2D::GetDot(VekMathPoint2D& dot) const {
  if (GetDimension() == 0) dot = result_->elements[current_].start;
}

void VekPolyHatchResultIter2D::GetDash(VekMathPoint2D& start, VekMathPoint2D& end) const {
  if (GetDimension() != 1) return;
  start = result_->elements[current_].start;
  end = result_->elements[current_].end;
}

void VekPolyHatchOper2D::DefineALimitingBorderStrip(double width, const double* sag) {
  has_strip_ = true;
  inner_ = width > 0 ? VekPolyOffsetPolygon(polygon_, -width, sag ? std::optional(*sag) : std::nullopt) : std::nullopt;
}

void VekPolyHatchOper2D::UnsetLimitingBorderStrip() {
  has_strip_ = false;
  inner_.reset();
}

VekStatus VekPolyHatchOper2D::Hatch(VekPolyHatchPattern2D& pattern, double angle, double scale,
                                    std::unique_ptr<VekPolyHatchResult2D>& result) const {
  result.reset();
  if ((has_strip_ && !inner_) || !(scale > 0)) return kVekFail;
  std::vector<Family> families;
  for (pattern.Begin(); !pattern.End(); ++pattern) {
    const std::optional<Family> family = ReadFamily(pattern, angle, scale);
    if (!family) return kVekFail;
    families.push_back(*family);
  }
  if (families.empty()) return kVekOk;

  std::vector<Bar> bars;
  AddBars(polygon_, false, bars);
  if (inner_) AddBars(*inner_, true, bars);
  if (!bars.empty() && !std::ranges::all_of(families, [&](const Family& family) {
        return IsNearEnough(family.origin, polygon_.GetBoundingBox(), least_length_);
      })) {
    return kVekFail;
  }
  std::atomic<std::int64_t> spent = 0;
  std::vector<std::future<std::optional<Elements>>> scans;
  for (const Family& family : families) {
    const bool has_own_thread = is_parallel_ && scans.size() < std::thread::hardware_concurrency();
    scans.push_back(std::async(has_own_thread ? std::launch::async : std::launch::deferred,
                               [&] { return FamilyScan(family, least_length_, spent).Run(bars); }));
  }
  auto hatched = std::make_unique<VekPolyHatchResult2D>();
  for (auto& scan : scans) {
    const std::optional<Elements> elements = scan.get();
    if (!elements) return kVekFail;
    hatched->elements.insert(hatched->elements.end(), elements->begin(), elements->end());
  }
  result = std::move(hatched);
  return kVekOk;
}
