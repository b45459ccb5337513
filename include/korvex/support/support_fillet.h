#pragma once

#include <vek/math/point.h>
#include <vek/math/vector.h>
#include <vek/mesh/mesh.h>
#include <vek/topology/operator/multi_result.h>
#include <vek/topology/operator/top_operator.h>

#include <memory>
#include <string>
#include <vector>

class VekSupportPerforation;

/// Base of the support fillets: a foot of constant radius between a print support and the tray, optionally
/// perforated. It holds the shared settings and the two results, an exact solid and its triangle mesh.
///
/// Runs return 0 on success, 1 when a construction step failed and 2 for invalid input; each failed step is reported
/// on the trace stream as its name, ":\tKO". The exact result is claimed for the caller and outlives the operator.
class KORVEX_API VekSupportFillet : public VekTopOperator {
 public:
  VEK_META_CLASS(VekSupportFillet, VekTopOperator);

  ~VekSupportFillet() override;

  /// The exact result, claimed for the caller; null before a successful run.
  VekBody* GetResult() override;
  VekBody* GetExactResult() { return GetResult(); }
  /// The mesh of the exact result; the operator keeps its own reference.
  VekIPolyMesh* GetMeshResult() const { return mesh_result_.Get(); }

  void SetFilletRadius(double radius);
  /// The chordal tolerance of the output mesh; 0 leaves it to the tessellator (a thousandth of the body's size).
  void SetOutpuMeshSAG(double sag);
  /// The wall thickness of a hollow support, measured horizontally; 0 makes it solid.
  void SetThickness(double thickness);
  /// Holes every `step` along the foot's contour.
  void SetCurvilinearPerfo(double step);
  /// Rows of holes along a horizontal axis, `step` apart.
  void SetOneAxisPerfo(const VekMathVector& axis, double step);
  void SetTwoAxisPerfo(const VekMathVector& axis1, const VekMathVector& axis2, double step1, double step2);
  /// Through the whole support when `throughAll` is set, else to `depth` from the foot.
  void SetPerforationDepth(unsigned char throughAll, double depth);
  /// A planar profile drawn in the XZ plane about the origin; its Y axis becomes the direction of the hole.
  void SetPerforationProfile(VekBody* profile);
  /// A point that one row of holes, or the sequence along the contour, passes through.
  void SetPerforationStart(const VekMathPoint& start);

  double GetFilletRadius() const { return fillet_radius_; }
  double GetOutputMeshSAG() const { return sag_; }
  double GetThickness() const { return thickness_; }

  void Dump(VekNoxOutput& output) override;
  void WriteInput(VekNoxStream& stream) override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;

  /// Reads the perforation block of a stream into the setters of a new operator.
  static void ReadPerforationBlock(VekNoxStream& stream, VekSupportFillet& target);

  /// The pattern codes of the recording.
  enum Pattern : short { kOneAxis = 0, kTwoAxis = 1, kCurvilinear = 2, kNoPattern = -1 };

 protected:
  VekSupportFillet(VekGeoFactory* factory, VekSoftwareConfiguration* configuration);

  /// Runs the perforation engine on the current results.
  int ApplyPerforations();
  /// Rebuilds the mesh result from the exact result.
  int TesselateBody();
  /// Reports a failed step on the trace stream.
  static void StepStatus(const std::string& step, int status);
  /// Debug save of bodies to a model file named after "Output_" and the name, when that save is switched on. Null
  /// bodies are skipped.
  static void ExportNNox(const std::vector<const VekBody*>& bodies, const std::string& name);
  static void ExportNNox(const VekBody* body, const std::string& name);
  /// Writes a mesh as a Wavefront OBJ file; what goes wrong is traced, never thrown.
  static void ExportObj(const VekIPolyMesh* mesh, const std::string& path);
  /// Prints a setter's replay line, the text followed by "); //", when the replay trace is on.
  void TraceLine(const std::string& text) const;
  /// The replay trace text, as the environment gave it when the operator was made; empty when the trace is off.
  const std::string& ReplayTrace() const { return replay_trace_; }
  VekSupportPerforation* GetPerforation() const { return perforation_.get(); }
  /// Replaces the exact result; the old one goes with the run.
  void SetExactResult(VekBody* body) { exact_result_ = body; }
  VekBody* PeekExactResult() const { return exact_result_.Get(); }
  void ClearMesh() {
    mesh_result_ = nullptr;
    tessellated_ = nullptr;
  }

