/*
 * Provides a stage without a display: it reports itself as shown, and its badge calls do nothing.
 */
#include "bridge/StageView.h"

namespace velloro {
namespace {

class HeadlessStage final : public StageView {
  public:
    bool isOnShownStage() const override { return true; }
    void showBadge(const std::string&) override {}
    void showSignInBadge() override {}
};

}  // namespace

StageHandle headlessStage() {
    return std::make_shared<HeadlessStage>();
}

}  // namespace velloro
