#pragma once

#include <vek/base/ordered_map.h>
#include <vek/topology/journal/journal.h>

#include <unordered_map>

#include "modeling/projection/edge_images.h"

namespace vek::modeling {

/// A point of an input and its image.
struct Ray {
  VekMathPoint origin;
  VekMathPoint image;
  double GetLength() const { return origin.DistanceTo(image); }
};

/// Makes the images of one wire on the faces of a support: cut to the faces, joined, and laid down.
class WireProjector {
 public:
  WireProjector(const VekWire& wire, const std::optional<VekMathDirection>& direction, SupportLocator& locator);

  /// In the order in which the wire comes to them.
  const std::vector<VekWire*>& GetImages() const { return wires_; }
  Ray FindLongestRay(const VekWire& image) const;
  /// Whether the place that the middle of an image comes from has a nearer image.
  bool IsBehindAnother(const VekWire& image) const;
  void Report(VekNoxJournalList& journal, const VekWire& image) const;

 private:
  /// The part of an image that one edge of the result covers.
  struct Piece {
    const VekEdge* source = nullptr;
    EdgeImage image;
    VekCrvLimits limits;
    VekCell* carrier = nullptr;

    Ray GetRay(VekCrvParam param) const;
    /// The ray from a parameter of the source, if the piece holds its image.
    std::optional<Ray> FindRay(VekCrvParam origin) const;
  };

  /// A vertex of the result.
  struct Junction {
    const VekCell* source = nullptr;
    std::vector<VekCell*> carriers = {};
  };

  std::vector<Piece> CutToFaces(const VekEdge& source, const std::vector<EdgeImage>& images);
  void AddEdge(const Piece& piece, VekOrientation travel, std::vector<VekOrientedEdge>& edges);
  VekVertex& GetVertex(const Piece& piece, VekCrvParam param);

  SupportLocator& locator_;
  VekGeoFactory& factory_;
  std::unordered_map<const VekFace*, SupportLocator> face_locators_;
  VekOrderedMap<const VekEdge*, Piece> pieces_;
  VekOrderedMap<VekVertex*, Junction> junctions_;
  std::vector<VekWire*> wires_;
};

}  // namespace vek::modeling