  /// The perforation block that ends every support fillet's stream.
  void WritePerforationBlock(VekNoxStream& stream) const;

  VekRef<VekBody> tray_body_;
  VekRef<VekFace> tray_face_;
  VekRef<VekBody> support_body_;
  VekRef<VekBody> inner_body_;
  double fillet_radius_ = 0;
  double sag_ = 0;
  double thickness_ = 0;
  VekBody* perforation_profile_ = nullptr;
  double first_step_ = 0;
  double second_step_ = 0;
  double depth_ = 10;
  VekMathPoint start_;
  VekMathVector first_axis_{1, 0, 0};
  VekMathVector second_axis_{0, 1, 0};
  short pattern_ = kNoPattern;
  bool through_all_ = false;

 private:
  VekSupportPerforation* Engine();

  std::string replay_trace_;
  VekRef<VekBody> exact_result_;
  VekRef<VekIPolyMesh> mesh_result_;
  VekRef<VekBody> tessellated_;  // the body that the mesh result was made of
  double tessellated_sag_ = 0;
  std::unique_ptr<VekSupportPerforation> perforation_;
};

/// A truncated cone (or a cylinder) standing on the tray z = B.z with a fillet foot, on any axis, leaning included.
class KORVEX_API VekConeSupportFillet : public VekSupportFillet {
 public:
  VEK_META_CLASS(VekConeSupportFillet, VekSupportFillet);

  /// `angle` is between the cone's side and its base plane, in ]0, PI/2]; PI/2 gives a cylinder.
  void SetTopConeDefinition(const VekMathPoint& top, const VekMathPoint& bottom, const double& angle,
                            const double& radius);
  VekMathPoint GetTopCenter() const { return top_; }
  VekMathPoint GetBottomCenter() const { return bottom_; }
  VekMathVector GetTopBottomVector() const { return top_ - bottom_; }
  double GetInnerAngle() const { return angle_; }
  double GetTopRadius() const { return radius_; }

  const VekString* GetOperatorId() const override;
  void Dump(VekNoxOutput& output) override;
  void WriteInput(VekNoxStream& stream) override;

 protected:
  using VekSupportFillet::VekSupportFillet;

  VekMathPoint top_;
  VekMathPoint bottom_;
  double angle_ = 0;
  double radius_ = 0;
};

/// Null without a factory. The caller deletes the operator.
KORVEX_API VekConeSupportFillet* VekCreateConeSupportFillet(VekGeoFactory* factory,
                                                            VekSoftwareConfiguration* configuration);

/// Many supports with common settings; one exact body and one mesh per support, read while iterating the results.
class KORVEX_API VekMultiSupportFillet : public VekTopMultiResult {
 public:
  VEK_META_CLASS(VekMultiSupportFillet, VekTopMultiResult);

  ~VekMultiSupportFillet() override;

  void SetFilletRadius(double radius) { fillet_radius_ = radius; }
  void SetOutpuMeshSAG(double sag) { sag_ = sag; }
  void SetThickness(double thickness) { thickness_ = thickness; }
  void SetCurvilinearPerfo(double step);
  void SetOneAxisPerfo(const VekMathVector& axis, double step);
  void SetTwoAxisPerfo(const VekMathVector& axis1, const VekMathVector& axis2, double step1, double step2);
  void SetPerforationDepth(unsigned char throughAll, double depth);
  void SetPerforationProfile(VekBody* profile) { profile_ = profile; }
  void SetPerforationStart(const VekMathPoint& start) { start_ = start; }

  int GetNbOfSupports() const { return count_; }
  /// The exact body of the current result (see `VekTopMultiResult::GetNumCur`); null outside the results.
  VekBody* GetExactResult() const;
  VekIPolyMesh* GetMeshResult() const;

  void Dump(VekNoxOutput& output) override;

