/*
 * Holds the settings of a support fillet, cuts perforations into its exact body and meshes the
 * outcome. Each perforation setter hands its value to a VekSupportPerforation engine, made on
 * first use, and keeps it here as well; the block written for recording comes from these copies.
 * ApplyPerforations passes sag and body to the engine, takes the perforated body over as
 * exact_result_ and calls TesselateBody, which fills mesh_result_. With the replay trace on, the
 * setters also print themselves as calls.
 */
#include <korvex/services/korvex_factory.h>
#include <korvex/support/support_fillet.h>
#include <vek/base/output.h>
#include <vek/base/stream.h>
#include <vek/geometry/factory.h>
#include <vek/math/constants.h>
#include <vek/mesh/mesh_files.h>
#include <vek/modeling/tessellation/tess_body.h>
#include <vek/occt/debug_save.h>

#include <cstdlib>

#include "support/fillet/fillet_switches.h"
#include "support/fillet/fillet_text.h"
#include "support/fillet/support_perforation.h"

namespace {}  // namespace

// The text arrives with its parenthesis still open, and the closing part is added here, so a
// caller passes the call up to its last argument.
void VekSupportFillet::TraceLine(const std::string& text) const {
  if (!replay_trace_.empty()) VekNoxOutput::GetOut() << text << "); //\n";
}

VekSupportFillet::VekSupportFillet(VekGeoFactory* factory, VekSoftwareConfiguration* configuration)
    : VekTopOperator(factory, nullptr), replay_trace_(VekSupportFilletSwitches::Get().replay_trace) {
  if (configuration) SetSoftwareConfiguration(configuration);
}

// Defaulted here, where VekSupportPerforation is a complete type, as deleting the engine requires.
VekSupportFillet::~VekSupportFillet() = default;

VekBody* VekSupportFillet::GetResult() { return VekTopOperator::GetResult(); }

// Creates the engine on first use, with the software configuration set at that moment.
// ApplyPerforations takes a null perforation_ to mean that no perforation was set up, so a call
// made just to look at the engine would change that answer.
VekSupportPerforation* VekSupportFillet::Engine() {
  if (!perforation_) perforation_ = std::make_unique<VekSupportPerforation>(Factory(), GetSoftwareConfiguration());
  return perforation_.get();
}

void VekSupportFillet::SetFilletRadius(double radius) {
  TraceLine(VekText("VekSupportFillet::SetFilletRadius(", radius));
  fillet_radius_ = radius;
}

// The engine learns of the sag only in ApplyPerforations. A new value also makes TesselateBody
// mesh the same body again.
void VekSupportFillet::SetOutpuMeshSAG(double sag) {
  TraceLine(VekText("VekSupportFillet::SetOutpuMeshSAG(", sag));
  sag_ = sag;
}

void VekSupportFillet::SetThickness(double thickness) {
  TraceLine(VekText("VekSupportFillet::SetThickness(", thickness));
  thickness_ = thickness;
}

void VekSupportFillet::SetCurvilinearPerfo(double step) {
  TraceLine(VekText("VekSupportFillet::SetCurvilinearPerfo( ", step));
  Engine()->SetCurvilinearPerfo(step);
  first_step_ = step;
  pattern_ = kCurvilinear;
}

void VekSupportFillet::SetOneAxisPerfo(const VekMathVector& axis, double step) {
  TraceLine(VekText("VekSupportFillet::SetOneAxisPerfo( ", axis, ", ", step));
  Engine()->SetOneAxisPerfo(axis, step);
  first_axis_ = axis;
  first_step_ = step;
  pattern_ = kOneAxis;
}

void VekSupportFillet::SetTwoAxisPerfo(const VekMathVector& axis1, const VekMathVector& axis2, double step1,
                                       double step2) {
  TraceLine(VekText("VekSupportFillet::SetTwoAxisPerfo(", axis1, ",", axis2, ",", step1, ",", step2));
  Engine()->SetTwoAxisPerfo(axis1, axis2, step1, step2);
  first_axis_ = axis1;
  second_axis_ = axis2;
  first_step_ = step1;
  second_step_ = step2;
  pattern_ = kTwoAxis;
}

// A nonzero throughAll selects the through mode, and the engine is then not given the depth. The
// depth is still kept here, so it is written along with the flag.
void VekSupportFillet::SetPerforationDepth(unsigned char throughAll, double depth) {
  TraceLine(VekText("VekSupportFillet::SetPerforationDepth(", throughAll ? "true" : "false", ",", depth));
  if (throughAll)
    Engine()->SetThroughAll();
  else
    Engine()->SetDepth(depth);
  through_all_ = throughAll != 0;
  depth_ = depth;
}

