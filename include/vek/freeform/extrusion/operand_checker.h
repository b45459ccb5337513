#pragma once

#include <vek/base/error.h>
#include <vek/topology/fwd.h>

#include <vector>

/// Checks the profiles and guides of a sweep. Indices count from 0. A check returns the located VekTopOpInError that
/// says what is wrong, or null.
class VEK_API VekTopExtrudeOperandChecker {
 public:
  enum class Contact { kApart, kTouching, kCrossing };

  VekTopExtrudeOperandChecker(std::vector<VekRef<VekBody>> profiles, std::vector<VekRef<VekBody>> guides)
      : profiles_(std::move(profiles)), guides_(std::move(guides)) {}

  /// A profile is wires or open shells, and has some length.
  VekRef<VekError> CheckProfile(int index) const;
  bool IsProfilePlanar(int index) const;
  /// Its wires or borders cross themselves or each other.
  VekRef<VekError> FindProfileAutoIntersection(int index) const;
  /// The worst contact between two different profiles; touching is a contact at an end of both.
  Contact AreProfilesIntersecting() const;
  /// A guide is not empty, and is wires, a point, or the shell of a slope.
  VekRef<VekError> CheckGuide(int index) const;
  VekRef<VekError> FindGuideAutoIntersection(int index) const;

 private:
  std::vector<VekRef<VekBody>> profiles_;
  std::vector<VekRef<VekBody>> guides_;
};
