// The keyboard side of the console: key polling, the line editor behind ReadLine, and the break
// and pause checks. Keys come from the host's event queue, or from the bytes of standard input
// when that is not the console.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/host.h"
#include "console/screen.h"

namespace console {

enum class PromptForm { kQuestionMark, kPlain };

class Keyboard {
 public:
  Keyboard(Host& host, Screen& screen);

  // Writes the prompt, edits one line until Enter and returns its one field (0-255 bytes).
  // `store` keeps the field; a failure it raises (such as "Out of string space") is written above
  // "Redo from start" and the line is typed again.
  std::string ReadLine(std::string_view prompt, PromptForm form,
                       const std::function<void(const std::string&)>& store = {});
  // The next key as a text: empty, one CP866 character, or code 0 and an extended code.
  std::string PollKey();
  // Acts on a pending break (ends the program) or a pause (waits for it to end).
  void CheckBreak();
  // Drops every key typed so far.
  void DiscardKeys();
  // Waits for one key press that is neither echoed nor kept (the key prompt of the program end).
  void AwaitKeyPress();

 private:
  class LineInput;

  // The next byte of redirected standard input, waiting for it; -1 at the end of the input.
  int NextInputByte();
  // Keeps a field through `store`; false when that failed, with the failure's message written.
  bool StoreField(const std::string& field, const std::function<void(const std::string&)>& store);

  Host& host_;
  Screen& screen_;
};

}  // namespace console
