#pragma once

#include <korvex/support/support_domain.h>
#include <vek/base/status.h>
#include <vek/math/box2d.h>
#include <vek/math/plane.h>
#include <vek/mesh/base_oper.h>

/// Hears of every setting of a generator, of each run and of its result.
class KORVEX_API VekAdMfgVolSupportGeneratorObserver {
 public:
  virtual ~VekAdMfgVolSupportGeneratorObserver();

  /// Only for a mesh from which no body could be built; otherwise `OnInputBody` tells of that body.
  virtual void OnInputMesh(VekIPolyMesh* mesh) = 0;
  virtual void OnInputBody(VekPolyBody* body) = 0;
  virtual void OnPlane(const VekMathPlane* plane) = 0;
  virtual void OnComputeTopBottomSurfaces(const bool& compute) = 0;
  virtual void OnMinimumArea(double area) = 0;
  virtual void OnMinimumBox(const VekMathBox2D& box) = 0;
  /// Once the arguments and settings of a run are accepted.
  virtual void OnRun(double bottom_limit_angle, double top_limit_angle) = 0;
  /// With the caller's whole list, after the domains were appended.
  virtual void OnResult(VekListPtrVekAdMfgVolSupportDomain& domains) = 0;
  virtual void OnCreated() = 0;
  /// Once the part has been copied. A run that then refuses the part sends nothing more.
  virtual void OnRunBegin() = 0;
  virtual void OnRunEnd() = 0;
  virtual void OnDestroyed() = 0;
};

/// Finds the overhangs of a part that is to be printed, and builds a closed support volume under each, down to the
/// build plane or to the part below. The part, the plane and the observer stay the caller's and must outlive their use.
class KORVEX_API VekAdMfgVolSupportGenerator : public VekPolyBaseOper {
 public:
  ~VekAdMfgVolSupportGenerator() override;

  /// The part, as a body or as a mesh; a generator that was given both refuses to run. Triangles are neighbours when
  /// they share vertices.
  virtual void SetInput(VekPolyBody* body) = 0;
  virtual void SetInput(VekIPolyMesh* mesh) = 0;
  /// The part is built along the plane's normal. Each run reads the plane anew.
  virtual void SetPlane(const VekMathPlane* plane) = 0;
  /// Whether each domain also gets its top and bottom surfaces. Off by default.
  virtual void SetComputeTopBottomSurfaces(const bool& compute) = 0;
  /// Overhangs of a smaller projected area get no support. 0.2 by default.
  virtual void SetMinimumArea(double area) = 0;
  /// Overhangs narrower than the shorter side of the box get no support. An empty box, the default, stands for 0.1.
  virtual void SetMinimumBox(const VekMathBox2D& box) = 0;

  /// Supports the triangles whose normal is between the two angles, in radians, from straight down. Appends one domain
  /// a support, which the caller deletes, and returns kVekOk.
  ///
  /// Returns kVekFail and appends nothing for an angle outside 0 to 89.5 degrees, without a plane or exactly one kind
  /// of input, and for a part that reaches below the plane or has a coordinate that is not finite.
  virtual VekStatus Run(double bottom_limit_angle, double top_limit_angle,
                        VekListPtrVekAdMfgVolSupportDomain& domains) = 0;

  /// Replaces the observer without telling either.
  virtual void SetObserver(VekAdMfgVolSupportGeneratorObserver* observer) = 0;
  virtual VekAdMfgVolSupportGeneratorObserver* GetObserver() = 0;
};

/// The caller deletes the generator.
KORVEX_API VekAdMfgVolSupportGenerator* VekCreateSupportGenerator();