  /// The pattern codes of this class.
  enum Pattern : int { kCurvilinear = 0, kOneAxis = 1, kTwoAxis = 2, kNoPattern = -1 };

 protected:
  VekMultiSupportFillet(VekGeoFactory* factory, VekSoftwareConfiguration* configuration);

  int count_ = 0;
  double sag_ = 0;
  double fillet_radius_ = 0;
  double thickness_ = 0;
  std::vector<VekRef<VekIPolyMesh>> meshes_;
  std::vector<VekRef<VekBody>> exact_results_;
  VekSoftwareConfiguration* configuration_;
  VekBody* profile_ = nullptr;
  double curvilinear_step_ = 1.0;
  VekMathVector first_axis_{0, 1, 0};
  VekMathVector second_axis_{1, 0, 0};
  double first_step_ = 1.0;
  double second_step_ = 1.0;
  VekMathPoint start_;
  bool through_all_ = false;
  double depth_ = 10.0;
  int pattern_ = kNoPattern;
};

/// One cone support fillet per cone of a list.
class KORVEX_API VekMultiConeSupportFillet : public VekMultiSupportFillet {
 public:
  VEK_META_CLASS(VekMultiConeSupportFillet, VekMultiSupportFillet);

  /// Replaces the list of cones; the arrays hold `count` entries each.
  virtual void SetTopConesList(int count, const VekMathPoint* tops, const VekMathPoint* bottoms, const double* angles,
                               const double* radii) = 0;

  const VekString* GetOperatorId() const override;
  void Dump(VekNoxOutput& output) override;
  void WriteInput(VekNoxStream& stream) override;
  VekRef<VekExtNoxReplay> IsRecordable(short& level, short& version) override;

 protected:
  using VekMultiSupportFillet::VekMultiSupportFillet;

  std::vector<VekMathPoint> tops_;
  std::vector<VekMathPoint> bottoms_;
  std::vector<double> angles_;
  std::vector<double> radii_;
};

/// Null without a factory. The caller deletes the operator, which takes the exact results with it.
KORVEX_API VekMultiConeSupportFillet* VekCreateMultiConeSupportFillet(VekGeoFactory* factory,
                                                                      VekSoftwareConfiguration* configuration);

/// One closed mesh of a support volume whose side walls end on the tray in a fillet foot. The volume is given by its
/// top and bottom meshes, both facing down (away from the matter at the bottom, into it at the top: the top is
/// turned over by the run, on a copy), and by closed loops along which the walls run, each as a top and a bottom
/// polyline point for point: one outer loop, counter-clockwise seen from above, and any number of inner loops.
///
/// The volume-support generator's top surfaces face up: turn them over before handing them here.
class KORVEX_API VekVolumeSupportFillet : public VekSupportFillet {
 public:
  VEK_META_CLASS(VekVolumeSupportFillet, VekSupportFillet);

  /// Replaces loop 0, whose fillet parameters go back to 0; or makes it.
  virtual void SetOuterLoop(int n, const VekMathPoint* top, const VekMathPoint* bottom) = 0;
  /// Returns the index of the new loop.
  virtual int AddInnerLoop(int n, const VekMathPoint* top, const VekMathPoint* bottom) = 0;
  /// An index that names no loop is reported on the trace stream and changes nothing.
  virtual void SetInnerFilletParam(int index, double radius, double height) = 0;
  /// `radius` is how far the foot reaches out on the tray, `height` how high it climbs the wall.
  virtual void SetOuterFilletParam(double radius, double height) = 0;
  virtual void SetTopBottomMesh(VekIPolyMesh* top, VekIPolyMesh* bottom) = 0;
  /// The number of loops whose fillet rings hold a flawed quad.
  virtual int CheckLoopFillets() = 0;

  const VekString* GetOperatorId() const override;

 protected:
  using VekSupportFillet::VekSupportFillet;
};

/// Null without a factory. The caller deletes the operator.
KORVEX_API VekVolumeSupportFillet* VekCreateVolumeSupportFillet(VekGeoFactory* factory,
                                                                VekSoftwareConfiguration* configuration);
