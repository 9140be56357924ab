// One answer record that can be kept as it is, for the tests and the benchmarks of the answer
// records and of their store: each changes only the fields its case is about.
#pragma once

#include "host/results/answer_record.h"

namespace testing_support {

inline results::AnswerRecord SampleAnswer() {
  results::AnswerRecord r;
  r.id = "d1-0001";
  r.device = "d1";
  r.learner = "Аня";
  r.test = "test";
  r.fingerprint = "0123456789abcdef";
  r.run = 1;
  r.position = 3;
  r.topic = 2;
  r.question = 5;
  r.question_text = "Моцарт";
  r.candidates = {"Толстой", "Бах", "Волга"};
  r.right = 2;
  r.pressed = 1;
  r.result = "wrong";
  r.ms = 1534;
  r.answered_at = "2027-01-02T19:15:17.123Z";
  return r;
}

}  // namespace testing_support
