#pragma once

#include <vek/base/export.h>

#include <optional>
#include <string>

/// The value of an environment variable, or nothing when it is not set.
VEK_API std::optional<std::string> VekGetEnv(const char* name);

/// Debug switches, which are environment variables. A switch that is read once is kept in a static by its reader.
class VEK_API VekMathDebug {
 public:
  static bool IsSet(const char* name);
  /// `otherwise` when the variable is not set or does not start with a number.
  static int GetInt(const char* name, int otherwise = 0);
  static double GetDouble(const char* name, double otherwise = 0);
};

/// Whether the process is a test harness, under which background jobs run in place. It is false by default.
class VEK_API VekNoxIsUnderQHT {
 public:
  static bool IsUnderQHT();

  /// Sets the answer for as long as it lives.
  class VEK_API Scope {
   public:
    explicit Scope(bool under_harness = true);
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();

   private:
    bool replaced_;
  };
};
