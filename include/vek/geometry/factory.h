#pragma once

#include <vek/base/orientation.h>
#include <vek/geometry/geometry.h>
#include <vek/geometry/parameters.h>
#include <vek/math/fwd.h>
#include <vek/math/tolerance.h>

#include <memory>
#include <span>
#include <utility>
#include <vector>

enum class VekResolutionKind { kLength = 0, kAngle = 1, kCurvature = 2 };

enum class VekRemoveMode {
  kAlone,
  kWithDependants,  ///< also drops the claims on what only this object used
};

/// The container of curves, surfaces, points, laws, cells, domains and bodies. It gives each a tag and keeps the
/// caller's claims (see docs/architecture.md). Destroying it closes it: all claims are dropped, and objects that are
/// still held live on without a container.
///
/// Every Create function returns a claimed object, never null. Invalid input is a kernel error that leaves the factory
/// as it was. Angles are radians.
class VEK_API VekGeoFactory {
 public:
  /// A factory whose length resolution is 0.001 x `scale`.
  explicit VekGeoFactory(double scale = 1);
  VekGeoFactory(const VekGeoFactory&) = delete;
  VekGeoFactory& operator=(const VekGeoFactory&) = delete;
  ~VekGeoFactory();

  const VekTolerance& GetTolerance() const { return tolerance_; }
  double GetScale() const;
  double GetResolution(VekResolutionKind kind = VekResolutionKind::kLength) const;
  /// Whether the factory serves a modeller whose surfaces must be continuous to C1, offsets included: an operator
  /// that offsets a surface whose curvature may jump then approximates the offset. Off by default.
  void SetC1Modeler(bool on) { c1_modeler_ = on; }
  bool IsC1Modeler() const { return c1_modeler_; }

  // Contents.

  /// The living object with that tag, or null.
  VekGeometry* GetObjectFromTag(VekTag tag) const;
  std::size_t GetObjectCount() const;
  /// The tag that the next object will get: no object has it, or a higher one.
  VekTag GetNextTag() const { return next_tag_; }
  /// The living objects of a class, in the order of their tags.
  std::vector<VekGeometry*> GetObjects(VekGeometricType type = VekGeometricType::kGeometry) const;

  /// Takes the caller's claim, for the innermost scope. An object that is claimed already stays as it is.
  template <class T>
  T* Claim(T* object) {
    if (object) ClaimFor(*object, *innermost_);
    return object;
  }
  /// Drops the caller's claim: the object goes when nothing else holds it. Null is allowed.
  void Remove(const VekGeometry* object, VekRemoveMode mode = VekRemoveMode::kAlone);

  /// Constructs `T(factory, arguments...)`, registers it and claims it. This is how every class is made.
  template <class T, class... Arguments>
  T* Make(Arguments&&... arguments) {
    const VekRef<T> object(new T(*this, std::forward<Arguments>(arguments)...));
    Register(*object);
    return object.Get();
  }

  // Points.

  VekCartesianPoint* CreateCartesianPoint(const VekMathPoint& point);
  VekPointOnSurface* CreatePointOnSurface(VekSurface& surface, const VekSurParam& param);
  VekPointOnEdgeCurve* CreatePointOnEdgeCurve(VekEdgeCurve& curve, VekCrvParam param);
  /// A macro point that holds `first`, or nothing yet.
  VekMacroPoint* CreateMacroPoint(VekPoint* first = nullptr);

  // Curves.

