#pragma once

#include <vek/base/counted.h>

// The exported signatures pass references to counted objects as plain pointers.
namespace korvex::support {

/// Takes over a reference that the caller was given.
template <class T>
VekRef<T> TakeOver(T* object) {
  VekRef<T> held = object;
  if (object) object->Release();
  return held;
}

/// Adds a reference for whoever receives the pointer.
template <class T>
T* HandOut(const VekRef<T>& object) {
  if (object) object->AddRef();
  return object;
}

}  // namespace korvex::support
