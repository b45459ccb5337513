#pragma once

#include <vek/base/error.h>

#include <optional>
#include <string>

namespace vek::topology {

/// How a run ended.
struct Outcome {
  bool threw = false;
  std::string error_key;
  int status = 0;

  static Outcome Of(int status, const VekError* error);
  bool IsSuccess() const { return !threw && status == 0; }
  std::string Describe() const;
  bool operator==(const Outcome&) const = default;
};

/// One recorded run. The input and the output are streams of their own, so that the output holds the results as they
/// were after the run, even where they are inputs edited in place.
struct Recording {
  std::string operator_id;
  std::string library;
  short level = 0;
  short version = 0;
  std::string input;
  Outcome outcome;
  std::string output;

  std::string ToBytes() const;
  static Recording FromBytes(std::string bytes);
};

/// Kept in a stream that is to be loaded at another scale than the recorded one.
struct ReplayScale {
  std::optional<double> scale;
};

/// Kept in a stream by a loader that gave up on it.
struct LoadFailure {
  VekRef<VekError> error;
};

}  // namespace vek::topology
