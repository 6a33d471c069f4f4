// Tells the host where this library was loaded from: the flash settings file
// lies beside it and the shipped databases under its parent directory.
#include "zordev/host/host_gen.h"

namespace {

// Its own address is inside this library; registered while the library is
// loaded, withdrawn before it goes.
class ModuleAnchor {
 public:
  ModuleAnchor() { gen_set_module_anchor(this); }
  ~ModuleAnchor() { gen_set_module_anchor(nullptr); }
  ModuleAnchor(const ModuleAnchor&) = delete;
  ModuleAnchor& operator=(const ModuleAnchor&) = delete;
};

const ModuleAnchor module_anchor;

}  // namespace