  /// The segment from `start`, at parameter 0, to `end`, at their distance.
  VekLine* CreateLine(const VekMathPoint& start, const VekMathPoint& end);
  /// A line with parameter 0 at `origin`, long enough to cross any plane's own limits.
  VekLine* CreateLine(const VekMathPoint& origin, const VekMathVector& direction);
  /// A circle round the origin of `plane`; angles run from its first direction to its second.
  VekCircle* CreateCircle(const VekMathPlane& plane, double radius);
  VekCircle* CreateCircle(const VekMathPlane& plane, double radius, double start_angle, double end_angle);
  /// The arc that starts at `start`, passes through `middle` and ends at `end`.
  VekCircle* CreateArc(const VekMathPoint& start, const VekMathPoint& middle, const VekMathPoint& end);
  /// An ellipse with its half axes along the two directions of `plane`.
  VekEllipse* CreateEllipse(const VekMathPlane& plane, double first_radius, double second_radius);
  /// The branch (a cosh x, b sinh x) of a hyperbola in `plane`, for x in `range`.
  VekHyperbola* CreateHyperbola(const VekMathPlane& plane, double a, double b, const VekCrvLimits& range);
  /// The parabola (t^2 / (4 focal_length), t) in `plane`, for t in `limits`.
  VekParabola* CreateParabola(const VekMathPlane& plane, double focal_length, const VekCrvLimits& limits);
  /// The knots are the parameters; see VekWithLengthLikeKnots.
  VekNurbsCurve* CreateNurbsCurve(const VekNurbsCurveData& data);
  /// The curve of `surface` on which the parameter `constant` has `value`. Its parameter and limits are those of the
  /// other direction. It is a line, a circle or a NURBS curve where one is exact, and a p-line otherwise.
  VekCurve* CreateIsoCurve(VekSurface& surface, VekSurDirection constant, double value);

  // P-curves.

  /// The segment from `start`, at parameter 0, to `end`, at their distance in the parameter plane.
  VekPLine* CreatePLine(VekSurface& surface, const VekSurParam& start, const VekSurParam& end);
  /// The p-line origin + t x velocity.
  VekPLine* CreatePLine(VekSurface& surface, const VekSurParam& origin, const VekSurParam& velocity,
                        const VekCrvLimits& limits);
  /// The p-line on which `constant` has `value`, with the parameter and the limits of the other direction. It may be a
  /// pole of the surface.
  VekPLine* CreateIsoPLine(VekSurface& surface, VekSurDirection constant, double value);
  /// Angles run from the u direction to the v direction.
  VekPCircle* CreatePCircle(VekSurface& surface, const VekSurParam& center, double radius);
  VekPCircle* CreatePCircle(VekSurface& surface, const VekSurParam& center, double radius, double start_angle,
                            double end_angle);
  /// An ellipse whose first half axis is turned by `rotation` from the u direction.
  VekPEllipse* CreatePEllipse(VekSurface& surface, const VekSurParam& center, double first_radius, double second_radius,
                              double rotation = 0);
  VekPNurbs* CreatePNurbs(VekSurface& surface, const VekPNurbsData& data);

  // Edge curves. Each has the parameter and the limits of its first curve.

  VekSimCurve* CreateSimCurve(VekCurve& curve);
  /// The curve along which two surfaces meet; `map` leads from the parameter of `first` to that of `second`.
  VekIntCurve* CreateIntCurve(VekPCurve& first, VekPCurve& second, const VekParamMap& map, double gap);
  /// A merged curve of one curve, to which others can be added.
  VekMergedCurve* CreateMergedCurve(VekCurve& curve);
  /// Declares curves to be one. The first curve of each table is in an earlier table, or starts the list.
  VekMergedCurve* CreateMergedCurve(std::span<const VekSetOfPointsMapX> tables);
  VekMergedCurve* CreateMergedCurve(const VekSetOfPointsMapX& table);

  // Surfaces. Those that turn round an axis turn round the third direction of their frame, from its first direction.

