#pragma once

#include <vek/base/configuration.h>
#include <vek/base/dictionary.h>
#include <vek/base/list.h>
#include <vek/base/text.h>

class VekNoxStream;

using VekListValVekString = VekList<VekString>;

/// What a library tells the kernel about the operators that it can replay.
class VEK_API VekINoxStreamFactory : public VekBaseUnknown {
 public:
  VEK_META_CLASS(VekINoxStreamFactory, VekBaseUnknown);

  /// Sets `library` to the name of the library whose loader rebuilds the operator. The caller frees it with delete[].
  virtual void GetSharedlibOfOperator(const char* operator_id, char*& library) = 0;
  /// Appends the ids of the replayable operators. Returns 0.
  virtual long GetAvailableOperators(VekListValVekString& ids) = 0;
};

/// Base of the replay factories that recordable operators hand to the run frame.
class VEK_API VekExtNoxReplay : public VekINoxStreamFactory {
 public:
  VEK_META_CLASS(VekExtNoxReplay, VekINoxStreamFactory);

  /// What `GetSharedlibOfOperator` answers, as a string.
  VekString GetLibraryOf(const VekString& operator_id);

  /// A configuration in a replay stream. It may be null.
  static void StreamConfig(const VekSoftwareConfiguration* configuration, VekNoxStream& stream);
  static VekRef<VekSoftwareConfiguration> UnStreamConfig(VekNoxStream& stream);
};

/// Makes objects of a class that is known by its name alone.
class VEK_API VekICreateInstance : public VekBaseUnknown {
 public:
  VEK_META_CLASS(VekICreateInstance, VekBaseUnknown);

  /// Stores a new object, as a `VekBaseUnknown*` with one hold that the caller releases. Returns 0.
  virtual long CreateInstance(void** instance) = 0;
};

/// The function exported under that plain name by "lib<library>.so" if that is loaded, else by any loaded library or by
/// the program; null if there is none. It never loads a library.
VEK_API void* VekNoxDynamicFunction(const VekString& library, const VekString& entry);