// The engine holds the profile by raw pointer, so the body has to stay alive for as long as runs
// use it. The trace can name a body only by its tag, which is why the body itself goes to the
// debug save.
void VekSupportFillet::SetPerforationProfile(VekBody* profile) {
  if (!replay_trace_.empty() && profile) {
    if (const auto debug = VekCX_NNox::GetDebug("SupportFillet_Perforation_Profile")) debug->Save({profile});
    VekNoxOutput::GetOut() << "// Requires set VekCX_NNox=1\n"
                           << VekText(
                                  "VekSupportFillet::SetPerforationProfile(SupportFillet_Perforation_Profile "
                                  "<Body tag:",
                                  static_cast<long long>(profile->GetPersistentTag()), "> ); //\n");
  }
  Engine()->SetProfile(profile);
  perforation_profile_ = profile;
}

void VekSupportFillet::SetPerforationStart(const VekMathPoint& start) {
  TraceLine(VekText("VekSupportFillet::SetPerforationStart(", start));
  Engine()->SetStart(start);
  start_ = start;
}

// Returns 0 when nothing was set up or when the holes were cut and meshed, and the engine's own
// status when its run failed. A missing result or a failed tessellation gives 1, which is also the
// value of kNoSupport; the printed message tells them apart.
int VekSupportFillet::ApplyPerforations() {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  if (!perforation_) {
    out << "No perforations settings were made. \n";
    return 0;
  }
  out << "Begin Perforations. \n";
  perforation_->SetSag(sag_);
  if (exact_result_)
    perforation_->SetExactSupport(exact_result_.Get());
  else
    perforation_->SetMeshSupport(mesh_result_);
  const int run = perforation_->Run();
  int status = run;
  if (run == 0) {
    if (VekBody* perforated = perforation_->GetExactResult()) {
      // The perforated body replaces the input before meshing, so the mesh shows the holes. A
      // failed run leaves exact_result_ untouched.
      exact_result_ = perforated;
      status = TesselateBody();
    } else {
      out << "Failed to fetch Perforation Exact Result";
      status = 1;
    }
  } else {
    out << "Failed Perforation.";
  }
  out << "End Perforations.";
  return status;
}

// Without an exact body the outcome is an empty mesh and status 0; a failed tessellation gives a
// null mesh and status 1.
int VekSupportFillet::TesselateBody() {
  // The mesh of this very body at this sag is already there: perforating tessellates before the last step does.
  if (mesh_result_ && exact_result_ && tessellated_ == exact_result_ && tessellated_sag_ == sag_) return 0;
  mesh_result_ = VekPolyMeshImpl::New();
  // Cleared before the attempt, so that a failure below cannot leave the old body marked as
  // meshed.
  tessellated_ = nullptr;
  if (!exact_result_) return 0;
  VekNoxTessellateParam param;
  param.sag = sag_ > 0 ? sag_ : 0;  // 0 lets the tessellator choose from the body's size
  param.angle = VekPI / 4;
  VekRef<VekIPolyMesh> mesh;
  const VekRef<VekError> error = VekCatch([&] { mesh = VekNoxCreateTessBody(*exact_result_, param).GetMesh(); });
  if (error || !mesh) {
    VekNoxOutput::GetOut() << "Tesselation failed with VekTessDiagnostic:" << (error ? error->GetMessage() : "")
                           << "\n";
    mesh_result_ = nullptr;  // A failed run leaves no mesh, not an empty one.
    return 1;
  }
  mesh_result_ = mesh;
  // Body and sag together are the key for the early return, recorded only after success: one body
  // at sag 0.1 and then at 0.05 is meshed twice.
  tessellated_ = exact_result_;
  tessellated_sag_ = sag_;
  return 0;
}

void VekSupportFillet::StepStatus(const std::string& step, int status) {
  if (status != 0) VekNoxOutput::GetOut() << step << ":\tKO\n";
}

// The saves_models switch governs the message alone; the save depends on there being a debug
// object for the name.
void VekSupportFillet::ExportNNox(const std::vector<const VekBody*>& bodies, const std::string& name) {
  const std::string file_name = "Output_" + name;
  if (VekSupportFilletSwitches::Get().saves_models) {
    VekNoxOutput::GetOut() << "VekSupportFillet::ExportNNox " << static_cast<int>(bodies.size()) << " bodies to "
                           << file_name << ".NNox.\n";
  }
  if (const auto debug = VekCX_NNox::GetDebug(file_name)) debug->Save(bodies);
}

void VekSupportFillet::ExportNNox(const VekBody* body, const std::string& name) {
  ExportNNox(std::vector<const VekBody*>{body}, name);
}