  /// A plane whose limits are a large square.
  VekPlane* CreatePlane(const VekMathPlane& plane);
  VekPlane* CreatePlane(const VekMathPlane& plane, const VekSurLimits& limits);
  VekCylinder* CreateCylinder(const VekMathAxis& frame, double radius, const VekCrvLimits& heights);
  /// A cone that has `radius` (possibly 0) in the plane of the frame and, for a positive `half_angle`, widens along the
  /// third direction. `ruling_lengths` are measured from that plane and must not pass the apex.
  VekCone* CreateCone(const VekMathAxis& frame, double radius, double half_angle, const VekCrvLimits& ruling_lengths);
  VekSphere* CreateSphere(const VekMathAxis& frame, double radius);
  VekTorus* CreateTorus(const VekMathAxis& frame, double major_radius, double minor_radius);
  /// profile(u) + v x the unit vector of `direction`, for v in `lengths`.
  VekTabulatedCylinder* CreateTabulatedCylinder(VekCurve& profile, const VekMathVector& direction,
                                                const VekCrvLimits& lengths);
  /// profile(u) turned right-handedly about an axis by the angle v / scale, for the angles in `angles`.
  VekRevolutionSurface* CreateRevolutionSurface(VekCurve& profile, const VekMathPoint& origin,
                                                const VekMathVector& axis, const VekCrvLimits& angles);
  /// basis(u, v) + offset x normal(u, v), always as an offset surface.
  VekOffsetSurface* CreateOffsetSurface(VekSurface& basis, double offset);
  /// The same points at the same parameters, but a plane, cylinder, cone, sphere or torus keeps its kind.
  VekSurface* CreateParallelSurface(VekSurface& basis, double offset);
  VekNurbsSurface* CreateNurbsSurface(const VekNurbsSurfaceData& data);

  // Laws. VekLawUtilities makes more.

  VekConstantLaw* CreateConstantLaw(double low, double high, double value);
  VekLinearLaw* CreateLinearLaw(double low, double low_value, double high, double high_value);
  VekSTypeLaw* CreateSTypeLaw(double low, double low_value, bool low_is_flat, double high, double high_value,
                              bool high_is_flat);
  VekSplineLaw* CreateSplineLaw(std::span<const double> params, std::span<const double> values);
  /// laws[i] is stretched from bounds[i] to bounds[i + 1].
  VekCompositeLaw* CreateCompositeLaw(std::span<const double> bounds, std::span<VekLaw* const> laws);

 private:
  friend class VekFactoryScope;
  friend class VekGeometry;
  friend class VekObjectReader;
  struct Registry;

  /// The tag that the next object of a class is to get, while a stream is read.
  struct ImposedTag {
    VekGeometricType type = VekGeometricType::kGeometry;
    VekTag tag = 0;
  };

  void Register(VekGeometry& object);
  void Unregister(const VekGeometry& object) noexcept;
  void ClaimFor(const VekGeometry& object, VekFactoryScope& scope);
  void RemoveWithDependants(const VekGeometry& object);

  VekTolerance tolerance_;
  bool c1_modeler_ = false;
  std::unique_ptr<Registry> registry_;
  VekTag next_tag_ = 1;
  ImposedTag imposed_;
  VekFactoryScope* innermost_ = nullptr;
  std::unique_ptr<VekFactoryScope> outermost_;
};

/// Whether the factory serves a C1 modeller; false without a factory.
inline bool VekNoxC1ModelerIsActive(const VekGeoFactory* factory) { return factory && factory->IsC1Modeler(); }

/// Drops, when it ends, every claim that was taken while it was the factory's innermost scope.
class VEK_API VekFactoryScope {
 public:
  explicit VekFactoryScope(VekGeoFactory& factory);
  VekFactoryScope(const VekFactoryScope&) = delete;
  VekFactoryScope& operator=(const VekFactoryScope&) = delete;
  ~VekFactoryScope();

  /// Claims `object` for the scope around this one, unless a scope further out has claimed it. Null is allowed.
  template <class T>
  T* Keep(T* object) {
    if (object) KeepClaim(*object);
    return object;
  }
  template <class T>
  T* Keep(const VekRef<T>& object) {
    return Keep(object.Get());
  }

 private:
  friend class VekGeoFactory;

  void KeepClaim(const VekGeometry& object);
  void DropClaims() noexcept;

  VekGeoFactory* factory_;  // null once the factory is closed
  VekFactoryScope* outer_;
  std::uint32_t depth_;
  const VekGeometry* last_claim_ = nullptr;
};
