#include "engine/services.h"

namespace tamborel {

namespace {
class QuietProgress : public Progress {
  public:
    bool advance(double) override { return true; }
};
}  // namespace

std::unique_ptr<Progress> Dialogs::progress(const std::string&, const std::string&) {
    return std::make_unique<QuietProgress>();
}

}  // namespace tamborel
