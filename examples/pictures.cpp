// Draws the models that korvex-demo writes as small SVG pictures for the pages: the visible outline that the
// silhouette computes along one fixed view, projected on a plane across it. Wires are drawn as they are, and meshes
// by the outline of their shadow on that plane.

#include <korvex/silhouette.h>
#include <vek/modeling/hidden_line/poly_silhouette.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: korvex-pictures MODELS PICTURES\n"
    "Draws each .step and .stl file of MODELS, as korvex-demo writes them, into PICTURES as an SVG picture.\n";

// The view: from the front, a little from the right and from above, with z up on the picture.
const VekMathVector kView = VekMathVector(-1, 1.6, -1.8).Normalized();
constexpr double kSize = 240;  // the picture's larger side, in pixels
constexpr int kSamplesPerEdge = 64;

using Polyline = std::vector<VekMathPoint2D>;

/// Coordinates across the view: right and up on the picture.
struct Screen {
  VekMathVector right = VekMathVector(0, 0, 1).Cross(-kView).Normalized();
  VekMathVector up = (-kView).Cross(right).Normalized();
  VekMathPoint2D Project(const VekMathPoint& point) const {
    const VekMathVector v = point.AsVector();
    return {v.Dot(right), v.Dot(up)};
  }
};

/// The edges of a body as polylines on the screen.
std::vector<Polyline> Draw(const VekBody& body, const Screen& screen) {
  std::vector<Polyline> lines;
  for (const VekEdge* edge : body.GetEdges()) {
    const VekCrvParam start = edge->GetStartParam(), end = edge->GetEndParam();
    Polyline line;
    for (int i = 0; i <= kSamplesPerEdge; ++i) {
      line.push_back(screen.Project(edge->GetPoint(start + (end - start) * i / kSamplesPerEdge)));
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

/// What the silhouette sees of the body along the view: its visible outline for an exact body with faces, the
/// outline of its shadow for a mesh, the body itself for a wire.
std::vector<Polyline> Outline(VekGeoFactory& factory, VekTopData& top_data, const VekBody& body, const Screen& screen) {
  if (body.GetFaces().empty() && !body.IsPolyhedral()) return Draw(body, screen);
  if (body.IsPolyhedral()) {
    const VekMathBox box = body.GetBoundingBox();
    const VekMathPoint beyond = box.GetCenter() + kView * box.Diagonal();
    const std::unique_ptr<VekGMPolySilhouetteTopOper> op(VekCreatePolySilhouetteTopOper(&factory, &top_data, {&body}));
    op->SetProjectionScreenForShadows(VekMathPlane(beyond, VekMathDirection(-kView)), false);
    op->SetViewDirection(kView);
    op->EnablePlanarModeling();
    return Draw(op->RunForResult(), screen);
  }
  const std::unique_ptr<VekTopSilhouette> op(VekCreateTopSilhouette(&factory, &top_data, {&body}));
  op->SetViewDirection(VekMathDirection(kView));
  return Draw(op->RunForResult(), screen);
}

void WriteSvg(const std::filesystem::path& path, const std::vector<Polyline>& lines) {
  double low_x = INFINITY, low_y = INFINITY, high_x = -INFINITY, high_y = -INFINITY;
  for (const Polyline& line : lines) {
    for (const VekMathPoint2D& point : line) {
      low_x = std::min(low_x, point.x), high_x = std::max(high_x, point.x);
      low_y = std::min(low_y, point.y), high_y = std::max(high_y, point.y);
    }
  }
  const double scale = (kSize - 8) / std::max({high_x - low_x, high_y - low_y, 1e-9});
  const double width = (high_x - low_x) * scale + 8, height = (high_y - low_y) * scale + 8;
  std::ofstream svg(path);
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << std::lround(width) << "\" height=\""
      << std::lround(height) << "\" viewBox=\"0 0 " << std::lround(width) << ' ' << std::lround(height) << "\">\n"
      << "<g fill=\"none\" stroke=\"#234\" stroke-width=\"1.2\" stroke-linejoin=\"round\">\n";
  char number[32];
  for (const Polyline& line : lines) {
    svg << "<polyline points=\"";
    // Points nearer than a pixel to the last one written add nothing to the picture; the last point always counts.
    double last_x = INFINITY, last_y = INFINITY;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const double x = 4 + (line[i].x - low_x) * scale, y = 4 + (high_y - line[i].y) * scale;
      if (std::hypot(x - last_x, y - last_y) < 1 && i + 1 < line.size()) continue;
      std::snprintf(number, sizeof number, "%.1f,%.1f ", x, y);
      svg << number;
      last_x = x, last_y = y;
    }
    svg << "\"/>\n";
  }
  svg << "</g>\n</svg>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::filesystem::path models = argv[1], pictures = argv[2];
  std::filesystem::create_directories(pictures);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(models)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".step" || extension == ".stl") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  int failures = 0;
  for (const std::filesystem::path& file : files) {
    VekGeoFactory factory;
    VekTopData top_data;
    try {
      const Screen screen;
      std::vector<Polyline> lines;
      for (const VekBody* body : VekLoadModel(factory, file.string())) {
        for (Polyline& line : Outline(factory, top_data, *body, screen)) lines.push_back(std::move(line));
      }
      const std::filesystem::path picture = pictures / (file.stem().string() + ".svg");
      // Nothing seen gives no size to scale the picture by: that model has no picture, and the run fails.
      if (lines.empty()) {
        std::fprintf(stderr, "%s: nothing of the model is seen along the view; no picture\n", file.filename().c_str());
        ++failures;
        continue;
      }
      WriteSvg(picture, lines);
      std::printf("%-24s %4zu lines\n", picture.filename().c_str(), lines.size());
    } catch (const VekException& error) {
      std::fprintf(stderr, "%s: %s\n", file.filename().c_str(), error.what());
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
