// For test programs of the device layer's core: the built-in backends are registered before
// the first test, as the programs do at start-up, so that the map and the descriptions know
// their target forms. The machine's own adapters stay out: the tests' maps hold only what the
// tests write or find with finders of their own.
#include <gtest/gtest.h>

#include "backends/built_in_backends.h"
#include "device/device_api.h"

namespace qb {
namespace {

class CBuiltInBackendsEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    RegisterBuiltInBackends();
    RegisterTtyFinder(nullptr);
  }
};

const auto* g_pEnvironment = ::testing::AddGlobalTestEnvironment(new CBuiltInBackendsEnvironment);

}  // namespace
}  // namespace qb