// Problems are only printed: neither a null mesh nor a failed write is reported back to the
// caller.
void VekSupportFillet::ExportObj(const VekIPolyMesh* mesh, const std::string& path) {
  VekNoxOutput& out = VekNoxOutput::GetOut();
  out << "Export " << path << "\n";
  if (!mesh) {
    out << "Failed to export Mesh\n";
    return;
  }
  const VekRef<VekError> error = VekCatch([&] { VekPolyFileOBJ::Write(path, *mesh); });
  if (error)
    out << "Export Failed\n";
  else
    out << "Succesfully exported mesh " << path << "\n";
}

void VekSupportFillet::Dump(VekNoxOutput& output) {
  VekTopOperator::Dump(output);
  output << "Dump in VekSupportFillet.\n";
  if (support_body_) {
    const VekMathBox box = support_body_->GetBoundingBox();
    output << "Support body to fillet :\n" << box.GetLow() << " " << box.GetHigh() << "\n";
  }
  if (tray_body_) {
    const VekMathBox box = tray_body_->GetBoundingBox();
    output << "Support tray body :\n" << box.GetLow() << " " << box.GetHigh() << "\n";
  }
  output << "Support Fillet SAG: " << sag_ << "\n"
         << "Support Fillet Radius: " << fillet_radius_ << "\n";
  if (mesh_result_) {
    output << "[SupportFilletRef]  : Vertices " << mesh_result_->GetNbVertices()
           << ". Triangles : " << mesh_result_->GetNbTriangles() << ".\n";
    const VekMathBox box = mesh_result_->GetBoundingBox();
    if (!box.IsEmpty()) {
      output << "[SupportFilletRef] Center : " << box.GetCenter() << "\n"
             << "[SupportFilletRef] HighLimit : " << box.GetHigh() << "\n"
             << "[SupportFilletRef] Low : " << box.GetLow() << "\n";
    }
  } else {
    output << "No Mesh result found.\n";
  }
}

// Fixed layout of twelve doubles (two steps, the depth, three for the start, six for the axes) and
// two shorts. Values the pattern does not use are written too, so ReadPerforationBlock can read
// the same sequence for each pattern.
void VekSupportFillet::WritePerforationBlock(VekNoxStream& stream) const {
  stream.WriteDouble(first_step_);
  stream.WriteDouble(second_step_);
  stream.WriteDouble(depth_);
  for (const double value : {start_.x, start_.y, start_.z}) stream.WriteDouble(value);
  for (const VekMathVector& axis : {first_axis_, second_axis_}) {
    for (const double value : {axis.x, axis.y, axis.z}) stream.WriteDouble(value);
  }
  stream.WriteShort(pattern_);
  stream.WriteShort(through_all_ ? 1 : 0);
}

// Reads the whole block before touching the target, then applies it through the setters, so that
// engine and kept copies agree. A pattern code that matches none of the three leaves the pattern
// alone, but depth and start are still applied and create the engine.
void VekSupportFillet::ReadPerforationBlock(VekNoxStream& stream, VekSupportFillet& target) {
  const auto read_point = [&] {
    // Separate initializers run from left to right; three reads inside one argument list would
    // have no fixed order and could swap coordinates.
    const double x = stream.ReadFinite(), y = stream.ReadFinite(), z = stream.ReadFinite();
    return VekMathPoint(x, y, z);
  };
  const double first_step = stream.ReadFinite();
  const double second_step = stream.ReadFinite();
  const double depth = stream.ReadFinite();
  const VekMathPoint start = read_point();
  const VekMathVector first_axis = read_point().AsVector();
  const VekMathVector second_axis = read_point().AsVector();
  const short pattern = stream.ReadShort();
  const short through_all = stream.ReadShort();
  if (pattern == kOneAxis) target.SetOneAxisPerfo(first_axis, first_step);
  if (pattern == kTwoAxis) target.SetTwoAxisPerfo(first_axis, second_axis, first_step, second_step);
  if (pattern == kCurvilinear) target.SetCurvilinearPerfo(first_step);
  target.SetPerforationDepth(through_all != 0, depth);
  target.SetPerforationStart(start);
}

// The base operator's data comes first, then version, sag, radius and perforation block. This
// order is part of the recorded format.
void VekSupportFillet::WriteInput(VekNoxStream& stream) {
  VekTopOperator::WriteInput(stream);
  stream.OpenWriteStreamHeader();
  stream.WriteShort(1, "iVersion");
  stream.WriteDouble(sag_);
  stream.WriteDouble(fillet_radius_);
  WritePerforationBlock(stream);
  stream.CloseWriteStreamHeader();
}

VekRef<VekExtNoxReplay> VekSupportFillet::IsRecordable(short& level, short& version) {
  level = 1;
  version = 1;
  return VekMakeRef<VekKorvexFactory>();
}
