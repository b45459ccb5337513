#include <korvex/services/debug_switches.h>

#include <utility>

namespace {

// Not freed at unload: a client's own statics may still use it.
VekKorvexZAP* current_block = nullptr;

}  // namespace

VekKorvexZAP* CreateKorvexZAP() {
  delete std::exchange(current_block, new VekKorvexZAP);
  return current_block;
}

void DeleteCurrentKorvexZAP() { delete std::exchange(current_block, nullptr); }

VekKorvexZAP* GetCurrentKorvexZAP() { return current_block; }

bool IsKorvexSwitchOn(VekKorvexSwitch which) { return current_block && (*current_block)[which] != 0; }
