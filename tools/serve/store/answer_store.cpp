// Opens the store a URL names.
#include "tools/serve/store/answer_store.h"

namespace serve {

std::unique_ptr<AnswerStore> OpenStore(const std::string& url) {
  throw std::invalid_argument("no database for " + url);
}

}  // namespace serve
